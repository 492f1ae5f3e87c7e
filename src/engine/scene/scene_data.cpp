/*
 * Turns JSON trees into live objects in two phases. Builder first creates the objects, sets plain
 * field values and queues references, with waking deferred throughout; Finish then resolves the
 * queue against the finished roots and wakes the objects. LoadScene swaps the old scene for the
 * new one between the two phases, while Instantiate runs them back to back under an optional
 * parent. Errors gain the path of the object they arose in on their way out.
 */
#include "engine/scene/scene_data.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {
namespace {

// The process-wide resolver, an empty function until SetAssetResolver is called. It is used only
// when the caller of a load passes none.
SceneData::AssetResolver& Resolver() {
  static SceneData::AssetResolver r;
  return r;
}

// A text entry of scene data (`key` of `j`), or `fallback` when it is absent; `owner` says whose
// entry it is in the error for any other type.
std::string SceneDataText(const nlohmann::json& j, const char* key, const char* fallback,
                          const std::string& owner) {
  auto it = j.find(key);
  if (it == j.end()) return fallback;
  // The dump is cut to 40 characters to keep the message short. A numeric name on a root gives "an
  // object's 'name' must be a text, not number 5".
  if (!it->is_string())
    throw std::runtime_error(owner + " '" + key + "' must be a text, not " + it->type_name() + " " +
                             it->dump().substr(0, 40));
  return it->get<std::string>();
}

// An empty `component` means the scene object itself; an empty `path` stands for a null array
// entry and resolves to null.
struct RefTarget {
  std::string path;
  std::string component;
};

bool IsRef(const nlohmann::json& v) { return v.is_object() && v.contains("ref"); }
RefTarget ToRefTarget(const nlohmann::json& v) {
  return {v["ref"].get<std::string>(), v.value("component", "")};
}

// A field that names objects of the tree: one reference, or an array of them (an array keeps
// its positions; an entry that does not resolve is nil).
struct PendingRef {
  // `target` is a handle because the component may be gone by the time Finish runs. `field` is
  // never null and has a setter, as BuildObject skips other fields before queuing. Without
  // `is_array`, `refs` holds exactly one entry.
  Handle<Component> target;
  const FieldInfo* field;
  std::vector<RefTarget> refs;
  bool is_array = false;
};

// The entries of a component's "fields" in the order its class declares them (base classes first),
// so a setter that depends on another field (offsets on the pivot) sees it already set; the JSON
// library's own order is alphabetical. Names the class lacks come first, with a null field.
std::vector<std::pair<std::string, const FieldInfo*>> FieldsInDeclaredOrder(const TypeInfo& type,
                                                                            const nlohmann::json& fields) {
  std::vector<const TypeInfo*> chain;
  // Inserting at the front puts the root base class first and the object's own class last.
  for (const TypeInfo* t = &type; t; t = t->base()) chain.insert(chain.begin(), t);
  std::vector<std::tuple<size_t, std::string, const FieldInfo*>> ranked;
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    const FieldInfo* f = type.FindField(it.key());
    size_t rank = 0;  // unknown names first
    if (f) {
      // Ranks number the fields through the whole chain, starting at 1. With 3 fields in the base
      // and 2 in the derived class, the base's get 1 to 3 and the derived ones 4 and 5. The class
      // that owns `f` is found by testing whether the pointer lies inside that class's field
      // array.
      size_t before = 1;
      for (const TypeInfo* t : chain) {
        if (f >= t->fields.data() && f < t->fields.data() + t->fields.size()) {
          rank = before + static_cast<size_t>(f - t->fields.data());
          break;
        }
        before += t->fields.size();
      }
    }
    ranked.emplace_back(rank, it.key(), f);
  }
  // Stable, so that unknown names, which share rank 0, keep the JSON order among themselves.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return std::get<0>(a) < std::get<0>(b); });
  std::vector<std::pair<std::string, const FieldInfo*>> out;
  for (auto& [rank, key, f] : ranked) out.emplace_back(std::move(key), f);
  return out;
}

// The state of one load. `built` lists objects in creation order, parents before children, and
// includes those of a tree that failed halfway; `roots` gets a root only once its whole tree is
// built. After an exception `path` is left as it was, so a failed builder must not build again.
struct Builder {
  World& world;
  const SceneData::AssetResolver* resolver = nullptr;
  std::vector<GameObject*> built;
  std::vector<PendingRef> refs;
  std::vector<GameObject*> roots;
  std::vector<std::string> path;  // names from the root to the object being built

  // "Root/A/B", or "Root/A/B/.../Y/Z (level 300)" for a deep one.
  std::string PathText() const {
    std::string out;
    auto add = [&](size_t i) { out += (out.empty() ? "" : "/") + path[i]; };
    if (path.size() <= 6) {
      for (size_t i = 0; i < path.size(); ++i) add(i);
      return out;
    }
    // Seven names a to g give "a/b/c/.../f/g (level 7)", which keeps messages short however deep
    // the tree is.
    for (size_t i = 0; i < 3; ++i) add(i);
    out += "/...";
    for (size_t i = path.size() - 2; i < path.size(); ++i) add(i);
    return out + " (level " + std::to_string(path.size()) + ")";
  }

  // Asset references resolve wherever they stand, in arrays too.
  Value Convert(const nlohmann::json& v, int depth = 1) {
    if (depth > SceneData::kMaxDepth)
      throw std::runtime_error("the value nests deeper than " + std::to_string(SceneData::kMaxDepth) +
                               " levels");
    // The caller's resolver wins over the process-wide one. With neither, an asset object goes on
    // to ToValue, which throws unless it also has the keys of a colour or vector.
    const SceneData::AssetResolver* r = resolver ? resolver : Resolver() ? &Resolver() : nullptr;
    if (r && v.is_object() && v.contains("asset")) return (*r)(v);
    if (!v.is_array()) return SceneData::ToValue(v, depth);
    ValueArray a;
    // Arrays are walked here and not in ToValue, which knows nothing of assets. The depth is
    // passed on, so both functions count towards the same limit.
    for (const auto& e : v) a.push_back(Convert(e, depth + 1));
    return Value(std::move(a));
  }

  Vector3 Vec(const nlohmann::json& j, const char* what, const std::string& obj) {
    if (!j.is_array() || j.size() != 3)
      throw std::runtime_error("object '" + obj + "': '" + what + "' must be [x, y, z]");
    // An element that is not a number throws a JSON exception, which Build turns into an error
    // with the object's path.
    return {j[0].get<float>(), j[1].get<float>(), j[2].get<float>()};
  }

  GameObject* Build(const nlohmann::json& o, Transform* parent) {
    if (!o.is_object()) throw std::runtime_error("an object entry is not a JSON object");
    // The name is read before it is pushed, so PathText() still names the parent here: a bad child
    // name reports "object 'Root': a child's 'name' must be a text".
    path.push_back(SceneDataText(o, "name", "GameObject",
                                 path.empty() ? "an object's" : "object '" + PathText() + "': a child's"));
    if (path.size() > static_cast<size_t>(SceneData::kMaxDepth))
      throw std::runtime_error("object '" + PathText() + "' nests deeper than " +
                               std::to_string(SceneData::kMaxDepth) + " levels of \"children\"");
    // Taken before the recursion, because a failing child leaves its own name on `path`.
    const std::string name = PathText();  // errors name the object by its path
    try {
      // The innermost Build rethrows a JSON exception as a std::runtime_error, which the outer
      // ones do not catch, so the path is added only once.
      GameObject* go = BuildObject(o, parent, name);
      path.pop_back();
      return go;
    } catch (const nlohmann::json::exception& e) {
      // A value of the wrong JSON type deep inside: still say where.
      throw std::runtime_error("object '" + name + "': " + e.what());
    }
  }

  GameObject* BuildObject(const nlohmann::json& o, Transform* parent, const std::string& name) {
    GameObject* go = world.CreateGameObject(path.back(), parent);
    // Must come before any component is added, so that none wakes with its fields unset. Finish
    // lifts it.
    go->set_defer_awake(true);
    // Recorded at once, so that the cleanup after a failure further down finds this object.
    built.push_back(go);
    if (o.contains("position")) go->transform()->set_localPosition(Vec(o["position"], "position", name));
    if (o.contains("rotation")) go->transform()->set_localEulerAngles(Vec(o["rotation"], "rotation", name));
    if (o.contains("scale")) go->transform()->set_localScale(Vec(o["scale"], "scale", name));
    if (o.contains("components")) {
      if (!o["components"].is_array())
        throw std::runtime_error("object '" + name + "': 'components' must be an array");
      size_t index = 0;
      for (const auto& c : o["components"]) {
        const std::string where = "object '" + name + "', component " + std::to_string(++index);
        if (!c.is_object()) throw std::runtime_error(where + ": a component entry must be a JSON object");
        std::string type = SceneDataText(c, "type", "", where + ":");
        Component* comp = go->AddComponent(type);
        // A null component drops only this entry; the rest of the object is still built.
        if (!comp) continue;
        if (c.contains("enabled")) comp->set_enabled(c["enabled"].get<bool>());
        if (!c.contains("fields")) continue;
        for (const auto& [key, f] : FieldsInDeclaredOrder(comp->GetType(), c["fields"])) {
          // Not an error: the field is skipped with a warning and the load goes on.
          if (!f || !f->set) {
            Log::WarningF("Scene data: '{}' has no writable field '{}' on object '{}'", type, key, name);
            continue;
          }
          const auto& v = c["fields"][key];
          // Queued, not resolved, since the object named may stand later in the tree and not exist
          // yet.
          if (IsRef(v)) {
            refs.push_back({Handle<Component>(comp), f, {ToRefTarget(v)}, false});
            continue;
          }
          // One reference makes the whole field a reference array, so a plain value beside it is
          // an error. [{"ref": "A"}, null] becomes two entries, the second empty. An array of
          // nulls alone goes through Convert instead.
          if (v.is_array() && std::any_of(v.begin(), v.end(), IsRef)) {
            PendingRef pending{Handle<Component>(comp), f, {}, true};
            for (const auto& e : v) {
              if (!e.is_null() && !IsRef(e))
                throw std::runtime_error("object '" + name + "', field '" + type + "." + key +
                                         "': an array of references holds a plain value");
              pending.refs.push_back(e.is_null() ? RefTarget{} : ToRefTarget(e));
            }
            refs.push_back(std::move(pending));
            continue;
          }
          try {
            f->set(comp, Convert(v));
          } catch (const std::exception& e) {
            throw std::runtime_error("object '" + name + "', field '" + type + "." + key + "': " + e.what());
          }
        }
      }
    }
    if (o.contains("children")) {
      if (!o["children"].is_array())
        throw std::runtime_error("object '" + name + "': 'children' must be an array");
      for (const auto& child : o["children"]) Build(child, go->transform());
    }
    // Applied last, when the whole subtree exists and its objects still defer waking.
    if (o.contains("active")) go->SetActive(o["active"].get<bool>());
    return go;
  }

  Object* Resolve(const RefTarget& r, const Component& target) const {
    if (r.path.empty()) return nullptr;
    GameObject* found = nullptr;
    auto slash = r.path.find('/');
    std::string first = r.path.substr(0, slash);
    // "A/B/C" looks for a root named "A" and then for "B/C" below it. The search does not stop at
    // the first hit: among roots of the same name, the last one that has the path is taken.
    for (GameObject* root : roots)
      if (root->name() == first) {
        Transform* t = slash == std::string::npos ? root->transform()
                                                  : root->transform()->Find(r.path.substr(slash + 1));
        if (t) found = t->gameObject();
      }
    if (!found) {
      Log::WarningF("Scene data: reference '{}' of '{}' not found", r.path, target.name());
      return nullptr;
    }
    // Null, without a warning, when the object has no such component.
    if (!r.component.empty()) return found->GetComponent(r.component);
    return found;
  }

  void Finish() {
    for (auto& r : refs) {
      Component* target = r.target.get();
      if (!target) continue;
      if (!r.is_array) {
        // A single reference that does not resolve leaves the field at its present value, whereas
        // an array is always set, with null in that place.
        if (Object* value = Resolve(r.refs.front(), *target)) r.field->set(target, Value(value));
        continue;
      }
      ValueArray values;
      for (const auto& e : r.refs) values.push_back(Value(Resolve(e, *target)));
      r.field->set(target, Value(std::move(values)));
    }
    // Lifted on every object before the first one wakes, since waking runs component code that may
    // reach any other object of the tree.
    for (GameObject* go : built) {
      go->set_defer_awake(false);
    }
    // Handles, because one object's waking may destroy another that is still to come. Parents
    // precede their children here.
    for (auto& h : std::vector<Handle<GameObject>>(built.begin(), built.end()))
      if (GameObject* go = h.get()) go->AwakePending();
  }
};

}  // namespace

// Looked up anew for each value converted, so a change takes effect at once. An empty function
// removes the resolver.
void SceneData::SetAssetResolver(AssetResolver r) { Resolver() = std::move(r); }

namespace {

// What an unsupported value is, without printing all of it (it may be deep or large).
std::string Describe(const nlohmann::json& j) {
  if (!j.is_object()) return std::string("a value of type ") + j.type_name();
  std::string keys;
  int n = 0;
  // Keys a to g are reported as "a, b, c, d, e, ...".
  for (auto it = j.begin(); it != j.end() && n < 5; ++it, ++n) keys += (keys.empty() ? "" : ", ") + it.key();
  return "an object with keys " + (keys.empty() ? std::string("(none)") : keys) +
         (j.size() > 5 ? ", ..." : "");
}

}  // namespace

// Only arrays recurse, so depth grows by one per array level. Objects are accepted solely as a
// colour or a vector.
Value SceneData::ToValue(const nlohmann::json& j, int depth) {
  if (depth > kMaxDepth)
    throw std::runtime_error("the value nests deeper than " + std::to_string(kMaxDepth) + " levels");
  switch (j.type()) {
    case nlohmann::json::value_t::null:
      return Value();
    case nlohmann::json::value_t::boolean:
      return j.get<bool>();
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
      return j.get<int64_t>();
    case nlohmann::json::value_t::number_float:
      return j.get<double>();
    case nlohmann::json::value_t::string:
      return j.get<std::string>();
    case nlohmann::json::value_t::array: {
      ValueArray a;
      for (const auto& x : j) a.push_back(ToValue(x, depth + 1));
      return Value(std::move(a));
    }
    case nlohmann::json::value_t::object:
      // Tested before the vectors, so an object with both sets of keys becomes a colour. A missing
      // "a" means opaque, 1.0.
      if (j.contains("r") && j.contains("g") && j.contains("b"))
        return Color{j["r"].get<float>(), j["g"].get<float>(), j["b"].get<float>(), j.value("a", 1.0f)};
      if (j.contains("x") && j.contains("y")) {
        if (j.contains("z")) return Vector3{j["x"].get<float>(), j["y"].get<float>(), j["z"].get<float>()};
        return Vector2{j["x"].get<float>(), j["y"].get<float>()};
      }
      throw std::runtime_error("unsupported value: " + Describe(j));
    default:
      throw std::runtime_error("unsupported value: " + Describe(j));
  }
}

namespace {

// Destroys, at once, every root object of the world's scene but those marked to survive loads
// and those in `spare`.
void DestroySceneRootsBut(World& world, const std::vector<GameObject*>& spare) {
  // DestroySceneObjects keeps the marked roots, so the spared ones are marked for the length of
  // that call. Only those not marked before are remembered, so that a root's own lasting mark is
  // not cleared afterwards.
  std::vector<GameObject*> marked;
  for (GameObject* g : spare)
    if (!g->dont_destroy_on_load()) {
      g->set_dont_destroy_on_load(true);
      marked.push_back(g);
    }
  world.DestroySceneObjects();
  for (GameObject* g : marked) g->set_dont_destroy_on_load(false);
}

}  // namespace

void SceneData::LoadScene(World& world, const nlohmann::json& scene, const AssetResolver* resolver,
                          std::string_view source) {
  std::string name;
  const std::string from = source.empty() ? "" : " from '" + std::string(source) + "'";
  // Captures `name` by reference: an error before it is read says "Failed to load scene: ", a
  // later one "Failed to load scene 'Launch': ".
  auto failed = [&] {
    return "Failed to load scene" + (name.empty() ? "" : " '" + name + "'") + from + ": ";
  };
  Builder b{world, resolver, {}, {}, {}, {}};
  try {
    if (!scene.is_object()) throw std::runtime_error("scene data must be a JSON object");
    name = SceneDataText(scene, "scene", "", "the scene's");
    if (!scene.contains("objects") || !scene["objects"].is_array())
      throw std::runtime_error("no 'objects' array");
    // The new scene is built beside the current one, which goes only once it is whole: a
    // malformed scene leaves the current one as it was.
    for (const auto& o : scene["objects"]) b.roots.push_back(b.Build(o, nullptr));
  } catch (const std::exception& e) {
    std::vector<GameObject*> built_roots;
    // The root being built when the error struck never reached `b.roots`, so the new roots are
    // picked from `built` as the objects without a parent. All other roots of the world are
    // spared, which leaves the previous scene in place.
    for (GameObject* g : b.built)
      if (!g->transform()->parent()) built_roots.push_back(g);
    std::vector<GameObject*> spare;
    for (GameObject* g : world.roots())
      if (std::find(built_roots.begin(), built_roots.end(), g) == built_roots.end()) spare.push_back(g);
    DestroySceneRootsBut(world, spare);
    throw std::runtime_error(failed() + e.what());
  }
  DestroySceneRootsBut(world, b.roots);
  // Set before Finish, so that components waking there run under the new scene's name.
  world.set_scene_name(name);
  try {
    b.Finish();
  } catch (const std::exception& e) {
    throw std::runtime_error(failed() + e.what());
  }
}

void SceneData::LoadSceneFile(World& world, const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("Failed to load scene file '" + path + "': cannot open it");
  nlohmann::json j;
  // Parsed in full before the world is touched, so a syntax error changes nothing.
  try {
    j = nlohmann::json::parse(in);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error("Failed to load scene file '" + path + "': " + e.what());
  }
  try {
    // Passes no resolver, so assets go through the process-wide one.
    LoadScene(world, j);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error("Failed to load scene file '" + path + "': " + e.what());
  }
}

GameObject* SceneData::Instantiate(World& world, const nlohmann::json& object, Transform* parent,
                                   const AssetResolver* resolver) {
  Builder b{world, resolver, {}, {}, {}, {}};
  // A template that fails leaves nothing of itself behind.
  auto abandon = [&] {
    // The first object built is the template's root, so destroying it takes the children along.
    // Nothing was built if the very first entry was refused.
    if (!b.built.empty()) world.Destroy(b.built.front());
  };
  try {
    GameObject* root = b.Build(object, parent);
    // References start from the template's own root name, even when it hangs under `parent`.
    b.roots.push_back(root);
    b.Finish();
    return root;
  } catch (const nlohmann::json::exception& e) {
    abandon();
    throw std::runtime_error(std::string("Failed to instantiate template: ") + e.what());
  } catch (...) {
    abandon();
    throw;
  }
}

}  // namespace engine
