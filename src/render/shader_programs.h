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
  };
  std::vector<Uniform> uniforms;
  GLint screen_size = -1, main_tex = -1, main_tex_st = -1;
};

// Compiles and links a vertex + fragment pair; 0 with the driver's log in `log` on failure.
// `first_line`s make the log's line numbers those of the file.
GLuint BuildProgram(const std::string& vertex, const std::string& fragment, std::string* log,
                    int vertex_line = 0, int fragment_line = 0);

class ShaderPrograms {
 public:
  ShaderPrograms() = default;
  ~ShaderPrograms();
  ShaderPrograms(const ShaderPrograms&) = delete;
  ShaderPrograms& operator=(const ShaderPrograms&) = delete;

  // The pass's program; its `program` is 0 when it does not build.
  const PassProgram& Get(const std::shared_ptr<engine::Shader>& shader, int pass);
  // Whether every pass builds; the programs are built and deleted again (Shader::isSupported).
  bool Check(const engine::Shader& shader);
  // Deletes the programs of shaders nobody holds any more.
  void Collect();
  size_t live_programs() const;

 private:
  struct Entry {
    std::weak_ptr<engine::Shader> owner;
    std::vector<PassProgram> passes;
  };
  Entry& EntryOf(const std::shared_ptr<engine::Shader>& shader);
  // Builds one pass; logs the first failure of each shader.
  GLuint Build(const engine::Shader& shader, size_t pass);
  std::unordered_map<int64_t, Entry> entries_;
  std::unordered_set<int64_t> logged_;
};

}  // namespace render
