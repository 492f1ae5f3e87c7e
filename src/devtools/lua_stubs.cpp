/*
 * Turns the reflection registry into Lua annotation text that an editor can read, without running
 * any script. GenerateLuaStubs sorts the registered types, groups them by the first part of their
 * script namespace and lets EmitClass append each one to its group's text. EmitClass writes the
 * class line, fields and constants, then hands the first method of each name to EmitMethod. Both
 * go through ScriptType and ScriptName, so a type is spelled the same way wherever it is
 * mentioned. WriteLuaStubs puts each finished text into a file of its own.
 */
#include "devtools/lua_stubs.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

#include "bind/classes.h"
#include "bind/engine_api.h"
#include "engine/core/reflection.h"

namespace devtools {
namespace {

// A registry name ("engine.GameObject") as scripts spell it ("Engine.GameObject").
std::string ScriptName(const std::string& ns, const std::string& name) {
  // A class in the global namespace gets its bare name, without a leading dot.
  std::string lua_ns = bind::LuaNamespace(ns);
  return lua_ns.empty() ? name : lua_ns + "." + name;
}

// Type names of the registry ("engine.Vector3", "Kelmora.LuaManager[]", "string?") for scripts.
std::string ScriptType(engine::ScriptTypeFn fn) {
  // A type function may be missing, for a member registered without type information; the editor
  // then accepts anything.
  if (!fn) return "any";
  const std::string full = fn();
  // "[]" and "?" suffixes stay as they are.
  size_t end = full.find_first_of("[?");
  // For "engine.Vector3[]" this leaves "engine.Vector3" and the suffix "[]"; the part before the
  // last dot is then mapped as a namespace, giving "Engine.Vector3[]". A name without a dot, such
  // as "string?", comes back unchanged. When there is no suffix, end is npos and substr takes the
  // whole text.
  std::string t = full.substr(0, end);
  std::string suffix = end == std::string::npos ? std::string() : full.substr(end);
  size_t dot = t.rfind('.');
  if (dot != std::string::npos) t = ScriptName(t.substr(0, dot), t.substr(dot + 1));
  return t + suffix;
}

// Parameters are named by position, counted from 1: index 0 becomes "p1".
std::string ParamName(size_t i) { return fmt::format("p{}", i + 1); }

// One function's annotations and its declaration line; `owner` is the class's script name.
void EmitMethod(std::string& out, const std::string& owner, const engine::MethodInfo& m) {
  std::string args;
  // A negative arity marks a function that takes any number of arguments.
  if (m.arity < 0) {
    out += "---@param ... any\n";
    args = "...";
  } else {
    for (size_t i = 0; i < size_t(m.arity); ++i) {
      // The arity decides how many parameters are written; one beyond the end of params is still
      // listed, as "any".
      engine::ScriptTypeFn fn = i < m.params.size() ? m.params[i] : nullptr;
      out += fmt::format("---@param {} {}\n", ParamName(i), ScriptType(fn));
      args += (i ? ", " : "") + ParamName(i);
    }
  }
  // An unknown result is written as "any", while a result type of "nil" gets no return line at
  // all.
  std::string result = m.result ? ScriptType(m.result) : "any";
  if (result != "nil") out += fmt::format("---@return {}\n", result);
  // A dot declares a static function and a colon an instance method, so the editor knows whether a
  // call passes the object itself. The empty body makes the line valid Lua.
  out += fmt::format("function {}{}{}({}) end\n\n", owner, m.is_static ? "." : ":", m.name, args);
}

// Constants carry a value instead of a type function, so their type is read from the kind of that
// value.
std::string ConstantType(const engine::Value& v) {
  switch (v.kind()) {
    case engine::Value::Bool:
      return "boolean";
    case engine::Value::Int:
      return "integer";
    case engine::Value::Number:
      return "number";
    case engine::Value::String:
      return "string";
    default:
      return "any";
  }
}

void EmitClass(std::string& out, const engine::TypeInfo& type) {
  const std::string name = ScriptName(type.ns(), type.name());
  out += "---@class " + name;
  // The base is named by its script spelling too, which is what lets the editor offer inherited
  // members.
  if (type.base()) out += " : " + ScriptName(type.base()->ns(), type.base()->name());
  out += "\n";
  for (const auto& f : type.fields) {
    // A field without a setter is marked in the descriptive text after its type; the marker is a
    // note to the reader, not part of the type.
    std::string access = f.set ? "" : " (read-only)";
    out += fmt::format("---@field {} {}{}{}\n", f.name, ScriptType(f.type), f.is_static ? " static" : "",
                       access);
  }
  for (const auto& [cname, value] : type.constants)
    out += fmt::format("---@field {} {} constant\n", cname, ConstantType(value));
  // The table has to be assigned before the methods, because the function lines that follow index
  // it by this name.
  out += name + " = {}\n\n";
  // Several arities of one name: the first is the function, the others its overloads.
  std::set<std::string> seen;
  for (const auto& m : type.methods) {
    // The separator is part of the key, so a static and an instance function of the same name
    // count as two functions and both get a full declaration.
    std::string key = (m.is_static ? "." : ":") + m.name;
    if (!seen.insert(key).second) {
      std::string sig;
      for (int i = 0; i < m.arity; ++i) {
        engine::ScriptTypeFn fn = size_t(i) < m.params.size() ? m.params[size_t(i)] : nullptr;
        sig += fmt::format("{}{}: {}", i ? ", " : "", ParamName(size_t(i)), ScriptType(fn));
      }
      // Later arities become plain comments, since a second declaration would define the same
      // function again. With two parameters the line reads like "-- overload: Engine.X:Play(p1:
      // string, p2: integer)".
      out += fmt::format("-- overload: {}{}{}({})\n\n", name, m.is_static ? "." : ":", m.name, sig);
      continue;
    }
    EmitMethod(out, name, m);
  }
}

// The value types are plain values in scripts, not registry classes.
constexpr const char* kValueTypes = R"(---@class Engine.Vector2
---@field x number
---@field y number
---@operator add(Engine.Vector2): Engine.Vector2
---@operator sub(Engine.Vector2): Engine.Vector2
---@operator mul(number): Engine.Vector2
Engine.Vector2 = {}

---@class Engine.Vector3
---@field x number
---@field y number
---@field z number
---@operator add(Engine.Vector3): Engine.Vector3
---@operator sub(Engine.Vector3): Engine.Vector3
---@operator mul(number): Engine.Vector3
Engine.Vector3 = {}

---@class Engine.Color
---@field r number
---@field g number
---@field b number
---@field a number
Engine.Color = {}

---@class Engine.Quaternion
---@field x number
---@field y number
---@field z number
---@field w number
Engine.Quaternion = {}

---@class Engine.Task
Engine.Task = {}
---Runs `fn(...)` as a frame task; the waits below may be called inside it.
---@param fn function
---@return integer id
function Engine.Task.Start(fn, ...) end
---@param id integer
function Engine.Task.Stop(id) end
---@param seconds number scaled game time
function Engine.Task.WaitSeconds(seconds) end
---@param seconds number real time
function Engine.Task.WaitRealSeconds(seconds) end
function Engine.Task.NextFrame() end
---@param frames integer
function Engine.Task.WaitFrames(frames) end
function Engine.Task.NextFixedStep() end
function Engine.Task.EndOfFrame() end
---Waits until `op.isDone` reads true (or op is destroyed), or until the function `op` returns true.
---@param op any
function Engine.Task.WaitFor(op) end

)";

}  // namespace

std::map<std::string, std::string> GenerateLuaStubs() {
  // Registration comes before the registry is listed, so that the types it adds are part of the
  // output.
  bind::RegisterBindTypes();
  std::vector<const engine::TypeInfo*> types = engine::TypeRegistry::Instance().All();
  // Sorting by full name makes the text independent of the order in which types were registered,
  // so regenerating it without a change gives the same files.
  std::sort(types.begin(), types.end(), [](auto* a, auto* b) { return a->full_name() < b->full_name(); });
  std::map<std::string, std::string> files;
  for (const engine::TypeInfo* t : types) {
    std::string ns = bind::LuaNamespace(t->ns());
    // Only the first part of the namespace picks the file: "A.B" and "A" both go to "A". Without a
    // dot, find returns npos and the whole name is kept; the global namespace gives the empty key.
    std::string top = ns.substr(0, ns.find('.'));
    std::string& out = files[top];
    // The text is empty only for the first type of a group, so the header, the namespace table and
    // the value types are written once and stand before the classes.
    if (out.empty()) {
      out =
          "---@meta\n-- Editor annotations of the host's script-facing classes, generated by\n"
          "-- `kelmora api --lua-stubs`. Regenerate them rather than editing.\n\n";
      if (!top.empty()) out += top + " = " + top + " or {}\n\n";
      if (top == "Engine") out += kValueTypes;
    }
    EmitClass(out, *t);
  }
  return files;
}

std::vector<std::filesystem::path> WriteLuaStubs(const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  std::vector<std::filesystem::path> written;
  for (const auto& [ns, text] : GenerateLuaStubs()) {
    // Global classes have an empty key, which cannot serve as a file name, so they go to
    // "Global.lua".
    auto path = dir / ((ns.empty() ? std::string("Global") : ns) + ".lua");
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush pushes buffered text out before the check. A stream that failed to open or to
    // write stays failed, so this one test covers both. Files written before the throw remain in
    // the folder.
    if (!out.flush()) throw std::runtime_error("Failed to write '" + path.string() + "'");
    written.push_back(path);
  }
  return written;
}

}  // namespace devtools
