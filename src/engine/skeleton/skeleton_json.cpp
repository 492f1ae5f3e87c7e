/*
 * Reads the text of a skeleton JSON export into SkeletonData, checking types, ranges and
 * references on the way. One reader fills the data in a fixed order (version, bones, slots, skins,
 * events, animations), because later stages look up indices and pointers that earlier ones stored.
 * Errors in the text leave as SkeletonError naming the file and the `item` being read, while
 * unsupported features only add a warning. The result holds raw pointers into its atlas, skins and
 * event list, so those must stay put for as long as the data is used.
 */
#include "engine/skeleton/skeleton_json.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

namespace engine::skel {
namespace {

using json = nlohmann::json;

// Default bound on the magnitude of a number, applied by Num and Floats; callers of Num can pass
// another limit.
constexpr float kMaxCoordinate = 1e6f;

// State of one read. `file` and `data` are references, so both must outlive the reader, and `item`
// has to be updated before the checks it should be blamed for.
struct SkeletonJsonReader {
  const std::string& file;
  std::shared_ptr<const Atlas> atlas;
  SkeletonData& data;
  std::string item = "skeleton";  // what is being read, for errors
  std::set<std::string> warned;

  // Builds "file: item: why", for example "hero.json: bone 'arm': a second bone of that name".
  [[noreturn]] void Fail(const std::string& why) const {
    throw SkeletonError(file + ": " + item + ": " + why);
  }

  // Keyed by the feature text, so a feature met a hundred times gives one warning, while texts
  // that differ, such as "ik constraints" and "ik constraints in skins", are reported separately.
  void Warn(const std::string& feature) {
    if (warned.insert(feature).second) data.warnings.push_back(file + ": " + feature + " is not supported");
  }

  // A missing or null member gives `def`, which is not checked against `limit`. The limit bounds
  // the magnitude, so negative values pass down to -limit and callers that need a non-negative
  // number test for that themselves.
  float Num(const json& j, const char* key, float def, float limit = kMaxCoordinate) const {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return def;
    if (!it->is_number()) Fail(std::string("'") + key + "' is not a number");
    double v = it->get<double>();
    if (!std::isfinite(v) || std::fabs(v) > limit) Fail(fmt::format("'{}' = {} is out of range", key, v));
    return float(v);
  }

  // Without a `def`, a missing, null or empty member all read as "", which is why callers test for
  // empty to find a required name that is absent.
  std::string Str(const json& j, const char* key, const std::string& def = {}) const {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return def;
    if (!it->is_string()) Fail(std::string("'") + key + "' is not text");
    return it->get<std::string>();
  }

  // Returns a reference into the document, valid while the parsed root lives, or to a static empty
  // list when the member is missing or null. Callers can therefore loop over the result without a
  // presence check.
  const json& Array(const json& j, const char* key) const {
    static const json empty = json::array();
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return empty;
    if (!it->is_array()) Fail(std::string("'") + key + "' is not a list");
    if (it->size() > kMaxTimelineKeys * 4) Fail(std::string("'") + key + "' is absurdly long");
    return *it;
  }

  // Works as Array does for a missing or null member, but without a limit on the size; callers
  // that need one use CheckCount.
  const json& Object(const json& j, const char* key) const {
    static const json empty = json::object();
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return empty;
    if (!it->is_object()) Fail(std::string("'") + key + "' is not an object");
    return *it;
  }

  void CheckCount(size_t n, const char* what) const {
    if (n > kMaxSkeletonItems) Fail(fmt::format("{} {} is more than {}", n, what, kMaxSkeletonItems));
  }

  // "RRGGBBAA" or "RRGGBB".
  Color Hex(const std::string& s, Color def) const {
    if (s.empty()) return def;
    // The digits are checked first because stoi would throw an exception of its own on other text,
    // and that would not be reported as a SkeletonError.
    if ((s.size() != 8 && s.size() != 6) ||
        s.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      Fail("colour '" + s + "' is not RRGGBBAA");
    // Two hex digits per channel, scaled to 0..1: "ff800040" gives 1, 128/255 = 0.502, 0 and
    // 64/255 = 0.251. Six digits leave alpha at 1.
    auto ch = [&](size_t i) { return float(std::stoi(s.substr(i, 2), nullptr, 16)) / 255.0f; };
    return {ch(0), ch(2), ch(4), s.size() == 8 ? ch(6) : 1.0f};
  }

  void Version(const json& root) {
    const json& sk = Object(root, "skeleton");
    // The editor writes its version beside the hash; it is the one member that looks like "4.1.20".
    for (auto it = sk.begin(); it != sk.end(); ++it) {
      if (it.key() == "hash" || !it->is_string()) continue;
      const std::string& v = it->get_ref<const std::string&>();
      // The member is recognised by its value, not its key: a digit, then a dot. "4.1.20" passes,
      // a path such as "./images/" does not.
      if (v.size() >= 3 && std::isdigit(static_cast<unsigned char>(v[0])) && v[1] == '.') data.version = v;
    }
    item = "skeleton";
    if (data.version.empty()) Fail("no format version (4.0 to 4.2 are read)");
    // Only the first three characters count, so any patch release of 4.0, 4.1 or 4.2 is taken.
    if (data.version.compare(0, 3, "4.0") != 0 && data.version.compare(0, 3, "4.1") != 0 &&
        data.version.compare(0, 3, "4.2") != 0)
      Fail("format version " + data.version + " is not read (4.0 to 4.2 are)");
    data.x = Num(sk, "x", 0);
    data.y = Num(sk, "y", 0);
    data.width = Num(sk, "width", 0);
    data.height = Num(sk, "height", 0);
  }

  // Leaves *out untouched and returns false for an unknown mode, so the caller can name the text
  // in its error.
  static bool ParseInherit(const std::string& s, Inherit* out) {
    static const std::pair<const char*, Inherit> kModes[] = {
        {"normal", Inherit::Normal},
        {"onlyTranslation", Inherit::OnlyTranslation},
        {"noRotationOrReflection", Inherit::NoRotationOrReflection},
        {"noScale", Inherit::NoScale},
        {"noScaleOrReflection", Inherit::NoScaleOrReflection}};
    for (auto& [name, mode] : kModes)
      if (s == name) {
        *out = mode;
        return true;
      }
    return false;
  }

  // Works in three passes: store the bones with their parents' names, resolve those names to
  // indices, then order the bones for the world transform update. Resolving afterwards lets a
  // child be listed before its parent.
  void Bones(const json& root) {
    const json& bones = Array(root, "bones");
    CheckCount(bones.size(), "bones");
    std::vector<std::string> parents;
    for (const json& b : bones) {
      item = "bone #" + std::to_string(data.bones.size());
      if (!b.is_object()) Fail("not an object");
      BoneData d;
      d.name = Str(b, "name");
      item = "bone '" + d.name + "'";
      if (d.name.empty()) Fail("no name");
      // FindBone returns the first match, so a second bone of the same name could not be reached
      // by slots, children or timelines.
      if (data.FindBone(d.name) >= 0) Fail("a second bone of that name");
      d.index = int(data.bones.size());
      d.length = Num(b, "length", 0);
      d.x = Num(b, "x", 0);
      d.y = Num(b, "y", 0);
      d.rotation = Num(b, "rotation", 0);
      d.scaleX = Num(b, "scaleX", 1);
      d.scaleY = Num(b, "scaleY", 1);
      d.shearX = Num(b, "shearX", 0);
      d.shearY = Num(b, "shearY", 0);
      // "inherit" is preferred, then "transform", then normal: both member names are accepted
      // whatever the version says.
      std::string mode = Str(b, "inherit", Str(b, "transform", "normal"));
      if (!ParseInherit(mode, &d.inherit)) Fail("unknown inheritance '" + mode + "'");
      if (b.contains("skin") && b["skin"].is_boolean() && b["skin"].get<bool>()) Warn("skin-only bones");
      parents.push_back(Str(b, "parent"));
      data.bones.push_back(std::move(d));
    }
    for (auto& d : data.bones) {
      // `parents` runs parallel to data.bones, one entry per bone. A bone with no parent keeps the
      // default -1, which ends the walk below.
      const std::string& p = parents[d.index];
      item = "bone '" + d.name + "'";
      if (p.empty()) continue;
      d.parent = data.FindBone(p);
      if (d.parent < 0) Fail("parent '" + p + "' does not exist");
    }
    // Parents come before children in an export; order them anyway, refusing cycles.
    std::vector<int> state(data.bones.size(), 0);  // 0 new, 1 visiting, 2 done
    for (size_t i = 0; i < data.bones.size(); ++i) {
      std::vector<int> chain;
      int b = int(i);
      // Climbs from bone i to the root or to a bone already ordered, marking the way as being
      // visited. If bone 0 has parent 1 and bone 1 is a root, the chain from 0 is {0, 1}.
      while (b >= 0 && state[b] == 0) {
        state[b] = 1;
        chain.push_back(b);
        b = data.bones[b].parent;
      }
      // Earlier chains were all set to 2, so meeting a 1 means that this walk has come back to its
      // own chain, as with 0 -> 1 -> 0.
      if (b >= 0 && state[b] == 1) {
        item = "bone '" + data.bones[b].name + "'";
        Fail("its parents form a cycle");
      }
      // The chain runs from child to ancestor, so it is appended backwards: {0, 1} adds 1, then 0,
      // and the parent comes first.
      for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        state[*it] = 2;
        data.update_order.push_back(*it);
      }
    }
  }

  // Needs the bones, since a slot stores its bone's index. The index of a slot is its place in the
  // list, which is also the base that draw order offsets count from.
  void Slots(const json& root) {
    const json& slots = Array(root, "slots");
    CheckCount(slots.size(), "slots");
    for (const json& s : slots) {
      item = "slot #" + std::to_string(data.slots.size());
      if (!s.is_object()) Fail("not an object");
      SlotData d;
      d.name = Str(s, "name");
      item = "slot '" + d.name + "'";
      if (d.name.empty()) Fail("no name");
      if (data.FindSlot(d.name) >= 0) Fail("a second slot of that name");
      d.index = int(data.slots.size());
      std::string bone = Str(s, "bone");
      d.bone = data.FindBone(bone);
      if (d.bone < 0) Fail("bone '" + bone + "' does not exist");
      d.color = Hex(Str(s, "color"), d.color);
      std::string dark = Str(s, "dark");
      // Any dark colour sets has_dark, even black. The colour is stored although the warning says
      // that it is not drawn.
      if (!dark.empty()) {
        d.has_dark = true;
        d.dark = Hex(dark, d.dark);
        Warn("drawing of dark colours (two-colour tint)");
      }
      // Kept as a name and not checked here, because the skins are read after the slots.
      d.attachment = Str(s, "attachment");
      std::string blend = Str(s, "blend", "normal");
      static const std::pair<const char*, BlendMode> kBlends[] = {{"normal", BlendMode::Normal},
                                                                  {"additive", BlendMode::Additive},
                                                                  {"multiply", BlendMode::Multiply},
                                                                  {"screen", BlendMode::Screen}};
      bool known = false;
      for (auto& [name, mode] : kBlends)
        if (blend == name) d.blend = mode, known = true;
      if (!known) Fail("unknown blend mode '" + blend + "'");
      data.slots.push_back(std::move(d));
    }
  }

  // Empty lists and objects are passed over, so an export that merely has the member does not
  // warn. `where` sets constraints inside skins apart from those at the root.
  void Constraints(const json& j, const std::string& where) {
    for (const char* kind : {"ik", "transform", "path", "physics"}) {
      auto it = j.find(kind);
      if (it != j.end() && !(it->is_array() && it->empty()) && !(it->is_object() && it->empty()))
        Warn(fmt::format("{} constraints{}", kind, where));
    }
  }

  // Without an atlas the region is null, which RegionCorners and MeshUvs both accept. With an
  // atlas, a name it does not hold is an error.
  const AtlasRegion* Region(const std::string& path) const {
    if (!atlas) return nullptr;
    const AtlasRegion* r = atlas->Find(path);
    if (!r) Fail("region '" + path + "' is not in the atlas");
    return r;
  }

  // Computes the corners of the packed part of the image, which can be smaller than the original
  // because its transparent border was trimmed. Width and height in the JSON describe the
  // original, so the packed part has to be placed inside it. Without a region the whole rectangle
  // is used.
  void RegionCorners(Attachment& a, const json& j) const {
    float w = Num(j, "width", 32), h = Num(j, "height", 32);
    float sx = Num(j, "scaleX", 1), sy = Num(j, "scaleY", 1);
    float ox = 0, oy = 0, pw = w, ph = h, orw = w, orh = h;
    if (a.region) {
      ox = a.region->offsetX, oy = a.region->offsetY;
      pw = float(a.region->width), ph = float(a.region->height);
      // At least 1, so that a region with a zero original size does not divide by zero below.
      orw = float(std::max(1, a.region->originalWidth)), orh = float(std::max(1, a.region->originalHeight));
    }
    // Units per original pixel. With width 100, original width 200, offsetX 20, packed width 100
    // and scale 1, rsx is 0.5, x0 is -50 + 10 = -40 and x1 is -40 + 50 = 10.
    float rsx = w / orw * sx, rsy = h / orh * sy;
    float x0 = -w / 2 * sx + ox * rsx, y0 = -h / 2 * sy + oy * rsy;
    float x1 = x0 + pw * rsx, y1 = y0 + ph * rsy;
    float rad = a.rotation * float(M_PI) / 180, c = std::cos(rad), s = std::sin(rad);
    // The order has to match Attachment::corners: bottom-left, top-left, top-right, bottom-right.
    // Scale is already in these numbers; rotation and then translation follow in the loop.
    const float local[8] = {x0, y0, x0, y1, x1, y1, x1, y0};
    for (int i = 0; i < 4; ++i) {
      float lx = local[i * 2], ly = local[i * 2 + 1];
      a.corners[i * 2] = a.x + lx * c - ly * s;
      a.corners[i * 2 + 1] = a.y + lx * s + ly * c;
    }
  }

  // Two limits apply: Array's general one and `max`, the largest count that makes sense to the
  // caller. A shorter list is returned as it is, so callers that need an exact length compare it
  // themselves.
  std::vector<float> Floats(const json& j, const char* key, size_t max) const {
    const json& arr = Array(j, key);
    if (arr.size() > max) Fail(fmt::format("'{}' has {} numbers, more than {}", key, arr.size(), max));
    std::vector<float> out;
    out.reserve(arr.size());
    for (const json& v : arr) {
      if (!v.is_number()) Fail(std::string("'") + key + "' holds something that is not a number");
      double d = v.get<double>();
      if (!std::isfinite(d) || std::fabs(d) > kMaxCoordinate)
        Fail(std::string("'") + key + "' holds an absurd number");
      out.push_back(float(d));
    }
    return out;
  }

  // Vertices of a mesh or bounding box with `n` vertices: 2n floats, or weighted influences.
  void Vertices(Attachment& a, const json& j, size_t n) const {
    std::vector<float> v = Floats(j, "vertices", kMaxMeshVertices * 2 * 64);
    a.vertex_count = int(n);
    // The length alone tells the two layouts apart. A weighted vertex takes at least five numbers,
    // a count and one influence of four, so a weighted list is never as short as 2n unless n is 0.
    if (v.size() == n * 2) {
      a.vertices = std::move(v);
      return;
    }
    a.weighted = true;
    size_t i = 0;
    for (size_t vertex = 0; vertex < n; ++vertex) {
      if (i >= v.size()) Fail("weighted vertices end early");
      // The list 2, 0, 10, 0, 0.5, 3, -5, 2, 0.5 is one vertex with two influences: bone 0 at (10,
      // 0) and bone 3 at (-5, 2), half each. It becomes bones {2, 0, 3} and vertices {10, 0, 0.5,
      // -5, 2, 0.5}.
      float count = v[i++];
      // Counts and bone numbers arrive as floats, so they are tested for range and for being whole
      // before the casts to int.
      if (count < 1 || count > float(data.bones.size()) || count != std::floor(count))
        Fail("a weighted vertex names " + std::to_string(count) + " bones");
      a.bones.push_back(int(count));
      for (int b = 0; b < int(count); ++b) {
        // The four numbers read below, bone, x, y and weight, must all be there.
        if (i + 4 > v.size()) Fail("weighted vertices end early");
        float bone = v[i];
        if (bone < 0 || bone >= float(data.bones.size()) || bone != std::floor(bone))
          Fail("a weighted vertex names bone #" + std::to_string(bone) + ", which does not exist");
        a.bones.push_back(int(bone));
        a.vertices.insert(a.vertices.end(), {v[i + 1], v[i + 2], v[i + 3]});
        i += 4;
      }
    }
    // Numbers left over mean that the list does not belong to n vertices.
    if (i != v.size()) Fail("weighted vertices have numbers left over");
  }

  // Maps uvs from region space, 0..1 across the region, to the atlas page. A region spanning u
  // 0.25 to 0.5 turns 0.5 into 0.25 + 0.5 * 0.25 = 0.375. Without a region they are copied.
  // region_uvs must hold pairs.
  void MeshUvs(Attachment& a, const std::vector<float>& region_uvs) const {
    a.uvs.resize(region_uvs.size());
    const AtlasRegion* r = a.region;
    for (size_t i = 0; i + 1 < region_uvs.size(); i += 2) {
      float u = region_uvs[i], v = region_uvs[i + 1];
      if (!r) {
        a.uvs[i] = u, a.uvs[i + 1] = v;
      } else if (r->rotated) {
        // A rotated region lies on its side in the page: the page's u follows the mesh's v, and
        // the page's v runs against the mesh's u. The point (0, 0) lands on (r->u, r->v2).
        a.uvs[i] = r->u + v * (r->u2 - r->u);
        a.uvs[i + 1] = r->v + (1 - u) * (r->v2 - r->v);
      } else {
        a.uvs[i] = r->u + u * (r->u2 - r->u);
        a.uvs[i + 1] = r->v + v * (r->v2 - r->v);
      }
    }
  }

  // Returns null for a kind that is skipped with a warning. For a linked mesh it sets
  // *linked_parent and returns the attachment without geometry, which Skins fills in later; for
  // other kinds *linked_parent is left alone.
  std::shared_ptr<Attachment> ReadAttachment(const json& j, const std::string& name,
                                             std::string* linked_parent) {
    if (!j.is_object()) Fail("not an object");
    auto a = std::make_shared<Attachment>();
    a->name = Str(j, "name", name);
    std::string type = Str(j, "type", "region");
    // The names fall back in a chain: the region path is "path", else "name", else the key in the
    // skin. Skins files the attachment under the key, not under this name.
    std::string path = Str(j, "path", a->name);
    a->color = Hex(Str(j, "color"), a->color);
    if (j.contains("sequence")) Warn("image sequences");
    if (type == "region") {
      a->type = AttachmentType::Region;
      a->region = Region(path);
      // Set before RegionCorners, which reads them from the attachment.
      a->x = Num(j, "x", 0), a->y = Num(j, "y", 0), a->rotation = Num(j, "rotation", 0);
      RegionCorners(*a, j);
    } else if (type == "mesh" || type == "linkedmesh") {
      a->type = AttachmentType::Mesh;
      a->region = Region(path);
      if (type == "linkedmesh") {
        *linked_parent = Str(j, "parent");
        if (linked_parent->empty()) Fail("a linked mesh without a parent");
        // The parent may not have been read yet, so uvs, vertices and triangles have to wait.
        return a;
      }
      // The uvs come first because they alone give the vertex count, which Vertices needs to tell
      // weighted lists from plain ones.
      std::vector<float> uvs = Floats(j, "uvs", kMaxMeshVertices * 2);
      if (uvs.size() % 2) Fail("an odd number of uvs");
      Vertices(*a, j, uvs.size() / 2);
      MeshUvs(*a, uvs);
      const json& tris = Array(j, "triangles");
      if (tris.size() % 3) Fail("triangles are not in threes");
      for (const json& t : tris) {
        // Compared as a 64-bit integer, before the narrowing to uint16_t could turn a wrong index
        // into a valid one.
        if (!t.is_number_integer() || t.get<int64_t>() < 0 || t.get<int64_t>() >= a->vertex_count)
          Fail("a triangle names a vertex that does not exist");
        a->triangles.push_back(uint16_t(t.get<int64_t>()));
      }
    } else if (type == "boundingbox") {
      a->type = AttachmentType::BoundingBox;
      float n = Num(j, "vertexCount", 0, float(kMaxMeshVertices));
      // Must be whole and not negative for the cast to size_t to keep its value; Num has already
      // applied the upper limit.
      if (n < 0 || n != std::floor(n)) Fail("bad vertexCount");
      Vertices(*a, j, size_t(n));
    } else if (type == "point") {
      a->type = AttachmentType::Point;
      a->x = Num(j, "x", 0), a->y = Num(j, "y", 0), a->rotation = Num(j, "rotation", 0);
    } else if (type == "path" || type == "clipping") {
      Warn(type + " attachments");
      return nullptr;
    } else {
      Fail("unknown attachment type '" + type + "'");
    }
    return a;
  }

  // A linked mesh waiting for its parent. `mesh` is the same object the skin holds, so filling it
  // in completes the skin as well; `where` keeps the item text for errors found after the reading
  // has moved on.
  struct LinkedMesh {
    std::shared_ptr<Attachment> mesh;
    std::string skin, parent, where;
    int slot;
  };

  // First reads all skins, collecting the linked meshes, then completes those, because a parent
  // may be in a skin that comes later in the file.
  void Skins(const json& root) {
    std::vector<LinkedMesh> linked;
    auto read_skin = [&](const std::string& name, const json& attachments) {
      auto skin = std::make_shared<Skin>();
      skin->name = name;
      if (!attachments.is_object()) Fail("attachments are not an object");
      for (auto s = attachments.begin(); s != attachments.end(); ++s) {
        item = "skin '" + name + "'";
        int slot = data.FindSlot(s.key());
        if (slot < 0) Fail("slot '" + s.key() + "' does not exist");
        if (!s->is_object()) Fail("slot '" + s.key() + "' is not an object");
        for (auto a = s->begin(); a != s->end(); ++a) {
          item = "attachment '" + a.key() + "' of slot '" + s.key() + "' in skin '" + name + "'";
          std::string parent;
          auto att = ReadAttachment(*a, a.key(), &parent);
          // A skipped kind leaves no entry in the skin, so Find returns null for it.
          if (!att) continue;
          if (skin->attachments.size() >= kMaxSkeletonItems * 10) Fail("too many attachments");
          // A linked mesh names its parent's skin, or means the default one. The slot is not
          // named: the parent is looked up in the same slot.
          if (!parent.empty()) linked.push_back({att, Str(*a, "skin", "default"), parent, item, slot});
          skin->attachments[{slot, a.key()}] = att;
        }
      }
      data.skins.push_back(skin);
    };
    auto it = root.find("skins");
    if (it == root.end()) return;
    // Two layouts are read: a list of objects with "name" and "attachments", or an object whose
    // keys are the skin names and whose values are the attachments.
    if (it->is_array()) {
      CheckCount(it->size(), "skins");
      for (const json& s : *it) {
        item = "skin #" + std::to_string(data.skins.size());
        if (!s.is_object()) Fail("not an object");
        std::string name = Str(s, "name");
        if (name.empty()) Fail("no name");
        item = "skin '" + name + "'";
        Constraints(s, " in skins");
        if (!Array(s, "bones").empty()) Warn("skin bones");
        read_skin(name, Object(s, "attachments"));
      }
    } else if (it->is_object()) {
      CheckCount(it->size(), "skins");
      for (auto s = it->begin(); s != it->end(); ++s) read_skin(s.key(), *s);
    } else {
      item = "skins";
      Fail("not a list");
    }
    for (auto& l : linked) {
      item = l.where;
      const Skin* skin = data.FindSkin(l.skin);
      if (!skin) Fail("skin '" + l.skin + "' does not exist");
      const Attachment* parent = skin->Find(l.slot, l.parent);
      // A linked mesh that is still waiting has vertex_count 0, so a parent that is itself linked
      // must have been completed earlier in this loop. A mesh naming itself is refused in the same
      // way.
      if (!parent || parent->type != AttachmentType::Mesh || parent->vertex_count == 0)
        Fail("parent mesh '" + l.parent + "' does not exist");
      // The copy below overwrites the whole attachment, so its own region, name and colour are put
      // aside first and restored after it.
      const AtlasRegion* region = l.mesh->region;
      std::string keep_name = l.mesh->name;
      Color keep_color = l.mesh->color;
      *l.mesh = *parent;
      l.mesh->name = keep_name, l.mesh->color = keep_color, l.mesh->region = region;
      // Its uvs are the parent's in region space, laid onto its own region.
      if (region && parent->region) {
        // Undoes MeshUvs for the parent's region, then applies it for the mesh's own. If either
        // region is missing, the uvs copied from the parent stay as they are.
        std::vector<float> local(parent->uvs.size());
        const AtlasRegion* pr = parent->region;
        for (size_t i = 0; i + 1 < local.size(); i += 2) {
          float du = pr->u2 - pr->u, dv = pr->v2 - pr->v;
          // A region without width or height has no inverse; 0 is used instead of dividing by
          // zero.
          float u = du != 0 ? (parent->uvs[i] - pr->u) / du : 0,
                v = dv != 0 ? (parent->uvs[i + 1] - pr->v) / dv : 0;
          // Inverse of the rotated case: (0.25, 0.5) was stored as the fractions (0.5, 0.75), and
          // 1 - 0.75 and 0.5 give it back.
          if (pr->rotated) std::tie(u, v) = std::pair{1 - v, u};
          local[i] = u, local[i + 1] = v;
        }
        MeshUvs(*l.mesh, local);
      }
    }
  }

  void Events(const json& root) {
    const json& events = Object(root, "events");
    CheckCount(events.size(), "events");
    for (auto e = events.begin(); e != events.end(); ++e) {
      item = "event '" + e.key() + "'";
      if (!e->is_object()) Fail("not an object");
      EventData d;
      d.name = e.key();
      // The limit of 2e9 is below the largest 32-bit int, 2147483647, so the cast cannot overflow.
      d.intValue = int(Num(*e, "int", 0, 2e9f));
      d.floatValue = Num(*e, "float", 0);
      d.stringValue = Str(*e, "string");
      d.audioPath = Str(*e, "audio");
      d.volume = Num(*e, "volume", 1);
      d.balance = Num(*e, "balance", 0);
      data.events.push_back(std::move(d));
    }
  }

  // A key without "time" is at 0. Num bounds the magnitude only, hence the separate test for
  // negative times.
  float Time(const json& key) const {
    float t = Num(key, "time", 0, kMaxAnimationSeconds);
    if (t < 0) Fail("a key before time 0");
    return t;
  }

  // Keys of a continuous timeline: `names` are the value members of a key, `defs` their defaults.
  void Keys(Timeline& tl, const json& keys, std::initializer_list<const char*> names,
            std::initializer_list<float> defs, float* duration) {
    // `names` and `defs` must have the same length, since one default is consumed per name in the
    // loop below.
    if (!keys.is_array()) Fail("keys are not a list");
    if (keys.size() > kMaxTimelineKeys) Fail("too many keys");
    tl.channels = int(names.size());
    // Starts below any time that Time accepts, so a first key at 0 passes.
    float last = -1;
    for (const json& k : keys) {
      if (!k.is_object()) Fail("a key is not an object");
      float t = Time(k);
      // FrameAt searches the times by bisection and needs them in order. Equal times are allowed.
      if (t < last) Fail("keys out of time order");
      last = t;
      tl.times.push_back(t);
      auto def = defs.begin();
      for (const char* n : names) tl.values.push_back(Num(k, n, *def++));
      Curve(tl, k, size_t(tl.channels));
    }
    // Only ever raises *duration, so after all timelines it holds the animation's latest key.
    if (!tl.times.empty()) *duration = std::max(*duration, tl.times.back());
  }

  // Adds one entry to `curves` and channels * 4 floats to `bezier`, whichever form the key has.
  // The zeros for linear and stepped keys keep the positions regular: with 2 channels, channel 1
  // of key 2 starts at (2 * 2 + 1) * 4 = 20, where Timeline::Value looks for it.
  void Curve(Timeline& tl, const json& k, size_t channels) {
    auto c = k.find("curve");
    if (c == k.end() || c->is_null()) {
      tl.curves.push_back(Timeline::Linear);
      tl.bezier.insert(tl.bezier.end(), channels * 4, 0.0f);
    } else if (c->is_string() && c->get<std::string>() == "stepped") {
      tl.curves.push_back(Timeline::Stepped);
      tl.bezier.insert(tl.bezier.end(), channels * 4, 0.0f);
    } else if (c->is_array()) {
      // Floats refuses a list that is too long, the next check one that is too short. A key with x
      // and y needs exactly 8 numbers.
      std::vector<float> v = Floats(k, "curve", channels * 4);
      if (v.size() != channels * 4)
        Fail(fmt::format("a curve has {} numbers, not {}", v.size(), channels * 4));
      tl.curves.push_back(Timeline::Bezier);
      tl.bezier.insert(tl.bezier.end(), v.begin(), v.end());
    } else {
      Fail("a curve that is neither \"stepped\" nor a list of numbers");
    }
  }

  // The caller sets tl.channels beforehand, and it must equal the floats pushed per key: 3 for
  // `light`, 1 more with `alpha`, 3 more for `dark`, or a single "value" when `light` is null.
  // Curve and Timeline::Value both rely on that spacing.
  void Colors(Timeline& tl, const json& keys, const char* light, bool alpha, const char* dark,
              float* duration) {
    if (!keys.is_array()) Fail("keys are not a list");
    if (keys.size() > kMaxTimelineKeys) Fail("too many keys");
    float last = -1;
    for (const json& k : keys) {
      if (!k.is_object()) Fail("a key is not an object");
      float t = Time(k);
      if (t < last) Fail("keys out of time order");
      last = t;
      tl.times.push_back(t);
      if (light) {
        Color c = Hex(Str(k, light, "ffffffff"), {1, 1, 1, 1});
        tl.values.insert(tl.values.end(), {c.r, c.g, c.b});
        if (alpha) tl.values.push_back(c.a);
      } else {
        tl.values.push_back(Num(k, "value", 1));
      }
      if (dark) {
        // The dark colour's alpha is dropped; only three channels are stored.
        Color c = Hex(Str(k, dark, "000000"), {0, 0, 0, 1});
        tl.values.insert(tl.values.end(), {c.r, c.g, c.b});
      }
      Curve(tl, k, size_t(tl.channels));
    }
    if (!tl.times.empty()) *duration = std::max(*duration, tl.times.back());
  }

  void BoneTimelines(Animation& anim, const json& bones) {
    if (!bones.is_object()) Fail("bones are not an object");
    for (auto b = bones.begin(); b != bones.end(); ++b) {
      int bone = data.FindBone(b.key());
      if (bone < 0) Fail("bone '" + b.key() + "' does not exist");
      if (!b->is_object()) Fail("bone '" + b.key() + "' is not an object");
      for (auto t = b->begin(); t != b->end(); ++t) {
        const std::string& kind = t.key();
        Timeline tl;
        tl.target = bone;
        // Value for a component that a key leaves out: 1 for scale, 0 for translate and shear, so
        // that it changes nothing.
        float one = 1;
        char base = kind.empty() ? 0 : kind.back();
        std::string stem = kind;
        // Rotation has a single value and no form for one axis, so it is dealt with before the
        // suffix is looked at.
        if (kind == "rotate") {
          tl.kind = TimelineKind::Rotate;
          Keys(tl, *t, {"value"}, {0}, &anim.duration);
          anim.timelines.push_back(std::move(tl));
          continue;
        }
        // "translatex" becomes the stem "translate" with base 'x', while "shear" ends in neither
        // letter and stays whole.
        if (base == 'x' || base == 'y') stem = kind.substr(0, kind.size() - 1);
        if (stem == "translate")
          tl.kind = TimelineKind::Translate, one = 0;
        else if (stem == "scale")
          tl.kind = TimelineKind::Scale;
        else if (stem == "shear")
          tl.kind = TimelineKind::Shear, one = 0;
        else {
          Warn("bone timeline '" + kind + "'");
          continue;
        }
        // An unchanged stem means that a key holds both axes. Otherwise it holds one float, and
        // the mask says which axis that is: "scaley" has one channel, mask 2 and default 1.
        if (stem == kind) {
          Keys(tl, *t, {"x", "y"}, {one, one}, &anim.duration);
        } else {
          tl.mask = base == 'x' ? 1 : 2;
          Keys(tl, *t, {"value"}, {one}, &anim.duration);
        }
        anim.timelines.push_back(std::move(tl));
      }
    }
  }

  void SlotTimelines(Animation& anim, const json& slots) {
    if (!slots.is_object()) Fail("slots are not an object");
    for (auto s = slots.begin(); s != slots.end(); ++s) {
      int slot = data.FindSlot(s.key());
      if (slot < 0) Fail("slot '" + s.key() + "' does not exist");
      if (!s->is_object()) Fail("slot '" + s.key() + "' is not an object");
      for (auto t = s->begin(); t != s->end(); ++t) {
        const std::string& kind = t.key();
        Timeline tl;
        tl.target = slot;
        if (kind == "attachment") {
          tl.kind = TimelineKind::Attachment;
          if (!t->is_array() || t->size() > kMaxTimelineKeys) Fail("attachment keys are not a list");
          float last = -1;
          for (const json& k : *t) {
            if (!k.is_object()) Fail("a key is not an object");
            float time = Time(k);
            if (time < last) Fail("keys out of time order");
            last = time;
            tl.times.push_back(time);
            // A key with a null or missing name is stored as "", which means no attachment from
            // that time on.
            tl.names.push_back(Str(k, "name"));
          }
          if (!tl.times.empty()) anim.duration = std::max(anim.duration, tl.times.back());
        } else if (kind == "rgba" || kind == "color") {
          tl.kind = TimelineKind::Color, tl.channels = 4;
          Colors(tl, *t, "color", true, nullptr, &anim.duration);
        } else if (kind == "rgb") {
          tl.kind = TimelineKind::Color, tl.channels = 3, tl.mask = 0x7;
          // Bits 0 to 2 are red, green and blue and bit 3 is alpha, so "rgb" and "alpha" timelines
          // can set their parts of one colour independently.
          Colors(tl, *t, "color", false, nullptr, &anim.duration);
        } else if (kind == "alpha") {
          tl.kind = TimelineKind::Color, tl.channels = 1, tl.mask = 0x8;
          Colors(tl, *t, nullptr, false, nullptr, &anim.duration);
        } else if (kind == "rgba2" || kind == "twoColor") {
          tl.kind = TimelineKind::DarkColor, tl.channels = 7;
          Colors(tl, *t, "light", true, "dark", &anim.duration);
        } else if (kind == "rgb2") {
          // In the seven-channel layout, bits 0 to 3 are the light colour with its alpha and bits
          // 4 to 6 the dark one. 0x77 is all of them except bit 3, the light alpha.
          tl.kind = TimelineKind::DarkColor, tl.channels = 6, tl.mask = 0x77;
          Colors(tl, *t, "light", false, "dark", &anim.duration);
        } else {
          Warn("slot timeline '" + kind + "'");
          continue;
        }
        anim.timelines.push_back(std::move(tl));
      }
    }
  }

  void DeformKeys(Animation& anim, const json& keys, const Attachment* att, int slot) {
    if (!keys.is_array() || keys.size() > kMaxTimelineKeys) Fail("deform keys are not a list");
    Timeline tl;
    // One channel, since a key has a single curve for the whole shape; `values` still holds
    // DeformSize() floats per key.
    tl.kind = TimelineKind::Deform, tl.target = slot, tl.attachment = att, tl.channels = 1;
    size_t n = att->DeformSize();
    // 64 << 20 is 67,108,864 floats, or 256 MiB. Tested before the loop, because even a key
    // without vertices is stored at full size.
    if (keys.size() * n > size_t(64) << 20) Fail("deform keys are absurdly large");
    float last = -1;
    for (const json& k : keys) {
      if (!k.is_object()) Fail("a key is not an object");
      float t = Time(k);
      if (t < last) Fail("keys out of time order");
      last = t;
      tl.times.push_back(t);
      // A key lists only a run of the offsets, and the rest are zero. With n = 8, offset 2 and
      // four numbers, floats 2 to 5 are set and the other four stay 0.
      float offset = Num(k, "offset", 0, float(n));
      std::vector<float> v = Floats(k, "vertices", n);
      if (offset < 0 || offset != std::floor(offset) || size_t(offset) + v.size() > n)
        Fail("deform vertices do not fit the attachment");
      size_t at = tl.values.size();
      tl.values.resize(at + n, 0.0f);
      std::copy(v.begin(), v.end(), tl.values.begin() + ptrdiff_t(at + size_t(offset)));
      Curve(tl, k, 1);
    }
    if (!tl.times.empty()) anim.duration = std::max(anim.duration, tl.times.back());
    anim.timelines.push_back(std::move(tl));
  }

  // 4.0 and 4.1: "deform": {skin: {slot: {attachment: keys}}}; 4.2: "attachments": {... {"deform": keys}}.
  void Deforms(Animation& anim, const json& skins, bool nested) {
    if (!skins.is_object()) Fail("deform is not an object");
    for (auto sk = skins.begin(); sk != skins.end(); ++sk) {
      const Skin* skin = data.FindSkin(sk.key());
      if (!skin) Fail("skin '" + sk.key() + "' does not exist");
      if (!sk->is_object()) Fail("skin '" + sk.key() + "' is not an object");
      for (auto s = sk->begin(); s != sk->end(); ++s) {
        int slot = data.FindSlot(s.key());
        if (slot < 0) Fail("slot '" + s.key() + "' does not exist");
        if (!s->is_object()) Fail("slot '" + s.key() + "' is not an object");
        for (auto a = s->begin(); a != s->end(); ++a) {
          // The timeline keeps this raw pointer; the skin in the same SkeletonData owns the
          // attachment.
          const Attachment* att = skin->Find(slot, a.key());
          if (!att || (att->type != AttachmentType::Mesh && att->type != AttachmentType::BoundingBox))
            Fail("deformed attachment '" + a.key() + "' is not a mesh of slot '" + s.key() + "'");
          if (!nested) {
            DeformKeys(anim, *a, att, slot);
            continue;
          }
          if (!a->is_object()) Fail("attachment '" + a.key() + "' is not an object");
          for (auto t = a->begin(); t != a->end(); ++t) {
            if (t.key() == "deform")
              DeformKeys(anim, *t, att, slot);
            else
              Warn("attachment timeline '" + t.key() + "'");
          }
        }
      }
    }
  }

  void DrawOrder(Animation& anim, const json& keys) {
    if (!keys.is_array() || keys.size() > kMaxTimelineKeys) Fail("draw order keys are not a list");
    const int n = int(data.slots.size());
    float last = -1;
    for (const json& k : keys) {
      if (!k.is_object()) Fail("a key is not an object");
      float t = Time(k);
      if (t < last) Fail("keys out of time order");
      last = t;
      anim.draw_order_times.push_back(t);
      const json& offsets = Array(k, "offsets");
      // No offsets means the setup order, stored as an empty list so that draw_orders keeps one
      // entry per key time.
      if (offsets.empty()) {
        anim.draw_orders.emplace_back();
        continue;
      }
      if (offsets.size() > size_t(n)) Fail("more draw order offsets than slots");
      // Slots with an offset are placed first, and the others fill the gaps in their old order.
      // With four slots and slot 0 moved by 2, order[2] is 0 and 1, 2, 3 are left over; filling
      // from the back gives {1, 2, 0, 3}.
      std::vector<int> order(size_t(n), -1), unchanged;
      int original = 0;
      for (const json& o : offsets) {
        if (!o.is_object()) Fail("an offset is not an object");
        std::string name = Str(o, "slot");
        int slot = data.FindSlot(name);
        if (slot < 0) Fail("slot '" + name + "' does not exist");
        // `original` is already past the last slot handled, so this refuses a slot named twice as
        // well as one out of order.
        if (slot < original) Fail("draw order offsets out of slot order");
        while (original != slot) unchanged.push_back(original++);
        float off = Num(o, "offset", 0, float(n));
        int to = original + int(off);
        // The target must be inside the list and not taken by an earlier offset of this key.
        if (to < 0 || to >= n || order[size_t(to)] != -1) Fail("a draw order offset leaves the slots");
        order[size_t(to)] = original++;
      }
      while (original < n) unchanged.push_back(original++);
      // Both sides run from the back, which keeps the unmoved slots in their relative order.
      for (int i = n - 1; i >= 0; --i)
        if (order[size_t(i)] == -1) {
          if (unchanged.empty()) Fail("draw order offsets do not add up");
          order[size_t(i)] = unchanged.back();
          unchanged.pop_back();
        }
      anim.draw_orders.push_back(std::move(order));
    }
    if (!anim.draw_order_times.empty()) anim.duration = std::max(anim.duration, anim.draw_order_times.back());
  }

  // Unlike the other timelines, keys may be out of order here, as they are sorted at the end.
  void EventKeys(Animation& anim, const json& keys) {
    if (!keys.is_array() || keys.size() > kMaxTimelineKeys) Fail("event keys are not a list");
    for (const json& k : keys) {
      if (!k.is_object()) Fail("a key is not an object");
      std::string name = Str(k, "name");
      auto it = std::find_if(data.events.begin(), data.events.end(),
                             [&](const EventData& e) { return e.name == name; });
      if (it == data.events.end()) Fail("event '" + name + "' does not exist");
      Event e;
      // Points into data.events, so that vector must be complete and must not grow from here on.
      e.data = &*it;
      e.time = Time(k);
      // What a key leaves out is taken from the event's own definition.
      e.intValue = int(Num(k, "int", float(it->intValue), 2e9f));
      e.floatValue = Num(k, "float", it->floatValue);
      e.stringValue = Str(k, "string", it->stringValue);
      anim.events.push_back(std::move(e));
      anim.duration = std::max(anim.duration, anim.events.back().time);
    }
    // Stable, so events at the same time keep their order in the file.
    std::stable_sort(anim.events.begin(), anim.events.end(),
                     [](const Event& a, const Event& b) { return a.time < b.time; });
  }

  void Animations(const json& root) {
    const json& anims = Object(root, "animations");
    CheckCount(anims.size(), "animations");
    data.animations.reserve(anims.size());
    for (auto a = anims.begin(); a != anims.end(); ++a) {
      // Stays the item for everything inside the animation, so errors in its keys name the
      // animation rather than the key.
      item = "animation '" + a.key() + "'";
      if (!a->is_object()) Fail("not an object");
      Animation anim;
      anim.name = a.key();
      for (auto part = a->begin(); part != a->end(); ++part) {
        const std::string& k = part.key();
        if (k == "bones")
          BoneTimelines(anim, *part);
        else if (k == "slots")
          SlotTimelines(anim, *part);
        else if (k == "deform")
          Deforms(anim, *part, false);
        else if (k == "attachments")
          Deforms(anim, *part, true);
        else if (k == "drawOrder" || k == "draworder")
          DrawOrder(anim, *part);
        else if (k == "events")
          EventKeys(anim, *part);
        else if (!(part->is_array() && part->empty()) && !(part->is_object() && part->empty()))
          Warn("'" + k + "' timelines");
      }
      // Attachment timelines switch and have nothing to blend, so they are left out. An id can
      // occur twice, for instance from "translatex" and "translatey" on one bone, which does not
      // disturb the binary search in HasProperty.
      for (const Timeline& t : anim.timelines)
        if (t.kind != TimelineKind::Attachment) anim.properties.push_back(t.PropertyId());
      // HasProperty relies on this order.
      std::sort(anim.properties.begin(), anim.properties.end());
      data.animations.push_back(std::move(anim));
    }
  }

  // Parses the text and runs the stages in the order their lookups need: slots find bones, skins
  // find slots and bones, and animations find all of these and the events.
  void Read(std::string_view text) {
    json root;
    try {
      root = json::parse(text.begin(), text.end());
    } catch (const json::exception& e) {
      throw SkeletonError(file + ": not valid JSON (truncated?): " + e.what());
    }
    item = "skeleton";
    if (!root.is_object()) Fail("the file is not a JSON object");
    Version(root);
    Bones(root);
    Slots(root);
    // Slots leaves `item` at the last slot; without the reset, a later error at the root would be
    // blamed on it.
    item = "skeleton";
    Constraints(root, "");
    Skins(root);
    Events(root);
    Animations(root);
  }
};

}  // namespace

std::shared_ptr<SkeletonData> ReadSkeletonJson(std::string_view json_text, const std::string& file,
                                               std::shared_ptr<const Atlas> atlas) {
  auto data = std::make_shared<SkeletonData>();
  // The name is the part after the last '/', extension included: "art/hero.json" gives
  // "hero.json". Without a slash it is the whole text.
  size_t slash = file.find_last_of('/');
  data->name = file.substr(slash == std::string::npos ? 0 : slash + 1);
  // Attachments hold raw pointers to the atlas's regions, so the data shares ownership of the
  // atlas.
  data->atlas = atlas;
  SkeletonJsonReader reader{file, atlas, *data, "skeleton", {}};
  if (atlas)
    for (const auto& w : atlas->warnings) data->warnings.push_back(w);
  try {
    reader.Read(json_text);
  } catch (const nlohmann::json::exception& e) {
    throw SkeletonError(file + ": " + reader.item + ": " + e.what());
  }
  return data;
}

}  // namespace engine::skel
