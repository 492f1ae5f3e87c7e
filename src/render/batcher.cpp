#include "render/batcher.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace render {
namespace {

const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in vec4 a_clip;
uniform vec2 u_size;
out vec2 v_uv;
out vec4 v_color;
flat out vec4 v_clip;
void main() {
  v_uv = a_uv;
  v_color = a_color;
  v_clip = a_clip;
  gl_Position = vec4(a_pos / u_size * 2.0 - 1.0, 0.0, 1.0);
}
)";

const char* kFragmentShader = R"(#version 330 core
in vec2 v_uv;
in vec4 v_color;
flat in vec4 v_clip;
uniform sampler2D u_tex;
uniform int u_grey;
out vec4 o_color;
void main() {
  vec2 p = gl_FragCoord.xy;
  if (p.x < v_clip.x || p.y < v_clip.y || p.x > v_clip.z || p.y > v_clip.w) discard;
  vec4 c = texture(u_tex, v_uv) * v_color;
  if (u_grey != 0) c.rgb = vec3(dot(c.rgb, vec3(0.299, 0.587, 0.114)));
  // Fully transparent texels neither draw nor mark the stencil: sprite masks follow their alpha.
  if (c.a < 0.004) discard;
  o_color = c;
}
)";

GLuint Compile(GLenum kind, const char* src) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    throw std::runtime_error(std::string("Failed to compile the quad shader: ") + log);
  }
  return s;
}

}  // namespace

GLuint BuildQuadProgram() {
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader);
  GLuint fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
  GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024];
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    glDeleteProgram(p);
    throw std::runtime_error(std::string("Failed to link the quad shader: ") + log);
  }
  return p;
}

Batcher::Batcher() {
  program_ = BuildQuadProgram();
  u_size_ = glGetUniformLocation(program_, "u_size");
  u_tex_ = glGetUniformLocation(program_, "u_tex");
  u_grey_ = glGetUniformLocation(program_, "u_grey");
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, u)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, r)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, clip)));
  glBindVertexArray(0);
}

Batcher::~Batcher() {
  glDeleteBuffers(1, &ibo_);
  glDeleteBuffers(1, &vbo_);
  glDeleteVertexArrays(1, &vao_);
  glDeleteProgram(program_);
}

void Batcher::Begin(int width, int height) {
  width_ = width;
  height_ = height;
  vertices_.clear();
  batches_.clear();
}

void Batcher::AddQuad(const DrawState& state, const Vertex* four) {
  uint32_t quad = static_cast<uint32_t>(vertices_.size() / 4);
  if (batches_.empty() || !(batches_.back().state == state)) batches_.push_back({state, quad, 0});
  ++batches_.back().quads;
  vertices_.insert(vertices_.end(), four, four + 4);
}

void Batcher::EnsureIndices(size_t quads) {
  if (quads <= index_quads_) return;
  size_t n = 1024;
  while (n < quads) n *= 2;
  std::vector<uint32_t> idx(n * 6);
  for (uint32_t q = 0; q < n; ++q) {
    uint32_t b = q * 4;
    uint32_t* o = &idx[q * 6];
    o[0] = b, o[1] = b + 1, o[2] = b + 2, o[3] = b, o[4] = b + 2, o[5] = b + 3;
  }
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
               GL_STATIC_DRAW);
  index_quads_ = n;
}

void Batcher::Apply(const DrawState& s) {
  glBindTexture(GL_TEXTURE_2D, s.texture);
  glUniform1i(u_grey_, s.grey ? 1 : 0);
  GLboolean cw = s.color_write ? GL_TRUE : GL_FALSE;
  glColorMask(cw, cw, cw, cw);
  switch (s.stencil) {
    case StencilMode::Off:
      glDisable(GL_STENCIL_TEST);
      break;
    case StencilMode::Test:
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_EQUAL, s.stencil_ref, 0xff);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      break;
    case StencilMode::Push:
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_EQUAL, s.stencil_ref - 1, 0xff);
      glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
      break;
    case StencilMode::Pop:
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_EQUAL, s.stencil_ref, 0xff);
      glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
      break;
  }
}

int Batcher::Flush() {
  if (batches_.empty()) return 0;
  EnsureIndices(vertices_.size() / 4);
  glUseProgram(program_);
  glUniform2f(u_size_, static_cast<float>(width_), static_cast<float>(height_));
  glUniform1i(u_tex_, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  size_t bytes = vertices_.size() * sizeof(Vertex);
  if (bytes > vbo_bytes_) {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    vbo_bytes_ = bytes;
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  int calls = 0;
  for (const Batch& b : batches_) {
    Apply(b.state);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.quads * 6), GL_UNSIGNED_INT,
                   reinterpret_cast<void*>(static_cast<uintptr_t>(b.first_quad) * 6 * sizeof(uint32_t)));
    ++calls;
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  glBindVertexArray(0);
  vertices_.clear();
  batches_.clear();
  return calls;
}

}  // namespace render
