#include "render/shader_programs.h"

#include "engine/core/log.h"

namespace render {
namespace {

// Puts a #line after the #version line so the driver counts lines as the file does.
std::string WithLine(const std::string& src, int first_line) {
  if (first_line <= 0) return src;
  size_t eol = src.find('\n');
  if (src.rfind("#version", 0) != 0 || eol == std::string::npos) return src;
  return src.substr(0, eol + 1) + "#line " + std::to_string(first_line + 1) + "\n" + src.substr(eol + 1);
}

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
                    int fragment_line) {
  GLuint vs = CompileStage(GL_VERTEX_SHADER, WithLine(vertex, vertex_line), log);
  if (!vs) return 0;
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, WithLine(fragment, fragment_line), log);
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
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

ShaderPrograms::~ShaderPrograms() {
  for (auto& [id, e] : entries_)
    for (auto& p : e.passes)
      if (p.program) glDeleteProgram(p.program);
}

ShaderPrograms::Entry& ShaderPrograms::EntryOf(const std::shared_ptr<engine::Shader>& shader) {
  auto [it, added] = entries_.try_emplace(shader->GetInstanceID());
  Entry& e = it->second;
  if (!added) return e;
  e.owner = shader;
  for (size_t i = 0; i < shader->passes.size(); ++i) {
    PassProgram out;
    out.program = Build(*shader, i);
    if (!out.program) {
      e.passes.push_back(out);
      continue;
    }
    out.screen_size = glGetUniformLocation(out.program, "_ScreenSize");
    out.main_tex = glGetUniformLocation(out.program, "_MainTex");
    out.main_tex_st = glGetUniformLocation(out.program, "_MainTex_ST");
    static const int kMainTex = engine::Shader::PropertyToID("_MainTex");
    GLint count = 0;
    glGetProgramiv(out.program, GL_ACTIVE_UNIFORMS, &count);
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
    e.passes.push_back(out);
  }
  return e;
}

const PassProgram& ShaderPrograms::Get(const std::shared_ptr<engine::Shader>& shader, int pass) {
  return EntryOf(shader).passes.at(static_cast<size_t>(pass));
}

GLuint ShaderPrograms::Build(const engine::Shader& shader, size_t i) {
  const engine::ShaderPass& pass = shader.passes[i];
  std::string log;
  GLuint p = BuildProgram(pass.vertex, pass.fragment, &log, pass.vertex_line, pass.fragment_line);
  if (!p && logged_.insert(shader.GetInstanceID()).second)
    engine::Log::ErrorF("Shader '{}' is not supported: pass {} does not build: {}", shader.name(), i, log);
  return p;
}

bool ShaderPrograms::Check(const engine::Shader& shader) {
  for (size_t i = 0; i < shader.passes.size(); ++i) {
    GLuint p = Build(shader, i);
    if (!p) return false;
    glDeleteProgram(p);
  }
  return true;
}

void ShaderPrograms::Collect() {
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.owner.expired()) {
      for (auto& p : it->second.passes)
        if (p.program) glDeleteProgram(p.program);
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

size_t ShaderPrograms::live_programs() const {
  size_t n = 0;
  for (const auto& [id, e] : entries_)
    for (const auto& p : e.passes) n += p.program ? 1 : 0;
  return n;
}

}  // namespace render
