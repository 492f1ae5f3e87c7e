/*
 * Supplies random draws from one shared engine, clamped easing curves, null-tolerant lookups among
 * direct children, and alpha setters that ignore null. FontMaterials keeps an entry per text: Of
 * swaps in a private copy and records the original, and Release uses that record to undo the swap.
 */
#include "battle/battle_util.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace Kelmora::battle {

namespace {
std::mt19937& Generator() {
  static std::mt19937 gen{std::random_device{}()};
  return gen;
}
}  // namespace

float RandomRange(float lo, float hi) {
  // Written as a negation so that NaN bounds, like equal or reversed ones, return lo.
  if (!(hi > lo)) return lo;
  return std::uniform_real_distribution<float>(lo, hi)(Generator());
}

int RandomInt(int lo, int hi_exclusive) {
  // The distribution includes both ends, hence the minus one below: (3, 6) yields 3, 4 or 5, while
  // (3, 4) returns 3 without a draw.
  if (hi_exclusive <= lo + 1) return lo;
  return std::uniform_int_distribution<int>(lo, hi_exclusive - 1)(Generator());
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float SmoothStep01(float t) {
  t = Clamp01(t);
  return t * t * (3 - 2 * t);
}

float PingPong(float t, float length) {
  // Also keeps fmod from dividing by zero.
  if (length <= 0) return 0;
  float m = std::fmod(t, 2 * length);
  // fmod keeps the sign of t. With length 2, t = -1 becomes 3 and gives 2 - |3 - 2| = 1.
  if (m < 0) m += 2 * length;
  return length - std::fabs(m - length);
}

std::vector<engine::GameObject*> Children(const engine::GameObject* parent) {
  return parent ? parent->ChildObjects() : std::vector<engine::GameObject*>{};
}

engine::GameObject* ChildNamed(const engine::GameObject* parent, std::string_view name) {
  if (!parent) return nullptr;
  for (auto* t : parent->transform()->children())
    if (t->gameObject()->name() == name) return t->gameObject();
  return nullptr;
}

std::vector<engine::GameObject*> ChildrenContaining(const engine::GameObject* parent, std::string_view part) {
  std::vector<engine::GameObject*> out;
  if (!parent) return out;
  for (auto* t : parent->transform()->children())
    if (t->gameObject()->name().find(part) != std::string::npos) out.push_back(t->gameObject());
  return out;
}

void SetAlpha(engine::SpriteRenderer* r, float a) {
  if (r) r->color.a = a;
}

void SetAlpha(engine::Graphic* g, float a) {
  if (g) g->color.a = a;
}

std::shared_ptr<engine::Material> FontMaterials::Of(engine::Text* text) {
  if (!text) return nullptr;
  // A known text gets its first copy back, even if its material has been replaced since.
  for (auto& e : entries_)
    if (e.text.get() == text) return e.copy;
  Entry e;
  e.text = engine::Handle<engine::Text>(text);
  e.original = text->material;
  e.copy = text->material ? text->material->Clone() : std::make_shared<engine::Material>("UI/Default");
  e.copy->set_name((text->material ? text->material->name() : std::string("Font")) + " (Instance)");
  text->material = e.copy;
  entries_.push_back(e);
  return e.copy;
}

void FontMaterials::Release() {
  // A text that was given another material in the meantime keeps it.
  for (auto& e : entries_)
    if (auto* t = e.text.get(); t && t->material == e.copy) t->material = e.original;
  entries_.clear();
}

}  // namespace Kelmora::battle
