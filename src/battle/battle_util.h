#pragma once
// Small shared pieces of the battle components: random draws, easing, child lookups by name and
// the private materials of texts.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/graphics/material.h"
#include "engine/graphics/render_model.h"
#include "engine/ui/ui_text.h"

namespace Kelmora::battle {

// Uniform draws from one generator of the battle presentation (main thread only).
float RandomRange(float lo, float hi);    // [lo, hi]
int RandomInt(int lo, int hi_exclusive);  // [lo, hi)

// Hermite 3t^2 - 2t^3 of t clamped to [0, 1].
float SmoothStep01(float t);
// Rises from 0 to `length` and back with period 2 * length.
float PingPong(float t, float length);
float Clamp01(float v);

// The direct child of that name (nullptr when absent or `parent` is null).
engine::GameObject* ChildNamed(const engine::GameObject* parent, std::string_view name);
std::vector<engine::GameObject*> Children(const engine::GameObject* parent);
// Direct children whose names contain `part`.
std::vector<engine::GameObject*> ChildrenContaining(const engine::GameObject* parent, std::string_view part);

// "Tamplate" (so spelled) marks decoration template instances; copies end in "Tamplate(Clone)".
inline constexpr std::string_view kTamplate = "Tamplate";
inline constexpr std::string_view kTamplateClone = "Tamplate(Clone)";

// The stencil comparison "equal".
inline constexpr int kStencilCompEqual = 3;

void SetAlpha(engine::SpriteRenderer* r, float a);
void SetAlpha(engine::Graphic* g, float a);

// Private font materials of texts: a copy of the text's material, made once and kept by its maker
// (the owner destroys them with itself).
class FontMaterials {
 public:
  std::shared_ptr<engine::Material> Of(engine::Text* text);
  // Gives each text its original material back and drops the copies.
  void Release();
  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    engine::Handle<engine::Text> text;
    std::shared_ptr<engine::Material> original, copy;
  };
  std::vector<Entry> entries_;
};

}  // namespace Kelmora::battle
