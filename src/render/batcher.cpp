/*
 * Collects quads into batches on the CPU and turns them into GL draw calls. Begin empties the
 * lists, AddQuad or Replay appends to them, and Flush settles stencil references, uploads the
 * vertices and walks the batches in order, picking a program variant and drawing each pass after
 * ApplyPass has set its uniforms, textures and render state. A batch is a contiguous run of quads,
 * so the vertex list and the batch list must grow together. DrawState holds raw material and
 * property block pointers, which are read only in Flush and must live until then. GL calls need
 * the context current.
 */
#include "render/batcher.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>
#include <string>

#include "render/material_values.h"
#include "render/stencil_sharing.h"

namespace render {
namespace {

// Takes an int because stencil comparisons are read from material values. Any value without a
// case, Always and Disabled among them, gives GL_ALWAYS.
GLenum GlCompare(int c) {
  switch (static_cast<engine::CompareFunction>(c)) {
    case engine::CompareFunction::Never:
      return GL_NEVER;
    case engine::CompareFunction::Less:
      return GL_LESS;
    case engine::CompareFunction::Equal:
      return GL_EQUAL;
    case engine::CompareFunction::LessEqual:
      return GL_LEQUAL;
    case engine::CompareFunction::Greater:
      return GL_GREATER;
    case engine::CompareFunction::NotEqual:
      return GL_NOTEQUAL;
    case engine::CompareFunction::GreaterEqual:
      return GL_GEQUAL;
    default:
      return GL_ALWAYS;
  }
}

// Any operation without a case leaves the stencil value alone through GL_KEEP.
GLenum GlStencilOp(int o) {
  switch (static_cast<engine::StencilOp>(o)) {
    case engine::StencilOp::Zero:
      return GL_ZERO;
    case engine::StencilOp::Replace:
      return GL_REPLACE;
    case engine::StencilOp::IncrementSaturate:
      return GL_INCR;
    case engine::StencilOp::DecrementSaturate:
      return GL_DECR;
    case engine::StencilOp::Invert:
      return GL_INVERT;
    case engine::StencilOp::IncrementWrap:
      return GL_INCR_WRAP;
    case engine::StencilOp::DecrementWrap:
      return GL_DECR_WRAP;
    default:
      return GL_KEEP;
  }
}

// The switch has no default, so a compiler can point out an enumerator added later; a value
// outside the list falls through to GL_ONE.
GLenum GlFactor(engine::BlendFactor f) {
  using F = engine::BlendFactor;
  switch (f) {
    case F::Zero:
      return GL_ZERO;
    case F::One:
      return GL_ONE;
    case F::SrcColor:
      return GL_SRC_COLOR;
    case F::OneMinusSrcColor:
      return GL_ONE_MINUS_SRC_COLOR;
    case F::SrcAlpha:
      return GL_SRC_ALPHA;
    case F::OneMinusSrcAlpha:
      return GL_ONE_MINUS_SRC_ALPHA;
    case F::DstColor:
      return GL_DST_COLOR;
    case F::OneMinusDstColor:
      return GL_ONE_MINUS_DST_COLOR;
    case F::DstAlpha:
      return GL_DST_ALPHA;
    case F::OneMinusDstAlpha:
      return GL_ONE_MINUS_DST_ALPHA;
  }
  return GL_ONE;
}

// Leaves the new texture bound to the active unit, and the caller must delete it. The filter has
// to be set: GL's default minifying filter wants mipmaps, and without them the texture would be
// incomplete.
GLuint OnePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  const uint8_t px[4] = {r, g, b, a};
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return t;
}

// Sprite masks use this top stencil bit as both read and write mask, so they neither look at nor
// change the lower seven bits.
constexpr GLuint kSpriteMaskBit = 0x80;

}  // namespace

Batcher::Batcher(ShaderPrograms& programs, GpuCache& gpu, std::shared_ptr<engine::Shader> fallback)
    : programs_(programs), gpu_(gpu), fallback_(std::move(fallback)) {
  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vbo_);
  glGenBuffers(1, &ibo_);
  // The vertex array records the index buffer binding and, at each glVertexAttribPointer, the
  // array buffer bound at that moment. Both buffers must therefore be bound before the attributes
  // are described.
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
  // Colour bytes are normalised, so 255 reaches the shader as 1.0 and 128 as about 0.502.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, r)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                        reinterpret_cast<void*>(offsetof(Vertex, clip)));
  glBindVertexArray(0);
  // Made up front: made during a draw, they would bind over a unit in use.
  gpu_.white();
  black_ = OnePixel(0, 0, 0, 255);
  grey_ = OnePixel(128, 128, 128, 255);
  glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);  // no seams where a lookup crosses faces
}

Batcher::~Batcher() {
  glDeleteBuffers(1, &ibo_);
  glDeleteBuffers(1, &vbo_);
  glDeleteVertexArrays(1, &vao_);
  if (black_) glDeleteTextures(1, &black_);
  if (grey_) glDeleteTextures(1, &grey_);
}

// Drops quads that were never flushed but keeps the vectors' capacity and the GL buffers for
// reuse.
void Batcher::Begin(int width, int height, bool stencil_cleared) {
  width_ = width;
  height_ = height;
  share_stencil_ = stencil_cleared;
  vertices_.clear();
  batches_.clear();
}

void Batcher::AddQuad(const DrawState& state, const std::shared_ptr<engine::Shader>& shader,
                      const Vertex* four) {
  uint32_t quad = static_cast<uint32_t>(vertices_.size() / 4);
  // Only the last batch is compared, which keeps submission order. States A, A, B, A give three
  // batches: quads 0-1, quad 2 and quad 3. The batch's shared_ptr keeps alive the shader that the
  // state only points to.
  if (batches_.empty() || !(batches_.back().state == state)) batches_.push_back({state, shader, quad, 0});
  ++batches_.back().quads;
  vertices_.insert(vertices_.end(), four, four + 4);
}

// The mark `first` must not exceed the current quad count, and Begin and Flush make older marks
// meaningless because they restart the count.
void Batcher::CopySince(size_t first, std::vector<Vertex>& vertices, std::vector<Batch>& batches) const {
  vertices.assign(vertices_.begin() + static_cast<ptrdiff_t>(first * 4), vertices_.end());
  batches.clear();
  for (const Batch& b : batches_) {
    size_t end = size_t(b.first_quad) + b.quads;
    if (end <= first) continue;
    // A batch straddling the mark is cut, and indices become relative to it. With first = 5, a
    // batch of quads 3 to 6 has end = 7 and from = 5, and is stored as first quad 0 with 2 quads.
    size_t from = std::max<size_t>(b.first_quad, first);
    batches.push_back({b.state, b.shader, uint32_t(from - first), uint32_t(end - from)});
  }
}

void Batcher::Replay(const std::vector<Vertex>& vertices, const std::vector<Batch>& batches) {
  // Taken before the vertices are appended, since the copied batches count from 0. With 10 quads
  // present, a copied batch starting at 2 lands at 12. A first batch equal to the current last one
  // just extends it, as its quads follow directly.
  uint32_t base = static_cast<uint32_t>(vertices_.size() / 4);
  for (const Batch& b : batches) {
    if (!batches_.empty() && batches_.back().state == b.state)
      batches_.back().quads += b.quads;
    else
      batches_.push_back({b.state, b.shader, base + b.first_quad, b.quads});
  }
  vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
}

// Grows in powers of two from 1024 quads and never shrinks, so most calls return at once. For 1500
// quads it builds 2048, which is 12288 indices.
void Batcher::EnsureIndices(size_t quads) {
  if (quads <= index_quads_) return;
  size_t n = 1024;
  while (n < quads) n *= 2;
  std::vector<uint32_t> idx(n * 6);
  for (uint32_t q = 0; q < n; ++q) {
    uint32_t b = q * 4;
    uint32_t* o = &idx[q * 6];
    // Two triangles share the diagonal from corner 0 to corner 2. Quad 1 gives 4, 5, 6 and 4, 6,
    // 7.
    o[0] = b, o[1] = b + 1, o[2] = b + 2, o[3] = b, o[4] = b + 2, o[5] = b + 3;
  }
  // The vertex array refers to this same buffer object, so new contents are enough and its
  // attributes need no second setup.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ibo_);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * sizeof(uint32_t)), idx.data(),
               GL_STATIC_DRAW);
  index_quads_ = n;
}

// A missing property counts as white, while any name other than white or black gives the middle
// level 128.
uint8_t Batcher::DefaultLevel(const engine::ShaderProperty* p) {
  if (!p || p->texture == "white") return 255;
  return p->texture == "black" ? 0 : 128;
}

// Unlike DefaultLevel, an unknown name gives white here, not grey.
GLuint Batcher::DefaultTexture(const std::string& name) {
  if (name == "black") return black_;
  if (name == "grey" || name == "bump") return grey_;
  return gpu_.white();
}

// Runs once per pass, at the end of ApplyPass. The modes other than Off ignore the pass's stencil
// settings and use the reference in the DrawState as it stands.
void Batcher::ApplyStencil(const DrawState& s, const engine::PassState& pass) {
  // A UI mask's own stencil operation wins over the material's.
  switch (s.stencil) {
    case StencilMode::Off: {
      Values v{s.block, s.material, *s.shader};
      int comp = v.Number(pass.stencil_comp), op_pass = v.Number(pass.stencil_pass),
          op_fail = v.Number(pass.stencil_fail), op_zfail = v.Number(pass.stencil_zfail);
      bool always =
          comp == int(engine::CompareFunction::Always) || comp == int(engine::CompareFunction::Disabled);
      // With a comparison that accepts every pixel and all three operations 0, the test is
      // switched off altogether.
      if (always && op_pass == 0 && op_fail == 0 && op_zfail == 0) {
        glDisable(GL_STENCIL_TEST);
        break;
      }
      glEnable(GL_STENCIL_TEST);
      // The reference goes through the table Flush has filled, which is the identity unless
      // references are shared. Masking with 0xff keeps the index inside its 256 entries, so 257
      // reads entry 1.
      glStencilFunc(GlCompare(comp), stencil_map_[v.Number(pass.stencil_ref) & 0xff],
                    static_cast<GLuint>(v.Number(pass.stencil_read)) & 0xff);
      glStencilOp(GlStencilOp(op_fail), GlStencilOp(op_zfail), GlStencilOp(op_pass));
      glStencilMask(static_cast<GLuint>(v.Number(pass.stencil_write)) & 0xff);
      break;
    }
    // All three operations keep the value, so the write mask does not matter and is left as it
    // was.
    case StencilMode::Test:
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_EQUAL, s.stencil_ref, 0xff);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      break;
    // Needs a reference of at least 1. With ref 2, only pixels at 1 pass and rise to 2, so a
    // nested mask stays within its parent. The full write mask is set again because an earlier
    // pass may have narrowed it.
    case StencilMode::Push:
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_EQUAL, s.stencil_ref - 1, 0xff);
      glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
      glStencilMask(0xff);
      break;
    // Mirrors Push: with ref 2, pixels at 2 drop back to 1, which is the parent's level.
    case StencilMode::Pop:
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_EQUAL, s.stencil_ref, 0xff);
      glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
      glStencilMask(0xff);
      break;
    // GL_REPLACE writes the reference, 0x80 to set or 0 to clear, and the write mask confines that
    // to the one bit.
    case StencilMode::MaskWrite:
    case StencilMode::MaskClear:
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_ALWAYS, s.stencil == StencilMode::MaskWrite ? kSpriteMaskBit : 0, kSpriteMaskBit);
      glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
      glStencilMask(kSpriteMaskBit);
      break;
    case StencilMode::InsideMask:
    case StencilMode::OutsideMask:
      glEnable(GL_STENCIL_TEST);
      glStencilFunc(GL_EQUAL, s.stencil == StencilMode::InsideMask ? kSpriteMaskBit : 0, kSpriteMaskBit);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      glStencilMask(0);
      break;
  }
}

// Sets up everything one draw needs without relying on what the previous batch left behind. Flush
// must have bound the vertex array and filled stencil_map_ first.
void Batcher::ApplyPass(const Batch& b, const engine::ShaderPass& pass, const PassProgram& prog) {
  const DrawState& s = b.state;
  const engine::PassState& ps = pass.state;
  glUseProgram(prog.program);
  float w = static_cast<float>(width_), h = static_cast<float>(height_), t = time_;
  glUniform2f(prog.screen_size, w, h);
  // A location of -1 means the program has no such uniform, so its values are not worked out. At t
  // = 40 this sends 2, 40, 80, 120.
  if (prog.time >= 0) glUniform4f(prog.time, t / 20, t, t * 2, t * 3);
  if (prog.sin_time >= 0)
    glUniform4f(prog.sin_time, std::sin(t / 8), std::sin(t / 4), std::sin(t / 2), std::sin(t));
  if (prog.cos_time >= 0)
    glUniform4f(prog.cos_time, std::cos(t / 8), std::cos(t / 4), std::cos(t / 2), std::cos(t));
  if (prog.delta_time >= 0) {
    // A zero step, as on a paused frame, sends 0 instead of dividing by it; a step of 0.02 gives
    // 50.
    float inv = delta_ > 0 ? 1 / delta_ : 0;
    glUniform4f(prog.delta_time, delta_, inv, delta_, inv);
  }
  if (prog.screen_params >= 0)
    glUniform4f(prog.screen_params, w, h, 1 + 1 / std::max(w, 1.0f), 1 + 1 / std::max(h, 1.0f));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, s.texture);
  glUniform1i(prog.main_tex, 0);
  Values v{s.block, s.material, *s.shader};
  static const int kMainTex = engine::Shader::PropertyToID("_MainTex");
  if (prog.main_tex_st >= 0) {
    const engine::MaterialValue* t = v.Set(kMainTex);
    engine::MaterialTexture mt = t ? t->tex : engine::MaterialTexture{};
    glUniform4f(prog.main_tex_st, mt.scale.x, mt.scale.y, mt.offset.x, mt.offset.y);
  }
  // Unit 0 holds the batch's own texture, so other samplers take units from 1 up in the order of
  // the uniform list.
  GLint unit = 1;
  for (const PassProgram::Uniform& u : prog.uniforms) {
    if (u.type == GL_SAMPLER_2D) {
      // First the unit: making or uploading a texture binds it to the active one.
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      const engine::MaterialValue* t = v.Set(u.property);
      GLuint id = 0;
      // A texture that is unset or has no width falls back to the default its shader property
      // names, and to white if the shader has no such property.
      if (t && t->tex.texture && t->tex.texture->width() > 0)
        id = gpu_.Get(t->tex.texture).texture;
      else if (const engine::ShaderProperty* p = b.shader->FindProperty(u.property))
        id = DefaultTexture(p->texture);
      else
        id = gpu_.white();
      glBindTexture(GL_TEXTURE_2D, id);
      // GL keeps uniform values in the program object, so a sampler's unit is sent once and again
      // only if it changes. For samplers, last.r holds the unit number.
      if (!u.sent || u.last.r != float(unit)) {
        glUniform1i(u.location, unit);
        u.sent = true;
        u.last.r = float(unit);
      }
      ++unit;
      engine::MaterialTexture mt = t ? t->tex : engine::MaterialTexture{};
      if (u.st_location >= 0) glUniform4f(u.st_location, mt.scale.x, mt.scale.y, mt.offset.x, mt.offset.y);
      continue;
    }
    if (u.type == GL_SAMPLER_CUBE) {
      glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
      const engine::MaterialValue* t = v.Set(u.property);
      // Zero stands for no usable cube texture, including a zero result from Cube, and the next
      // line then picks a plain one.
      GLuint id = t && t->tex.texture && t->tex.texture->width() > 0 ? gpu_.Cube(t->tex.texture) : 0;
      if (!id) id = gpu_.PlainCube(DefaultLevel(b.shader->FindProperty(u.property)));
      glBindTexture(GL_TEXTURE_CUBE_MAP, id);
      if (!u.sent || u.last.r != float(unit)) {
        glUniform1i(u.location, unit);
        u.sent = true;
        u.last.r = float(unit);
      }
      ++unit;
      continue;
    }
    engine::Color c = v.Four(u.property);
    // The last value sent is remembered with the program's uniform, so batches sharing a program
    // upload only what differs.
    if (u.sent && u.last == c) continue;
    u.sent = true;
    u.last = c;
    switch (u.type) {
      case GL_FLOAT:
        glUniform1f(u.location, c.r);
        break;
      case GL_INT:
      case GL_BOOL:
        glUniform1i(u.location, static_cast<GLint>(c.r));
        break;
      case GL_FLOAT_VEC2:
        glUniform2f(u.location, c.r, c.g);
        break;
      case GL_FLOAT_VEC3:
        glUniform3f(u.location, c.r, c.g, c.b);
        break;
      case GL_FLOAT_VEC4:
        glUniform4f(u.location, c.r, c.g, c.b, c.a);
        break;
      default:
        break;
    }
  }
  // Later texture binds expect unit 0 to be active, whatever the loop ended on.
  glActiveTexture(GL_TEXTURE0);
  if (ps.blend) {
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GlFactor(ps.src), GlFactor(ps.dst), GlFactor(ps.src_alpha), GlFactor(ps.dst_alpha));
  } else {
    glDisable(GL_BLEND);
  }
  // Turning off GL's depth test also stops depth writes, so a pass that always passes but writes
  // depth must keep the test on.
  if (ps.depth_test == engine::CompareFunction::Always && !ps.depth_write) {
    glDisable(GL_DEPTH_TEST);
  } else {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GlCompare(int(ps.depth_test)));
  }
  glDepthMask(ps.depth_write ? GL_TRUE : GL_FALSE);
  if (ps.cull == engine::CullMode::Off) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
    glCullFace(ps.cull == engine::CullMode::Front ? GL_FRONT : GL_BACK);
  }
  // Bits 1, 2, 4 and 8 are red, green, blue and alpha, so 7 leaves alpha untouched. With
  // color_write off the mask is 0 and the draw can still change the stencil.
  uint8_t mask = s.color_write ? ps.color_mask : 0;
  glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
              mask & 8 ? GL_TRUE : GL_FALSE);
  ApplyStencil(s, ps);
}

// Without switch properties the result points straight at the material's key or an empty string,
// with no copy. Otherwise it points at `scratch` and holds until that is written again. Keywords
// "A" with switch _GLOW non-zero give "A _GLOW_ON".
const std::string* Batcher::VariantKey(const Batch& b, std::string* scratch) const {
  static const std::string kNone;
  const std::string& keywords = b.state.material ? b.state.material->keywordKey() : kNone;
  bool any = false;
  for (const auto& p : b.shader->properties) any = any || p.is_switch;
  if (!any) return &keywords;
  *scratch = keywords;
  Values v{b.state.block, b.state.material, *b.shader};
  for (const auto& p : b.shader->properties)
    if (p.is_switch && v.Four(p.id).r != 0) {
      if (!scratch->empty()) *scratch += ' ';
      *scratch += p.name + "_ON";
    }
  return scratch;
}

// Returns 0 without touching GL state when nothing was added.
int Batcher::Flush() {
  if (batches_.empty()) return 0;
  // Comes before any drawing because ApplyStencil looks references up in stencil_map_. Without
  // sharing, each reference maps to itself.
  if (!share_stencil_ || !ShareStencilReferences(batches_, vertices_, stencil_map_))
    std::iota(stencil_map_, stencil_map_ + 256, 0);
  else
    MergeSharedBatches(batches_, stencil_map_);
  EnsureIndices(vertices_.size() / 4);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vbo_);
  size_t bytes = vertices_.size() * sizeof(Vertex);
  // Storage is reallocated only when a flush needs more than any before it; smaller ones overwrite
  // the front.
  if (bytes > vbo_bytes_) {
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
    vbo_bytes_ = bytes;
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());
  int calls = 0;
  for (Batch& b : batches_) {
    auto draw = [&](const engine::ShaderPass& pass, const PassProgram& prog) {
      ApplyPass(b, pass, prog);
      // The offset is in bytes: a batch starting at quad 3 begins at index 18, byte 72.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.quads * 6), GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(static_cast<uintptr_t>(b.first_quad) * 6 * sizeof(uint32_t)));
      ++calls;
    };
    static const std::string kNoKeywords;
    const std::string* keys = VariantKey(b, &variant_);
    bool builds = true;
    // Every pass is tried before the first is drawn, so a shader with one failing pass is replaced
    // whole instead of being half drawn.
    for (int i = 0; i < b.shader->passCount() && builds; ++i)
      builds = programs_.Get(b.shader, i, *keys).program != 0;
    if (!builds) {
      // Drawn with the default shader (and the material's values where it has them), not left out.
      b.shader = fallback_;
      // ApplyPass reads values through state.shader and Flush takes passes from b.shader, so the
      // two must change together.
      b.state.shader = fallback_.get();
      keys = &kNoKeywords;
    }
    int first = 0, end = b.shader->passCount();
    // With pass 1 of 3 the range is 1 to 2. A pass number past the end draws nothing, and the
    // fallback shader ignores the number and draws all its passes.
    if (b.state.pass >= 0 && builds) first = b.state.pass, end = std::min(end, first + 1);
    for (int i = first; i < end; ++i) draw(b.shader->passes[size_t(i)], programs_.Get(b.shader, i, *keys));
  }
  // Clears obey the colour, stencil and depth masks, so a mask left narrowed would limit the next
  // clear.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilMask(0xff);
  glDepthMask(GL_TRUE);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glBindVertexArray(0);
  vertices_.clear();
  batches_.clear();
  return calls;
}

}  // namespace render
