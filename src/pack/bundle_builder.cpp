/*
 * Turns a content folder into asset bundles, an index bundle and a route table. Planner collects
 * files as assets keyed by route, gives each route its bundle from the assignment file, converts
 * every asset into bundle entries and finally orders the bundle dependencies. References between
 * assets are written as routes and become entry names on the way, which is also when dependencies
 * between bundles are recorded. Planning happens in memory and reports bad content by throwing
 * ContentError; writing is a separate step that replaces files one at a time.
 */
#include "pack/bundle_builder.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "engine/anim/animator_controller.h"
#include "engine/anim/clip.h"
#include "engine/assets/bundle_file.h"
#include "engine/assets/resources.h"
#include "engine/assets/texture.h"
#include "engine/graphics/shader.h"
#include "engine/skeleton/skeleton_asset.h"
#include "pack/movie_files.h"

namespace pack {
namespace fs = std::filesystem;
using engine::AssetKind;
using nlohmann::json;

namespace {

constexpr const char* kAtlasExt = ".atlas.json";
constexpr const char* kSkeletonExt = ".skel.json";  // with "<route>.atlas" and its page images beside it

struct Assignment {
  std::string pattern;  // a route, or a folder ending in "/"
  std::string bundle;
  bool packaged = false;
  int line = 0;
  // A folder pattern such as "ui/" covers "ui/main" and "ui/a/b" but not "ui2/main"; without the
  // slash the whole route must be equal.
  bool Matches(const std::string& route) const {
    return pattern.back() == '/' ? route.starts_with(pattern) : route == pattern;
  }
};

// One content item, which may yield several bundle entries. The route is unique across the folder,
// while Name() is just its last part and can repeat.
struct Asset {
  std::string route, file, rel;  // rel: path inside the content folder
  AssetKind kind{};
  bool atlas = false;
  std::string bundle;
  // Its "image" is changed in Collect from a path beside the atlas to one relative to the content
  // folder.
  json atlas_desc;
  std::set<std::string> sprites;  // atlas sprite names
  std::string Name() const {
    return route.substr(route.rfind('/') == std::string::npos ? 0 : route.rfind('/') + 1);
  }
};

// Takes both the path to open and the content-relative path, which is the one shown in errors. An
// empty file gives an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& file, const std::string& rel) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw ContentError(rel, "cannot read the file");
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

json ReadJson(const Asset& a) {
  auto bytes = ReadBytes(a.file, a.rel);
  try {
    return json::parse(bytes.begin(), bytes.end());
  } catch (const json::exception& e) {
    throw ContentError(a.rel, std::string("malformed JSON: ") + e.what());
  }
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

std::vector<Assignment> ReadAssignments(const std::string& content_dir) {
  std::string file = content_dir + "/" + kAssignmentFile;
  std::ifstream in(file);
  if (!in)
    throw ContentError(kAssignmentFile, "missing: every content folder assigns its routes to bundles there");
  std::vector<Assignment> out;
  std::string line;
  int n = 0;
  while (std::getline(in, line)) {
    // Counts skipped lines too, so that messages give the line number seen in an editor.
    ++n;
    // Files with CRLF line ends would otherwise carry a carriage return into the last field.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    size_t s = 0;
    // "ui/|main|1" splits into "ui/", "main" and "1". The piece after the last bar is kept even
    // when empty, so "ui/|main|" has three fields and fails the flag check.
    for (size_t bar; (bar = line.find('|', s)) != std::string::npos; s = bar + 1)
      f.push_back(line.substr(s, bar - s));
    f.push_back(line.substr(s));
    auto where = "line " + std::to_string(n) + " '" + line + "'";
    if (f.size() < 2 || f.size() > 3)
      throw ContentError(kAssignmentFile, where + ": expected <route or folder/>|<bundle>[|<flag>]");
    Assignment a{f[0], f[1], false, n};
    // The closing slash only marks a folder, so it is removed before the name check.
    std::string pattern = a.pattern.ends_with("/") ? a.pattern.substr(0, a.pattern.size() - 1) : a.pattern;
    if (!Kelmora::IsSafeName(pattern))
      throw ContentError(kAssignmentFile, where + ": the route would leave its folder");
    if (!Kelmora::IsSafeName(a.bundle))
      throw ContentError(kAssignmentFile, where + ": the bundle name would leave its folder");
    // The index bundle and its manifest are written into the same folder as the bundles, and a
    // bundle with such a name would clash with them.
    if (a.bundle == kIndexBundle || a.bundle.ends_with(".manifest"))
      throw ContentError(kAssignmentFile, where + ": the bundle name '" + a.bundle + "' is reserved");
    if (f.size() == 3) {
      if (f[2] != "0" && f[2] != "1")
        throw ContentError(kAssignmentFile, where + ": the package flag is 0 or 1");
      a.packaged = f[2] == "1";
    }
    out.push_back(a);
  }
  return out;
}

class Planner {
 public:
  explicit Planner(std::string dir) : dir_(std::move(dir)) {}

  // The order matters: Assign needs all routes collected, Emit compares the bundles of both ends
  // of a reference, and Finish needs the dependencies and entries that Emit gathered. Finish moves
  // data out, so a Planner serves for one run.
  BundleSet Run() {
    if (!fs::is_directory(dir_)) throw ContentError(dir_, "not a folder");
    assignments_ = ReadAssignments(dir_);
    Collect();
    Assign();
    for (auto& [route, a] : assets_) Emit(a);
    return Finish();
  }

 private:
  void Collect() {
    std::vector<std::string> files;
    for (auto it = fs::recursive_directory_iterator(dir_); it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = fs::relative(it->path(), dir_).generic_string();
      // Dot files, and the films that ship beside the bundles (CopyMovies), are not bundle content.
      if (it->path().filename().string().starts_with(".") || (it->is_directory() && rel == kMovieFolder)) {
        // Skipping the folder's own entry would not stop the iterator from descending into it.
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (it->is_regular_file() && rel != kAssignmentFile) files.push_back(rel);
    }
    // Directory iteration has no fixed order; sorting makes the processing order, and with it the
    // first error reported, repeatable.
    std::sort(files.begin(), files.end());
    // Atlases go first so that the second pass knows which images belong to them. Otherwise
    // "ui/icons.png" would claim the route "ui/icons" that "ui/icons.atlas.json" already holds.
    std::set<std::string> atlas_images;
    for (const auto& rel : files) {
      if (!rel.ends_with(kAtlasExt)) continue;
      Asset a;
      a.rel = rel;
      a.file = dir_ + "/" + rel;
      a.route = rel.substr(0, rel.size() - std::string(kAtlasExt).size());
      a.kind = AssetKind::Template;
      a.atlas = true;
      a.atlas_desc = ReadJson(a);
      const json& d = a.atlas_desc;
      if (!d.is_object() || !d.contains("image") || !d["image"].is_string())
        throw ContentError(rel, "an atlas names its image: {\"image\": \"<file>\", \"sprites\": [...]}");
      std::string folder = rel.find('/') == std::string::npos ? "" : rel.substr(0, rel.rfind('/') + 1);
      std::string image = folder + d["image"].get<std::string>();
      // The image is given relative to the atlas file's folder and has to exist there.
      if (!Kelmora::IsSafeName(d["image"].get<std::string>()) || !fs::is_regular_file(dir_ + "/" + image))
        throw ContentError(rel,
                           "image '" + d["image"].get<std::string>() + "' is missing or leaves the folder");
      atlas_images.insert(image);
      a.atlas_desc["image"] = image;
      if (!d.contains("sprites") || !d["sprites"].is_array())
        throw ContentError(rel, "'sprites' must be an array");
      for (const auto& s : d["sprites"]) {
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string())
          throw ContentError(rel, "every sprite has a 'name'");
        std::string name = s["name"].get<std::string>();
        if (name.empty() || name.find('/') != std::string::npos || !Kelmora::IsSafeName(name))
          throw ContentError(rel, "sprite name '" + name + "' is not a plain name");
        // Sprites become entries under these names, so a repeat within an atlas is refused here,
        // where the message can name the atlas.
        if (!a.sprites.insert(name).second) throw ContentError(rel, "sprite '" + name + "' is listed twice");
      }
      Add(std::move(a));
    }
    for (const auto& rel : files) {
      if (rel.ends_with(kAtlasExt) || atlas_images.count(rel)) continue;
      Asset a;
      if (rel.ends_with(kSkeletonExt)) {
        a.kind = AssetKind::Skeleton;
        a.rel = rel;
        a.file = dir_ + "/" + rel;
        a.route = rel.substr(0, rel.size() - std::string(kSkeletonExt).size());
        Add(std::move(a));
        continue;
      }
      // Files of a kind the engine does not recognise are passed over without an error.
      if (!engine::ContentKindOfFile(rel, &a.kind)) continue;
      a.rel = rel;
      a.file = dir_ + "/" + rel;
      std::string fname = rel.substr(rel.rfind('/') == std::string::npos ? 0 : rel.rfind('/') + 1);
      size_t ext = fname.find('.');
      // Cuts at the first dot of the file name, so "ui/hero.a.json" becomes "ui/hero" (14
      // characters less 7). Searching the file name alone leaves dots in folder names untouched.
      a.route = rel.substr(0, rel.size() - (fname.size() - ext));
      Add(std::move(a));
    }
  }

  void Add(Asset a) {
    if (!Kelmora::IsSafeName(a.route))
      throw ContentError(a.rel, "its route '" + a.route + "' is not a plain path");
    // Routes are unique whatever the kind, so two files differing only in extension cannot both be
    // content.
    if (auto it = assets_.find(a.route); it != assets_.end())
      throw ContentError(a.rel, "route '" + a.route + "' is also given by '" + it->second.rel + "'");
    assets_[a.route] = std::move(a);
  }

  // Each route must match exactly one line. There is no precedence for the more specific line:
  // "ui/" together with "ui/main" makes the route "ui/main" an error.
  void Assign() {
    for (auto& [route, a] : assets_) {
      const Assignment* found = nullptr;
      for (const auto& as : assignments_) {
        if (!as.Matches(route)) continue;
        if (found)
          throw ContentError(kAssignmentFile, "route '" + route + "' is assigned twice: line " +
                                                  std::to_string(found->line) + " and line " +
                                                  std::to_string(as.line));
        found = &as;
      }
      if (!found)
        throw ContentError(a.rel, "route '" + route + "' is assigned to no bundle in " + kAssignmentFile);
      a.bundle = found->bundle;
      bool fresh = !bundles_.count(a.bundle);
      auto& b = bundles_[a.bundle];
      b.name = a.bundle;
      // The first route placed in a bundle sets its flag, and later routes must agree, because the
      // flag belongs to the bundle as a whole.
      if (fresh) b.packaged = found->packaged;
      if (found->packaged != b.packaged)
        throw ContentError(kAssignmentFile,
                           "bundle '" + a.bundle + "' has package flag 1 on one line and 0 on another");
      b.routes.push_back(route);
      routes_.push_back({route, a.bundle, found->packaged ? 1 : 0});
    }
  }

  // Rewrites a reference by route into one by entry name and kind, within its bundle.
  json Resolve(const Asset& from, const json& ref) {
    std::string target = ref["asset"].get<std::string>();
    auto it = assets_.find(target);
    if (it == assets_.end())
      throw ContentError(from.rel, "reference " + ref.dump() + ": no asset has route '" + target + "'");
    const Asset& to = it->second;
    AssetKind kind = to.kind;
    // Without an explicit kind, a plain image is taken as its sprite and an atlas as its template;
    // other assets keep their own kind.
    if (to.kind == AssetKind::Texture || to.atlas) kind = to.atlas ? AssetKind::Template : AssetKind::Sprite;
    if (ref.contains("kind")) {
      if (!ref["kind"].is_string() || !engine::ParseAssetKind(ref["kind"].get<std::string>(), &kind))
        throw ContentError(from.rel, "reference " + ref.dump() + ": unknown kind");
      // An explicit kind has to be one that Emit produces: a plain image gives a sprite and a
      // texture, an atlas gives a template and a texture.
      bool ok = kind == to.kind || (kind == AssetKind::Sprite && to.kind == AssetKind::Texture) ||
                (to.atlas && kind == AssetKind::Texture);
      if (!ok)
        throw ContentError(
            from.rel, "reference " + ref.dump() + ": '" + target + "' is no " + engine::AssetKindName(kind));
    }
    std::string name = to.Name();
    if (ref.contains("sprite")) {
      std::string sprite = ref["sprite"].is_string() ? ref["sprite"].get<std::string>() : "";
      if (!to.atlas || !to.sprites.count(sprite))
        throw ContentError(from.rel,
                           "reference " + ref.dump() + ": '" + target + "' has no sprite '" + sprite + "'");
      // Atlas sprites are entries of their own, so {"asset": "ui/icons", "sprite": "coin"} becomes
      // {"asset": "coin", "kind": "sprite"}, and any kind given is overridden.
      name = sprite;
      kind = AssetKind::Sprite;
    }
    json out = {{"asset", name}, {"kind", engine::AssetKindName(kind)}};
    // The bundle is named only when the target lies in another one. That is also the only case
    // recorded as a dependency, so a bundle never depends on itself.
    if (to.bundle != from.bundle) {
      out["bundle"] = to.bundle;
      deps_[from.bundle].insert(to.bundle);
    }
    return out;
  }

  void Rewrite(const Asset& from, json& j, int depth = 1) {
    // Bounds the recursion, so deeply nested data ends in a content error and not in stack
    // exhaustion.
    if (depth > 4 * engine::SceneData::kMaxDepth) throw ContentError(from.rel, "the data nests too deep");
    if (j.is_object()) {
      // Any object with an "asset" key counts as a reference, wherever it stands in the data.
      if (j.contains("asset")) {
        if (!j["asset"].is_string())
          throw ContentError(from.rel, "reference " + j.dump() + ": 'asset' names a route");
        j = Resolve(from, j);
        // The result also has an "asset" key, now holding an entry name; descending into it would
        // look that name up as a route.
        return;
      }
      for (auto& [k, v] : j.items()) Rewrite(from, v, depth + 1);
    } else if (j.is_array()) {
      for (auto& v : j) Rewrite(from, v, depth + 1);
    }
  }

  // After Rewrite: a controller's states name clips, a clip's keys and frames name sprites.
  void CheckRefKinds(const Asset& a, const json& j) {
    auto want = [&](const json& ref, const char* kind, const std::string& item) {
      if (ref.value("kind", std::string()) != kind)
        throw ContentError(a.rel, item + ": the reference names a " + ref.value("kind", std::string("?")) +
                                      ", not a " + kind);
    };
    auto list = [&](const char* key) {
      // A missing list counts as empty and so passes the checks below.
      return j.contains(key) && j[key].is_array() ? j[key] : json::array();
    };
    if (a.kind == AssetKind::Controller) {
      json states = list("states");
      for (size_t i = 0; i < states.size(); ++i)
        if (states[i].contains("clip")) want(states[i]["clip"], "clip", "states[" + std::to_string(i) + "]");
      return;
    }
    json frames = list("frames");
    for (size_t i = 0; i < frames.size(); ++i)
      want(frames[i]["sprite"], "sprite", "frames[" + std::to_string(i) + "]");
    json tracks = list("sprites");
    for (size_t i = 0; i < tracks.size(); ++i)
      for (size_t k = 0; k < tracks[i]["keys"].size(); ++k)
        want(tracks[i]["keys"][k]["sprite"], "sprite",
             "sprites[" + std::to_string(i) + "] keys[" + std::to_string(k) + "]");
  }

  // Entry names drop the folder, so "a/icon" and "b/icon" of the same kind collide when assigned
  // to one bundle. The writer's error is replaced by one naming the source file.
  void Put(const Asset& a, const std::string& name, AssetKind kind, std::vector<uint8_t> bytes) {
    try {
      writers_[a.bundle].Add(name, kind, std::move(bytes));
    } catch (const engine::BundleError&) {
      throw ContentError(a.rel, "bundle '" + a.bundle + "' already holds a " + engine::AssetKindName(kind) +
                                    " named '" + name + "' (from another route)");
    }
  }

  // Decoding proves that the image is readable and gives its size; the bundle gets the original
  // bytes, not a re-encoded copy.
  std::shared_ptr<engine::Texture2D> CheckImage(const Asset& a, const std::vector<uint8_t>& bytes,
                                                const std::string& rel) {
    try {
      return engine::DecodeImage(bytes, rel);
    } catch (const std::exception& e) {
      throw ContentError(rel, e.what());
    }
  }

  json SpriteData(const Asset& a, const std::string& texture, const json& s, int w, int h) {
    json out = {{"texture", {{"asset", texture}, {"kind", "texture"}}}};
    // Without a "rect" the sprite covers the whole image, which is how plain images are handled.
    std::vector<float> rect = {0, 0, float(w), float(h)};
    if (s.contains("rect")) {
      const json& r = s["rect"];
      if (!r.is_array() || r.size() != 4 ||
          !std::all_of(r.begin(), r.end(), [](const json& x) { return x.is_number(); }))
        throw ContentError(a.rel,
                           "sprite " + s.value("name", a.Name()) + ": 'rect' is [x, y, width, height]");
      rect = {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
      // Width and height must be above zero, and the far edges may touch the border: in an image
      // 100 wide, x 80 with width 20 passes, while x 90 with width 20 reaches 110 and fails.
      if (rect[0] < 0 || rect[1] < 0 || rect[2] <= 0 || rect[3] <= 0 || rect[0] + rect[2] > float(w) ||
          rect[1] + rect[3] > float(h))
        throw ContentError(a.rel,
                           "sprite " + s.value("name", a.Name()) + ": its rectangle lies outside the image");
    }
    out["rect"] = rect;
    // Optional settings are copied as they stand and left out when absent.
    for (const char* key : {"pivot", "border", "pixelsPerUnit"})
      if (s.contains(key)) out[key] = s[key];
    return out;
  }

  // The skeleton JSON and its atlas, read and checked here; page images are content textures.
  json SkeletonPayload(const Asset& a) {
    std::string atlas_rel = a.route + ".atlas";
    if (!fs::is_regular_file(dir_ + "/" + atlas_rel))
      throw ContentError(a.rel, "no atlas '" + atlas_rel + "' beside it");
    auto text = [&](const std::string& rel) {
      auto bytes = ReadBytes(dir_ + "/" + rel, rel);
      return std::string(bytes.begin(), bytes.end());
    };
    json out = {{"json", text(a.rel)}, {"atlas", text(atlas_rel)}, {"pages", json::object()}};
    // The mix file is optional, unlike the atlas.
    if (fs::is_regular_file(dir_ + "/" + a.route + ".mix")) out["mixes"] = text(a.route + ".mix");
    std::string folder =
        a.route.rfind('/') == std::string::npos ? "" : a.route.substr(0, a.route.rfind('/') + 1);
    try {
      auto atlas = engine::skel::Atlas::Parse(out["atlas"].get<std::string>(), atlas_rel);
      for (auto& page : atlas->pages) {
        size_t dot = page.name.rfind('.');
        // Page names are relative to the skeleton's folder: page "page_1.png" of "chars/hero" is
        // looked up as route "chars/page_1". A name without a dot is refused by the check that
        // follows.
        std::string route = folder + page.name.substr(0, dot);
        auto it = assets_.find(route);
        if (dot == std::string::npos || it == assets_.end() || it->second.kind != AssetKind::Texture)
          throw ContentError(atlas_rel, "page '" + page.name + "' is no image beside the atlas");
        // Asks for the texture explicitly, as the default for an image is its sprite. Going
        // through Resolve also records the dependency when the page lives in another bundle.
        out["pages"][page.name] = Resolve(a, {{"asset", route}, {"kind", "texture"}});
        page.texture = CheckImage(it->second, ReadBytes(it->second.file, it->second.rel), it->second.rel);
        if (page.texture->width() != page.width || page.texture->height() != page.height)
          throw ContentError(atlas_rel, "page '" + page.name + "' is not the size the atlas gives");
      }
      // A trial load from the same texts and decoded pages, so a skeleton that cannot be loaded
      // fails the build. The loaded object is then discarded.
      engine::SkeletonDataAsset check;
      check.json = out["json"].get<std::string>();
      check.jsonFile = a.rel;
      check.atlas = out["atlas"].get<std::string>();
      check.atlasFile = atlas_rel;
      check.mixes = out.value("mixes", std::string());
      for (const auto& page : atlas->pages) check.pages[page.name] = page.texture;
      check.Load();
    } catch (const engine::skel::SkeletonError& e) {
      throw ContentError(a.rel, e.what());
    }
    return out;
  }

  void Emit(const Asset& a) {
    // An atlas yields its image as a texture, one sprite entry per listed sprite and a template
    // that refers to them all. Texture and template share the atlas name and differ in kind.
    if (a.atlas) {
      std::string image = a.atlas_desc["image"].get<std::string>();
      auto bytes = ReadBytes(dir_ + "/" + image, image);
      auto tex = CheckImage(a, bytes, image);
      Put(a, a.Name(), AssetKind::Texture, std::move(bytes));
      json sprites = json::array();
      // Taken by copy, because the atlas-wide pixelsPerUnit is filled in where a sprite gives none
      // of its own.
      for (json s : a.atlas_desc["sprites"]) {
        if (!s.contains("pixelsPerUnit") && a.atlas_desc.contains("pixelsPerUnit"))
          s["pixelsPerUnit"] = a.atlas_desc["pixelsPerUnit"];
        std::string name = s["name"].get<std::string>();
        Put(a, name, AssetKind::Sprite,
            Bytes(SpriteData(a, a.Name(), s, tex->width(), tex->height()).dump()));
        sprites.push_back({{"asset", name}, {"kind", "sprite"}});
      }
      json tpl = {{"name", a.Name()},
                  {"components",
                   {{{"type", "Kelmora.UIDynamic"},
                     {"fields",
                      {{"Tag", a.atlas_desc.value("tag", std::string())},
                       {"Atlas", {{{"asset", a.Name()}, {"kind", "texture"}}}},
                       {"Sprites", sprites}}}}}}};
      Put(a, a.Name(), AssetKind::Template, Bytes(tpl.dump()));
      return;
    }
    switch (a.kind) {
      case AssetKind::Template:
      case AssetKind::Scene:
      case AssetKind::Sprite: {
        json j = ReadJson(a);
        if (!j.is_object()) throw ContentError(a.rel, "must be a JSON object");
        if (a.kind == AssetKind::Scene) {
          if (!j.contains("objects") || !j["objects"].is_array())
            throw ContentError(a.rel, "a scene needs an 'objects' array");
          // The name inside a scene may be left out but must not contradict the file name; the
          // stored scene always carries it.
          if (j.contains("scene") && j["scene"] != a.Name())
            throw ContentError(a.rel, "its 'scene' name differs from its file name '" + a.Name() + "'");
          j["scene"] = a.Name();
        }
        Rewrite(a, j);
        Put(a, a.Name(), a.kind, Bytes(j.dump()));
        break;
      }
      case AssetKind::Texture: {
        auto bytes = ReadBytes(a.file, a.rel);
        auto tex = CheckImage(a, bytes, a.rel);
        // A plain image becomes a sprite covering it plus the texture which that sprite refers to,
        // both under one name. Resolve relies on the two being present.
        Put(a, a.Name(), AssetKind::Sprite,
            Bytes(SpriteData(a, a.Name(), json::object(), tex->width(), tex->height()).dump()));
        Put(a, a.Name(), AssetKind::Texture, std::move(bytes));
        break;
      }
      case AssetKind::Skeleton:
        Put(a, a.Name(), a.kind, Bytes(SkeletonPayload(a).dump()));
        break;
      case AssetKind::Clip:
      case AssetKind::Controller: {
        json j = ReadJson(a);
        // Checked before references are rewritten; the references themselves are checked by Rewrite.
        try {
          if (a.kind == AssetKind::Clip)
            engine::AnimationClip::Parse(j, a.rel, nullptr);
          else
            engine::AnimatorController::Parse(j, a.rel, nullptr);
        } catch (const engine::ClipError& e) {
          // The reader's message starts with the file, which the content error names already.
          throw ContentError(a.rel, std::string(e.what()).substr(a.rel.size() + 2));
        }
        Rewrite(a, j);
        // Has to follow Rewrite, which fills in the kind where the source left it out.
        CheckRefKinds(a, j);
        Put(a, a.Name(), a.kind, Bytes(j.dump()));
        break;
      }
      case AssetKind::Shader: {
        auto bytes = ReadBytes(a.file, a.rel);
        try {
          // Parsed only to reject bad source; the bundle stores the text unchanged. The view
          // points into bytes, so they may be moved only afterwards.
          engine::Shader::Parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                                a.rel);
        } catch (const engine::ShaderParseError& e) {
          throw ContentError(a.rel, e.what());
        }
        Put(a, a.Name(), a.kind, std::move(bytes));
        break;
      }
      // Other kinds are stored byte for byte, without any check of their content.
      default:
        Put(a, a.Name(), a.kind, ReadBytes(a.file, a.rel));
    }
  }

  BundleSet Finish() {
    BundleSet set;
    // Dependencies: depth-first, a cycle is named in full.
    std::map<std::string, int> state;
    std::vector<std::string> path;
    std::function<void(const std::string&)> visit = [&](const std::string& b) {
      if (state[b] == 2) return;
      if (state[b] == 1) {
        std::string cycle;
        // Starts at the repeated bundle and leaves out what led there: with the path x, a, b and a
        // met again, the message reads "a -> b -> a".
        for (auto it = std::find(path.begin(), path.end(), b); it != path.end(); ++it) cycle += *it + " -> ";
        throw ContentError(kAssignmentFile, "bundle dependency cycle: " + cycle + b);
      }
      state[b] = 1;
      path.push_back(b);
      std::set<std::string> all;
      // Visiting adds empty sets to deps_ for bundles that have none; std::map keeps references
      // valid across insertions, so this loop is not disturbed.
      for (const auto& d : deps_[b]) {
        visit(d);
        all.insert(d);
        // The visit has completed d's own list, so direct and indirect dependencies add up: if a
        // needs b and b needs c, a gets both b and c.
        for (const auto& x : set.dependencies[d].all) all.insert(x);
      }
      path.pop_back();
      state[b] = 2;
      // Bundles without dependencies get an entry too, with empty lists.
      auto& entry = set.dependencies[b];
      entry.direct.assign(deps_[b].begin(), deps_[b].end());
      entry.all.assign(all.begin(), all.end());
    };
    for (const auto& [name, b] : bundles_) visit(name);
    for (auto& [name, b] : bundles_) {
      b.bytes = writers_[name].Serialize();
      std::sort(b.routes.begin(), b.routes.end());
      // Moves each finished bundle out in name order, the order of the map.
      set.bundles.push_back(std::move(b));
    }
    set.routes = routes_;
    std::sort(set.routes.begin(), set.routes.end(),
              [](const auto& x, const auto& y) { return x.route < y.route; });
    engine::BundleWriter index;
    // The index is itself a bundle, whose single entry is the dependency manifest.
    index.Add(kManifestAsset, AssetKind::Manifest,
              Bytes(engine::AssetBundleManifest::Serialize(set.dependencies)));
    set.index_bundle = index.Serialize();
    return set;
  }

  std::string dir_;
  std::vector<Assignment> assignments_;
  std::map<std::string, Asset> assets_;
  std::map<std::string, BuiltBundle> bundles_;
  std::map<std::string, engine::BundleWriter> writers_;
  std::map<std::string, std::set<std::string>> deps_;
  std::vector<Kelmora::RouteLine> routes_;
};

}  // namespace

std::string BundleSet::RouteTable() const { return Kelmora::FormatRouteTable(routes); }

BundleSet PlanBundles(const std::string& content_dir) { return Planner(content_dir).Run(); }

// Writes a temporary file beside the target and renames it over the target, so a reader finds the
// old content or the new, not a half-written file. The process id keeps two concurrent builds from
// sharing a temporary file.
void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::string tmp = path + ".tmp-" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Flushed before the check, so that errors on buffered data are noticed. The check also
    // catches a file that could not be opened.
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(tmp, ec);
      throw std::runtime_error("Failed to write '" + path + "': " + std::strerror(errno));
    }
  }
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) {
    fs::remove(tmp, ec);
    throw std::runtime_error("Failed to write '" + path + "': " + ec.message());
  }
}

// The bundles go out before the index and the route table that refer to them. Replacement is
// atomic per file, not for the set, so an exception midway leaves the earlier files already
// replaced.
void WriteBundles(const BundleSet& set, const std::string& out_dir) {
  const std::string dir = out_dir + "/AssetBundles/";
  for (const auto& b : set.bundles) WriteFileAtomically(dir + b.name, b.bytes);
  WriteFileAtomically(dir + kIndexBundle, set.index_bundle);
  WriteFileAtomically(dir + kIndexBundle + ".manifest",
                      Bytes(engine::AssetBundleManifest::Serialize(set.dependencies)));
  WriteFileAtomically(out_dir + "/PathMatcher.txt", Bytes(set.RouteTable()));
}

BundleSet BuildBundles(const std::string& content_dir, const std::string& out_dir) {
  // Planning finishes before the first write, so a content error leaves the output folder as it
  // was.
  BundleSet set = PlanBundles(content_dir);
  WriteBundles(set, out_dir);
  CopyMovies(content_dir, out_dir);
  return set;
}

}  // namespace pack
