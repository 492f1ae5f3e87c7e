#pragma once
// GL programs of shader passes, built on first use and kept while their shader lives. A pass that
// does not compile or link is remembered as failed and its log written once; the shader is then
// unsupported and the drawing falls back to the default sprite shader.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/graphics/shader.h"
#include "render/gl.h"

namespace render {

struct PassProgram {
  GLuint program = 0;  // 0: the pass does not build
  struct Uniform {
    int property;  // a property id
    GLint location;
    GLenum type;
    GLint st_location;  // "<name>_ST" of a texture: scale xy, offset zw
    // The value the program holds now: a uniform keeps its value between draws, so an unchanged
    // one is not sent again.
    mutable engine::Color last{0, 0, 0, 0};
    mutable bool sent = false;
  };
  std::vector<Uniform> uniforms;
  GLint screen_size = -1, main_tex = -1, main_tex_st = -1;
  // Built-in inputs every pass may declare (docs/formats.md "Built-in uniforms").
  GLint time = -1, sin_time = -1, cos_time = -1, delta_time = -1, screen_params = -1;
};

// Compiles and links a vertex + fragment pair; 0 with the driver's log in `log` on failure.
// `first_line`s make the log's line numbers those of the file; `keywords` (space-separated) are
// defined as 1 in both stages.
GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string* log,
                    int vertex_line = 0, int fragment_line = 0, const std::string& keywords = "");

class ShaderPrograms {
 public:
  ShaderPrograms() = default;
  ~ShaderPrograms();
  ShaderPrograms(const ShaderPrograms&) = delete;
  ShaderPrograms& operator=(const ShaderPrograms&) = delete;

  // The pass's program for a keyword set (a material's keywordKey()); `program` is 0 when it
  // does not build.
  const PassProgram& Get(const std::shared_ptr<engine::Shader>& shader, int pass,
                         const std::string& keywords = "");
  // Whether every pass builds; the programs are built and deleted again (Shader::isSupported).
  bool Check(const engine::Shader& shader);
  // Deletes the programs of shaders nobody holds any more.
  void Collect();
  size_t live_programs() const;

 private:
  struct Entry {
    std::weak_ptr<engine::Shader> owner;
    std::unordered_map<std::string, std::vector<PassProgram>> variants;  // by keyword set
  };
  std::vector<PassProgram>& PassesOf(const std::shared_ptr<engine::Shader>& shader,
                                     const std::string& keywords);
  // Builds one pass; logs the first failure of each shader.
  GLuint Build(const engine::Shader& shader, size_t pass, const std::string& keywords);
  std::unordered_map<int64_t, Entry> entries_;
  std::unordered_set<int64_t> logged_;
};

}  // namespace render
