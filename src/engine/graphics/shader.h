#pragma once
// Shaders as assets: a name, declared properties with defaults, a render queue and one or more
// passes of GLSL 3.30 with their render state. The text format is in docs/formats.md ("Shaders").
// The engine only parses and finds them; a drawing backend compiles them and answers `isSupported`.
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/reflection.h"

namespace engine {

// Cube: a texture laid out as a cube map (engine/assets/cubemap.h), sampled as samplerCube.
enum class ShaderPropertyType : uint8_t { Float, Range, Int, Color, Vector, Texture, Cube };
const char* ShaderPropertyTypeName(ShaderPropertyType t);

struct ShaderProperty {
  std::string name;
  int id = -1;
  ShaderPropertyType type = ShaderPropertyType::Float;
  Color value{0, 0, 0, 0};  // float/int/range in value.r; colour and vector in all four
  float range_min = 0, range_max = 0;
  std::string texture = "white";  // a texture's default: white, black, grey or bump
  // A switch: while its value is not 0, `<name>_ON` is defined in the pass's program (its own
  // variant), so a shader's optional layers cost nothing while off.
  bool is_switch = false;
};

// A render-state number: a literal, or the value of a material property ("[_Stencil]").
struct StateValue {
  int literal = 0;
  int property = -1;  // a property id, or -1 for the literal
};

// Comparison functions and stencil operations, numbered as scripts pass them.
enum class CompareFunction : uint8_t {
  Disabled = 0,
  Never = 1,
  Less = 2,
  Equal = 3,
  LessEqual = 4,
  Greater = 5,
  NotEqual = 6,
  GreaterEqual = 7,
  Always = 8
};
enum class StencilOp : uint8_t {
  Keep = 0,
  Zero = 1,
  Replace = 2,
  IncrementSaturate = 3,
  DecrementSaturate = 4,
  Invert = 5,
  IncrementWrap = 6,
  DecrementWrap = 7
};
enum class BlendFactor : uint8_t {
  Zero,
  One,
  SrcColor,
  OneMinusSrcColor,
  SrcAlpha,
  OneMinusSrcAlpha,
  DstColor,
  OneMinusDstColor,
  DstAlpha,
  OneMinusDstAlpha
};
enum class CullMode : uint8_t { Off, Front, Back };

struct PassState {
  bool blend = true;
  BlendFactor src = BlendFactor::SrcAlpha, dst = BlendFactor::OneMinusSrcAlpha;
  BlendFactor src_alpha = BlendFactor::One, dst_alpha = BlendFactor::OneMinusSrcAlpha;
  CompareFunction depth_test = CompareFunction::Always;  // Always: no depth test
  bool depth_write = false;
  CullMode cull = CullMode::Off;
  uint8_t color_mask = 0xf;  // bits r, g, b, a
  // The stencil is on when the comparison is not "always" or an operation is not "keep".
  StateValue stencil_ref{0}, stencil_comp{int(CompareFunction::Always)}, stencil_pass{int(StencilOp::Keep)},
      stencil_fail{int(StencilOp::Keep)}, stencil_zfail{int(StencilOp::Keep)}, stencil_read{255},
      stencil_write{255};
};

struct ShaderPass {
  std::string name;
  std::string vertex, fragment;
  int vertex_line = 0, fragment_line = 0;  // where each source starts in the file
  PassState state;
};

// A shader file that does not parse: "<file>:<line>: <what>".
class ShaderParseError : public std::runtime_error {
 public:
  ShaderParseError(const std::string& file, int line, const std::string& what)
      : std::runtime_error(file + ":" + std::to_string(line) + ": " + what), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

class Shader : public Object {
  ENGINE_OBJECT(Shader, Object)

 public:
  // Parses shader text; `file` names it in errors. Throws ShaderParseError.
  static std::shared_ptr<Shader> Parse(std::string_view text, const std::string& file);

  std::vector<ShaderProperty> properties;
  std::vector<ShaderPass> passes;
  int renderQueue = 3000;

  const ShaderProperty* FindProperty(int id) const;
  int passCount() const { return static_cast<int>(passes.size()); }

  // False when a pass does not compile or link on this GL (asked of the backend once).
  bool isSupported() const;
  // The backend's check; a shader asks it once and keeps the answer. Null: every shader is supported.
  using SupportCheck = std::function<bool(const Shader&)>;
  static void SetSupportCheck(SupportCheck check);

  // Built-in shaders first, then loaded ones: the newest loaded shader of a name wins while alive.
  static std::shared_ptr<Shader> Find(const std::string& name);
  static void Register(const std::shared_ptr<Shader>& shader);  // a loaded shader
  static void RegisterBuiltin(std::string_view text, const std::string& file);
  static int PropertyToID(const std::string& name);
  static std::string IDToName(int id);  // "" for an unknown id

  static void Reflect(ClassBuilder<Shader>& c);

 private:
  mutable int supported_ = -1;
};

}  // namespace engine
