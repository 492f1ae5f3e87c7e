/*
 * Compiles shader passes into GL programs and caches them by shader instance and then by keyword
 * string. The first lookup of a keyword set builds all the shader's passes at once; later ones
 * return the stored result, failures included. The cache owns its programs but holds shaders
 * weakly, so Collect has to run for the programs of expired shaders to go before the destructor
 * deletes the rest. Building and deleting both need the GL context current.
 */
#include "render/shader_programs.h"

#include <cctype>

#include "engine/core/log.h"

namespace render {
namespace {

// After the #version line: a #define per keyword, then a #line so the driver counts lines as the
// file does.
std::string WithPrelude(const std::string& src, int first_line, const std::string& keywords) {
  // GLSL wants #version ahead of other code, so the defines go after that line. Source that does
  // not begin with it, or has no line break, is returned unchanged.
  size_t eol = src.find('\n');
  if (src.rfind("#version", 0) != 0 || eol == std::string::npos) return src;
  std::string prelude;
  for (size_t at = 0; at < keywords.size();) {
    size_t end = keywords.find(' ', at);
    if (end == std::string::npos) end = keywords.size();
    std::string k = keywords.substr(at, end - at);
    // Doubled spaces give an empty word, which is dropped here too.
    bool name = !k.empty() && !std::isdigit(static_cast<unsigned char>(k[0]));
    for (char c : k) name = name && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
    if (name) prelude += "#define " + k + " 1\n";  // anything else could not be a macro name
    at = end + 1;
  }
  if (first_line > 0) prelude += "#line " + std::to_string(first_line + 1) + "\n";
  return src.substr(0, eol + 1) + prelude + src.substr(eol + 1);
}

// On success the caller owns the shader object and must delete it. `log` is written only on
// failure, cut to the 2047 characters that fit the buffer.
GLuint CompileStage(GLenum kind, const std::string& src, std::string* log) {
  GLuint s = glCreateShader(kind);
  const char* text = src.c_str();
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok) return s;
  char buf[2048] = {};
  glGetShaderInfoLog(s, sizeof buf, nullptr, buf);
  *log = std::string(kind == GL_VERTEX_SHADER ? "vertex: " : "fragment: ") + buf;
  glDeleteShader(s);
  return 0;
}

}  // namespace

GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string* log, int vertex_line,
                    int fragment_line, const std::string& keywords) {
  GLuint vs = CompileStage(GL_VERTEX_SHADER, WithPrelude(vertex, vertex_line, keywords), log);
  if (!vs) return 0;
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, WithPrelude(fragment, fragment_line, keywords), log);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // Deleting an attached shader only marks it; GL frees it along with the program. Doing so before
  // the link check covers both outcomes.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (ok) return p;
  char buf[2048] = {};
  glGetProgramInfoLog(p, sizeof buf, nullptr, buf);
  *log = std::string("link: ") + buf;
  glDeleteProgram(p);
  return 0;
}

namespace {
// Leaves the dead program names in the map, so the caller must discard it straight afterwards.
void DeletePrograms(std::unordered_map<std::string, std::vector<PassProgram>>& variants) {
  for (auto& [keys, passes] : variants)
    for (auto& p : passes)
      if (p.program) glDeleteProgram(p.program);
}
}  // namespace

ShaderPrograms::~ShaderPrograms() {
  for (auto& [id, e] : entries_) DeletePrograms(e.variants);
}

// The returned reference survives the adding of other shaders and keyword sets, as unordered_map
// does not move its elements, but not the erasing of the entry in Collect.
std::vector<PassProgram>& ShaderPrograms::PassesOf(const std::shared_ptr<engine::Shader>& shader,
                                                   const std::string& keywords) {
  Entry& e = entries_[shader->GetInstanceID()];
  e.owner = shader;
  auto [it, added] = e.variants.try_emplace(keywords);
  std::vector<PassProgram>& passes = it->second;
  if (!added) return passes;
  for (size_t i = 0; i < shader->passes.size(); ++i) {
    PassProgram out;
    out.program = Build(*shader, i, keywords);
    if (!out.program) {
      // A failed pass still takes its slot, so that the index in `passes` stays the pass number
      // Get is asked for.
      passes.push_back(out);
      continue;
    }
    out.screen_size = glGetUniformLocation(out.program, "_ScreenSize");
    out.time = glGetUniformLocation(out.program, "_Time");
    out.sin_time = glGetUniformLocation(out.program, "_SinTime");
    out.cos_time = glGetUniformLocation(out.program, "_CosTime");
    out.delta_time = glGetUniformLocation(out.program, "_DeltaTime");
    out.screen_params = glGetUniformLocation(out.program, "_ScreenParams");
    out.main_tex = glGetUniformLocation(out.program, "_MainTex");
    out.main_tex_st = glGetUniformLocation(out.program, "_MainTex_ST");
    static const int kMainTex = engine::Shader::PropertyToID("_MainTex");
    GLint count = 0;
    glGetProgramiv(out.program, GL_ACTIVE_UNIFORMS, &count);
    // Records only uniforms that are active in the linked program and declared as properties of
    // the shader. _MainTex is left out because it has its own fields above.
    for (GLint u = 0; u < count; ++u) {
      char name[256];
      GLint size = 0;
      GLenum type = 0;
      glGetActiveUniform(out.program, static_cast<GLuint>(u), sizeof name, nullptr, &size, &type, name);
      int id = engine::Shader::PropertyToID(name);
      const engine::ShaderProperty* prop = shader->FindProperty(id);
      if (!prop || id == kMainTex) continue;
      std::string st = std::string(name) + "_ST";
      out.uniforms.push_back(
          {id, glGetUniformLocation(out.program, name), type, glGetUniformLocation(out.program, st.c_str())});
    }
    passes.push_back(out);
  }
  return passes;
}

const PassProgram& ShaderPrograms::Get(const std::shared_ptr<engine::Shader>& shader, int pass,
                                       const std::string& keywords) {
  // at() throws std::out_of_range for a pass number the shader does not have; a negative one turns
  // into a huge index and throws as well.
  return PassesOf(shader, keywords).at(static_cast<size_t>(pass));
}

GLuint ShaderPrograms::Build(const engine::Shader& shader, size_t i, const std::string& keywords) {
  const engine::ShaderPass& pass = shader.passes[i];
  std::string log;
  GLuint p = BuildProgram(pass.vertex, pass.fragment, &log, pass.vertex_line, pass.fragment_line, keywords);
  // `insert` runs only after a failure, so a successful build does not use up the shader's one
  // message. The set covers all passes, keyword sets and Check together: once Check has logged
  // pass 0, a failing pass 1 stays silent.
  if (!p && logged_.insert(shader.GetInstanceID()).second)
    engine::Log::ErrorF("Shader '{}' is not supported: pass {} does not build: {}", shader.name(), i, log);
  return p;
}

// Stops at the first failing pass and tries no keywords, so a variant with keywords may still fail
// later in Get. A shader without passes counts as building.
bool ShaderPrograms::Check(const engine::Shader& shader) {
  for (size_t i = 0; i < shader.passes.size(); ++i) {
    GLuint p = Build(shader, i, "");
    if (!p) return false;
    glDeleteProgram(p);
  }
  return true;
}

void ShaderPrograms::Collect() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.owner.expired()) {
      // PassProgram does not delete its GL program when destroyed, so this must come before the
      // erase.
      DeletePrograms(it->second.variants);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t ShaderPrograms::live_programs() const {
  size_t n = 0;
  for (const auto& [id, e] : entries_)
    for (const auto& [keys, passes] : e.variants)
      for (const auto& p : passes) n += p.program ? 1 : 0;
  return n;
}

}  // namespace render
