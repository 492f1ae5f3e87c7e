/*
 * Turns shader text into Shader objects, and keeps the process-wide tables that find shaders by
 * name and give property names their ids. Parse runs a ShaderParser over the text line by line:
 * top-level statements fill in the shader, a pass statement opens a block, and the lines inside it
 * set sources and render state until its end. A malformed line throws ShaderParseError, so no
 * half-built shader leaves Parse. Find registers the built-ins on its first call, then prefers a
 * live loaded shader to a built-in of the same name. The parser and outside callers share one id
 * table, which a mutex guards.
 */
#include "engine/graphics/shader.h"

#include <charconv>
#include <map>
#include <mutex>
#include <unordered_map>

#include "engine/graphics/builtin_shaders.h"

namespace engine {

ENGINE_DEFINE_TYPE(Shader, "engine.Shader")

const char* ShaderPropertyTypeName(ShaderPropertyType t) {
  switch (t) {
    case ShaderPropertyType::Float:
      return "float";
    case ShaderPropertyType::Range:
      return "range";
    case ShaderPropertyType::Int:
      return "int";
    case ShaderPropertyType::Color:
      return "colour";
    case ShaderPropertyType::Vector:
      return "vector";
    case ShaderPropertyType::Texture:
      return "texture";
    case ShaderPropertyType::Cube:
      return "cube";
  }
  // Reached only by a value outside the enum, since the switch covers every declared type.
  return "?";
}

namespace {

// names[id] is the name that ids maps to id, so ids run from 0 without gaps. Entries are not
// removed, which keeps an id valid for the life of the process.
struct PropertyIds {
  std::mutex lock;
  std::unordered_map<std::string, int> ids;
  std::vector<std::string> names;
};

PropertyIds& Ids() {
  static PropertyIds ids;
  return ids;
}

// Built-ins are owned here and stay alive. Loaded shaders are held weakly, so registering one does
// not keep it in memory after its last user lets go.
struct ShaderRegistry {
  std::map<std::string, std::shared_ptr<Shader>> builtin;
  std::map<std::string, std::weak_ptr<Shader>> loaded;
  bool builtins_registered = false;
};

ShaderRegistry& Registry() {
  static ShaderRegistry r;
  return r;
}

Shader::SupportCheck& Check() {
  static Shader::SupportCheck check;
  return check;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Splits a line at blanks; the views point into the text behind s and last only as long as it
// does. A quoted word keeps its quotes and inner spaces, and a # at the start of a word drops the
// rest of the line: pass "Main view" # note gives two words, while a#b stays one word.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
    if (i >= s.size() || s[i] == '#') break;
    size_t j = i;
    if (s[i] == '"') {
      j = s.find('"', i + 1);
      // An unclosed quote takes the rest of the line as one word.
      if (j == std::string_view::npos) j = s.size() - 1;
      out.push_back(s.substr(i, j - i + 1));
      i = j + 1;
      continue;
    }
    while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r') ++j;
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

class ShaderParser {
 public:
  ShaderParser(std::string_view text, const std::string& file) : text_(text), file_(file) {}

  // Works in two modes: while pass is null a line is a top-level statement, otherwise it belongs
  // to the open pass. Blank and comment lines give no words and are skipped in both.
  std::shared_ptr<Shader> Run() {
    auto shader = std::make_shared<Shader>();
    ShaderPass* pass = nullptr;
    bool named = false;
    while (NextLine()) {
      auto w = Words(line_);
      if (w.empty()) continue;
      std::string_view key = w[0];
      if (!pass) {
        if (key == "shader") {
          Need(w, 2, "shader \"<name>\"");
          shader->set_name(Unquote(w[1]));
          named = true;
        } else if (key == "queue") {
          Need(w, 2, "queue <number>");
          shader->renderQueue = Int(w[1]);
        } else if (key == "property") {
          shader->properties.push_back(Property(w));
          // Compares the new property, now last, with those before it; the bound i + 1 keeps it
          // from matching itself.
          for (size_t i = 0; i + 1 < shader->properties.size(); ++i)
            if (shader->properties[i].name == shader->properties.back().name)
              Fail("property '" + shader->properties.back().name + "' is declared twice");
        } else if (key == "pass") {
          if (!named) Fail("the file starts with shader \"<name>\"");
          shader->passes.emplace_back();
          // This pointer into the vector stays valid because no further pass is added until end
          // sets it back to null.
          pass = &shader->passes.back();
          if (w.size() > 1) pass->name = Unquote(w[1]);
        } else {
          Fail("unknown statement '" + std::string(key) + "' (shader, queue, property or pass)");
        }
        continue;
      }
      // Closes the pass, not a source: Source has already consumed the end line of a vertex or
      // fragment block.
      if (key == "end") {
        if (pass->vertex.empty() || pass->fragment.empty())
          Fail("a pass needs a vertex and a fragment source");
        pass = nullptr;
      } else if (key == "vertex" || key == "fragment") {
        Need(w, 1, std::string(key));
        bool vertex = key == "vertex";
        (vertex ? pass->vertex_line : pass->fragment_line) = line_no_ + 1;
        (vertex ? pass->vertex : pass->fragment) = Source();
      } else {
        State(w, pass->state, *shader);
      }
    }
    if (pass) Fail("the last pass has no 'end'");
    if (!named) Fail("the file starts with shader \"<name>\"");
    if (shader->passes.empty()) Fail("a shader has at least one pass");
    return shader;
  }

 private:
  // Text that ends in a newline yields one last empty line, because pos_ then equals the size; the
  // call after that finds pos_ past the size and stops. Line numbers start at 1. The newline is
  // not part of line_, but a carriage return before it is.
  bool NextLine() {
    if (pos_ > text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line_ = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    ++line_no_;
    return true;
  }

  // Being noreturn, it lets functions with a result end in Fail without a return after it. The
  // error carries line_no_, the line read last.
  [[noreturn]] void Fail(const std::string& what) const { throw ShaderParseError(file_, line_no_, what); }

  void Need(const std::vector<std::string_view>& w, size_t n, const std::string& form) const {
    if (w.size() != n) Fail("expected: " + form);
  }

  static std::string Unquote(std::string_view s) {
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
  }

  // The whole word must be used up: 12 is accepted, but 12px fails because r.ptr stops at the p.
  // Overflow comes back in r.ec, and from_chars takes no leading plus sign.
  int Int(std::string_view s) const {
    int v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
      Fail("'" + std::string(s) + "' is not an integer");
    return v;
  }

  float Float(std::string_view s) const {
    float v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) Fail("'" + std::string(s) + "' is not a number");
    return v;
  }

  // Lines up to one that is just "end", verbatim.
  std::string Source() {
    // Kept so that a missing end is reported at the line that opened the block, not at the end of
    // the text.
    int start = line_no_;
    std::string out;
    while (NextLine()) {
      // Raw lines are tested and copied, without Words, so GLSL directives that start with #
      // survive. Blanks around end are ignored.
      if (Trim(line_) == "end") return out;
      out.append(line_);
      out += '\n';
    }
    line_no_ = start;
    Fail("this source has no closing 'end' line");
  }

  ShaderProperty Property(std::vector<std::string_view> w) const {
    if (w.size() < 3) Fail("expected: property <name> <type> <default...>");
    ShaderProperty p;
    if (w.back() == "switch") {
      p.is_switch = true;
      w.pop_back();
    }
    p.name = std::string(w[1]);
    p.id = Shader::PropertyToID(p.name);
    std::string_view type = w[2];
    // Wants exactly n numbers after the type and leaves the other channels 0, so a single number
    // lands in r.
    auto floats = [&](size_t n) {
      if (w.size() != 3 + n)
        Fail("a " + std::string(type) + " property has " + std::to_string(n) + " default numbers");
      float v[4] = {0, 0, 0, 0};
      for (size_t i = 0; i < n; ++i) v[i] = Float(w[3 + i]);
      return Color{v[0], v[1], v[2], v[3]};
    };
    if (type == "float") {
      p.type = ShaderPropertyType::Float;
      p.value = floats(1);
    } else if (type == "int") {
      p.type = ShaderPropertyType::Int;
      if (w.size() != 4) Fail("an int property has one default");
      // Stored as a float in r like the other numeric types, but parsed as an integer, so 1.5 is
      // rejected.
      p.value.r = static_cast<float>(Int(w[3]));
    } else if (type == "range") {
      p.type = ShaderPropertyType::Range;
      // The numbers are low, high and default in that order: range 0 1 0.5 gives range_min 0,
      // range_max 1 and value.r 0.5.
      Color c = floats(3);
      p.range_min = c.r, p.range_max = c.g, p.value = {c.b, 0, 0, 0};
      if (p.range_min > p.range_max) Fail("a range runs from its low to its high end");
    } else if (type == "colour" || type == "color") {
      p.type = ShaderPropertyType::Color;
      p.value = floats(4);
    } else if (type == "vector") {
      p.type = ShaderPropertyType::Vector;
      p.value = floats(4);
    } else if (type == "texture" || type == "cube") {
      p.type = type == "cube" ? ShaderPropertyType::Cube : ShaderPropertyType::Texture;
      if (w.size() != 4)
        Fail("a " + std::string(type) + " property has one default: white, black, grey or bump");
      p.texture = std::string(w[3]);
      if (p.texture != "white" && p.texture != "black" && p.texture != "grey" && p.texture != "bump")
        Fail("a texture's default is white, black, grey or bump");
    } else {
      Fail("unknown property type '" + std::string(type) +
           "' (float, range, int, colour, vector, texture, cube)");
    }
    // A switch is on while its value is not 0, a test that needs a single number, so colours,
    // vectors and textures are turned down.
    if (p.is_switch && p.type != ShaderPropertyType::Float && p.type != ShaderPropertyType::Int &&
        p.type != ShaderPropertyType::Range)
      Fail("only a float, range or int property can be a switch");
    return p;
  }

  // Resolves a word in three steps: [name] becomes the id of a numeric property, a word found in
  // names becomes its enum number, and the rest must be an integer from 0 to max. With kCompare
  // and max 8, lequal and 4 both give literal 4. Literals carry property -1, which is how callers
  // tell them from a property.
  template <typename E, size_t N>
  StateValue Value(std::string_view s, const Shader& shader, const std::pair<const char*, E> (&names)[N],
                   int max) const {
    if (s.size() > 2 && s.front() == '[' && s.back() == ']') {
      std::string prop(s.substr(1, s.size() - 2));
      // Sees the properties read so far, so a property has to be declared above the pass that uses
      // it.
      const ShaderProperty* p = shader.FindProperty(Shader::PropertyToID(prop));
      if (!p) Fail("'" + prop + "' is not a declared property");
      if (p->type != ShaderPropertyType::Float && p->type != ShaderPropertyType::Int &&
          p->type != ShaderPropertyType::Range)
        Fail("'" + prop + "' is a " + ShaderPropertyTypeName(p->type) + ", not a number");
      return {0, p->id};
    }
    for (const auto& [n, e] : names)
      if (s == n) return {static_cast<int>(e), -1};
    int v = Int(s);
    if (v < 0 || v > max) Fail("'" + std::string(s) + "' is out of range 0.." + std::to_string(max));
    return {v, -1};
  }

  // Here off is a second word for Always, because a comparison that passes everything amounts to
  // no test.
  static constexpr std::pair<const char*, CompareFunction> kCompare[] = {
      {"never", CompareFunction::Never},         {"less", CompareFunction::Less},
      {"equal", CompareFunction::Equal},         {"lequal", CompareFunction::LessEqual},
      {"greater", CompareFunction::Greater},     {"notequal", CompareFunction::NotEqual},
      {"gequal", CompareFunction::GreaterEqual}, {"always", CompareFunction::Always},
      {"off", CompareFunction::Always}};
  static constexpr std::pair<const char*, StencilOp> kOps[] = {{"keep", StencilOp::Keep},
                                                               {"zero", StencilOp::Zero},
                                                               {"replace", StencilOp::Replace},
                                                               {"incrsat", StencilOp::IncrementSaturate},
                                                               {"decrsat", StencilOp::DecrementSaturate},
                                                               {"invert", StencilOp::Invert},
                                                               {"incrwrap", StencilOp::IncrementWrap},
                                                               {"decrwrap", StencilOp::DecrementWrap}};
  // For ref, read_mask and write_mask, which take numbers or properties; Value's array parameter
  // needs at least one entry.
  static constexpr std::pair<const char*, int> kNoNames[] = {{"", 0}};
  static constexpr std::pair<const char*, BlendFactor> kFactors[] = {
      {"zero", BlendFactor::Zero},           {"one", BlendFactor::One},
      {"src_colour", BlendFactor::SrcColor}, {"one_minus_src_colour", BlendFactor::OneMinusSrcColor},
      {"src_alpha", BlendFactor::SrcAlpha},  {"one_minus_src_alpha", BlendFactor::OneMinusSrcAlpha},
      {"dst_colour", BlendFactor::DstColor}, {"one_minus_dst_colour", BlendFactor::OneMinusDstColor},
      {"dst_alpha", BlendFactor::DstAlpha},  {"one_minus_dst_alpha", BlendFactor::OneMinusDstAlpha}};

  BlendFactor Factor(std::string_view s) const {
    for (const auto& [n, f] : kFactors)
      if (s == n) return f;
    Fail("unknown blend factor '" + std::string(s) + "'");
  }

  bool OnOff(const std::vector<std::string_view>& w) const {
    Need(w, 2, std::string(w[0]) + " on|off");
    if (w[1] == "on") return true;
    if (w[1] == "off") return false;
    Fail("expected on or off, not '" + std::string(w[1]) + "'");
  }

  // Changes only the fields its statement concerns. The others keep the PassState defaults or what
  // an earlier line of the same pass set.
  void State(const std::vector<std::string_view>& w, PassState& s, const Shader& shader) const {
    std::string_view key = w[0];
    if (key == "blend") {
      if (w.size() == 2 && w[1] == "off") {
        s.blend = false;
      } else if (w.size() == 3 || w.size() == 5) {
        s.blend = true;
        s.src = Factor(w[1]), s.dst = Factor(w[2]);
        // With two factors, alpha blends like colour. This differs from the PassState default:
        // writing blend src_alpha one_minus_src_alpha sets the alpha source factor to SrcAlpha,
        // where a pass with no blend line has One.
        s.src_alpha = w.size() == 5 ? Factor(w[3]) : s.src;
        s.dst_alpha = w.size() == 5 ? Factor(w[4]) : s.dst;
      } else {
        Fail("expected: blend off | blend <src> <dst> [<src alpha> <dst alpha>]");
      }
    } else if (key == "depth_test") {
      Need(w, 2, "depth_test <comparison>");
      StateValue v = Value(w[1], shader, kCompare, 8);
      // PassState holds depth_test as a plain CompareFunction with no room for a property id, so
      // the [name] form that Value accepts is refused here.
      if (v.property >= 0) Fail("depth_test takes a comparison, not a property");
      s.depth_test = static_cast<CompareFunction>(v.literal);
    } else if (key == "depth_write") {
      s.depth_write = OnOff(w);
    } else if (key == "cull") {
      Need(w, 2, "cull off|front|back");
      if (w[1] == "off")
        s.cull = CullMode::Off;
      else if (w[1] == "front")
        s.cull = CullMode::Front;
      else if (w[1] == "back")
        s.cull = CullMode::Back;
      else
        Fail("expected: cull off|front|back");
    } else if (key == "colour_mask" || key == "color_mask") {
      Need(w, 2, "colour_mask 0|<letters of rgba>");
      s.color_mask = 0;
      if (w[1] != "0")
        for (char c : w[1]) {
          // The letter's position is its bit, r 0 to a 3, so rgb gives 1 | 2 | 4 = 7. Repeating a
          // letter changes nothing.
          size_t bit = std::string_view("rgba").find(c);
          if (bit == std::string_view::npos) Fail("a colour mask is 0 or letters of rgba");
          s.color_mask |= static_cast<uint8_t>(1u << bit);
        }
    } else if (key == "stencil") {
      // The keyword plus field and value pairs make an odd count: stencil ref 1 comp equal is five
      // words.
      if (w.size() < 3 || w.size() % 2 == 0) Fail("expected: stencil <field> <value> ...");
      for (size_t i = 1; i + 1 < w.size(); i += 2) {
        std::string_view f = w[i], v = w[i + 1];
        if (f == "ref")
          s.stencil_ref = Value(v, shader, kNoNames, 255);
        else if (f == "comp")
          s.stencil_comp = Value(v, shader, kCompare, 8);
        else if (f == "pass")
          s.stencil_pass = Value(v, shader, kOps, 7);
        else if (f == "fail")
          s.stencil_fail = Value(v, shader, kOps, 7);
        else if (f == "zfail")
          s.stencil_zfail = Value(v, shader, kOps, 7);
        else if (f == "read_mask")
          s.stencil_read = Value(v, shader, kNoNames, 255);
        else if (f == "write_mask")
          s.stencil_write = Value(v, shader, kNoNames, 255);
        else
          Fail("unknown stencil field '" + std::string(f) +
               "' (ref, comp, pass, fail, zfail, read_mask, write_mask)");
      }
    } else {
      Fail("unknown pass statement '" + std::string(key) + "'");
    }
  }

  // text_ and file_ refer to the caller's data, which must outlive the parser. Parse ensures this
  // by using a temporary parser within one expression.
  std::string_view text_;
  const std::string& file_;
  size_t pos_ = 0;
  int line_no_ = 0;
  std::string_view line_;
};

void EnsureBuiltins() {
  auto& r = Registry();
  if (r.builtins_registered) return;
  // Set before the call, so a Find made during registration returns here instead of recursing.
  r.builtins_registered = true;
  RegisterBuiltinShaders();
}

}  // namespace

std::shared_ptr<Shader> Shader::Parse(std::string_view text, const std::string& file) {
  return ShaderParser(text, file).Run();
}

// The result points into properties, so adding or removing properties can invalidate it.
const ShaderProperty* Shader::FindProperty(int id) const {
  for (const auto& p : properties)
    if (p.id == id) return &p;
  return nullptr;
}

bool Shader::isSupported() const {
  // -1 means not asked yet. Without a check the answer is true but is not stored, so a check
  // installed later still gets asked. Once stored, the answer outlasts a change of check.
  if (supported_ < 0) {
    if (!Check()) return true;
    supported_ = Check()(*this) ? 1 : 0;
  }
  return supported_ == 1;
}

void Shader::SetSupportCheck(SupportCheck check) { Check() = std::move(check); }

std::shared_ptr<Shader> Shader::Find(const std::string& name) {
  EnsureBuiltins();
  auto& r = Registry();
  if (auto it = r.loaded.find(name); it != r.loaded.end()) {
    if (auto s = it->second.lock()) return s;
    // The last owner has let go: drop the dead entry and fall back to a built-in of that name.
    r.loaded.erase(it);
  }
  auto it = r.builtin.find(name);
  return it == r.builtin.end() ? nullptr : it->second;
}

// A newer shader takes over the name's slot. The older one lives on with its owners, but Find does
// not return to it even after the newer one is gone.
void Shader::Register(const std::shared_ptr<Shader>& shader) { Registry().loaded[shader->name()] = shader; }

void Shader::RegisterBuiltin(std::string_view text, const std::string& file) {
  // Parsing comes first, so text that throws leaves the registry as it was.
  auto s = Parse(text, file);
  Registry().builtin[s->name()] = s;
}

int Shader::PropertyToID(const std::string& name) {
  auto& ids = Ids();
  std::lock_guard<std::mutex> hold(ids.lock);
  // The next id is the current count: the first name gets 0, the second 1. A known name keeps its
  // id and adds nothing to names.
  auto [it, added] = ids.ids.try_emplace(name, static_cast<int>(ids.names.size()));
  if (added) ids.names.push_back(name);
  return it->second;
}

std::string Shader::IDToName(int id) {
  auto& ids = Ids();
  std::lock_guard<std::mutex> hold(ids.lock);
  // Returns a copy, since a reference could dangle once the lock is released and another thread
  // makes names grow.
  return id >= 0 && id < static_cast<int>(ids.names.size()) ? ids.names[size_t(id)] : std::string();
}

void Shader::Reflect(ClassBuilder<Shader>& c) {
  c.Property("name", [](Shader& s) { return s.name(); });
  c.Property("isSupported", [](Shader& s) { return s.isSupported(); });
  c.Property("renderQueue", [](Shader& s) { return s.renderQueue; });
  c.Property("passCount", [](Shader& s) { return s.passCount(); });
  c.StaticMethodFn("Find", [](std::string n) { return Find(n); });
  c.StaticMethodFn("PropertyToID", [](std::string n) { return PropertyToID(n); });
}

}  // namespace engine
