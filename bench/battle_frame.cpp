// One frame of a battle: 200 cards (each with two text entries and two custom sprites, layered in
// their slots) and 20 animated avatars (skeleton, floating, white fade, breathing shield), stepped
// and drawn headless at 1334 x 750. BattleFrame_Subject runs the battle components' per-frame steps;
// BattleFrame_Baseline is the same scene with those components disabled, so Subject / Baseline is
// their cost. frame_ms / 33.3 is the share of the 30-frames budget (budget_ratio).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "battle/avatar.h"
#include "battle/avatar_fx.h"
#include "battle/card.h"
#include "battle/card_sorting.h"
#include "battle/skeleton.h"
#include "engine/core/input.h"
#include "engine/core/world.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_text.h"
#include "render/gl_context.h"
#include "render/renderer.h"

namespace {

constexpr int kCards = 200, kAvatars = 20, kW = 1334, kH = 750;

// The context is created on the first call and kept in a static until the process ends, so both
// benchmarks draw in the same one. The reference would dangle if the static were replaced by a
// local.
render::GlContext& Context() {
  static auto ctx = render::CreateHeadlessContext();
  return *ctx;
}

// Fills all four channels of each pixel with 200, so the square is grey and partly transparent.
// Setting pixelsPerUnit to twice the size makes the sprite half a unit wide whatever the size: 16
// pixels at 32 per unit is 0.5.
std::shared_ptr<engine::Sprite> Square(int size) {
  std::vector<uint8_t> px(static_cast<size_t>(size * size * 4), 200);
  auto t = std::make_shared<engine::Texture2D>();
  t->SetPixels(size, size, std::move(px));
  auto s = engine::Sprite::Create(t, "square");
  s->pixelsPerUnit = static_cast<float>(size) * 2;
  return s;
}

// Holds the whole scene and the list of components whose cost is measured. The clock is declared
// before the world because the world is constructed from it, and the pointers in battle_components
// belong to the world's objects, so they must not be used once it is gone.
struct Battle {
  std::shared_ptr<engine::ManualClock> clock = std::make_shared<engine::ManualClock>();
  std::unique_ptr<engine::World> world = std::make_unique<engine::World>(clock);
  std::vector<engine::Component*> battle_components;

  explicit Battle(bool enabled) {
    engine::Input::Reset();
    engine::Screen::SetSize(kW, kH);
    auto cam = world->CreateGameObject("Main Camera");
    cam->transform()->set_position({0, 0, -10});
    cam->AddComponent<engine::Camera>();
    auto sprite = Square(16);
    auto face_mat = std::make_shared<engine::Material>("Sprites/Default");
    auto sprite_mat = std::make_shared<engine::Material>("Sprites/Default");
    for (int i = 0; i < kCards; ++i) AddCard(i, sprite, face_mat, sprite_mat);
    for (int i = 0; i < kAvatars; ++i) AddAvatar(i, sprite);
    // The switch comes after everything is built, so both variants have the same objects, sprites
    // and texts and differ just in whether the tracked components are enabled. The two steps that
    // follow keep first-frame work of the world out of the timed loop.
    for (auto* c : battle_components) c->set_enabled(enabled);
    Step();
    Step();
  }
  // Records the component for the switch in the constructor and hands it back, so a call can wrap
  // AddComponent and still set fields on the result. A battle component that is not passed through
  // here runs in the baseline too.
  template <typename T>
  T* Track(T* c) {
    battle_components.push_back(c);
    return c;
  }
  void AddCard(int i, const std::shared_ptr<engine::Sprite>& sprite,
               const std::shared_ptr<engine::Material>& face_mat,
               const std::shared_ptr<engine::Material>& sprite_mat) {
    auto* slot = world->CreateGameObject("slot");
    // Lays the cards out in 10 rows of 20. Card 0 sits at (-6.4, -3.2); card 199 is column 19, row
    // 9, which gives (5.76, 3.1).
    slot->transform()->set_position(
        {-6.4f + static_cast<float>(i % 20) * 0.64f, -3.2f + static_cast<float>(i / 20) * 0.7f, 0});
    // Orders are ten apart, for example 30 for card 3 and 40 for card 4, which leaves numbers
    // between two neighbouring slots.
    Track(slot->AddComponent<Kelmora::CardAnchor>())->SortingOrder = i * 10;
    auto* root = world->CreateGameObject("root", slot->transform());
    // The root stays inactive while the card is assembled and is switched on at the end, so
    // whatever activation runs finds the materials, text entries and sprite entries already filled
    // in. Activating it earlier would expose a half-built card.
    root->SetActive(false);
    auto* face = world->CreateGameObject("face", root->transform());
    face->AddComponent<engine::SpriteRenderer>()->sprite = sprite;
    auto* card = Track(face->AddComponent<Kelmora::Card>());
    card->BaseCardFaceMat = face_mat;
    card->BaseSpriteMat = sprite_mat;
    Track(face->AddComponent<Kelmora::CardController>());
    auto* sorting = Track(root->AddComponent<Kelmora::CardSortingOrder>());
    sorting->CardEntity = face->GetComponent<engine::SpriteRenderer>();
    auto* texts = world->CreateGameObject("texts", face->transform());
    texts->AddComponent<engine::RectTransform>()->set_sizeDelta({0.6f, 0.6f});
    texts->AddComponent<engine::Canvas>()->renderMode = engine::RenderMode::WorldSpace;
    for (const char* name : {"Name", "Number"}) {
      auto* t = world->CreateGameObject(name, texts->transform());
      t->AddComponent<engine::RectTransform>()->set_sizeDelta({0.6f, 0.2f});
      auto* text = t->AddComponent<engine::Text>();
      text->text = name;
      text->fontSize = 1;
      auto entry = std::make_shared<Kelmora::TextParam>();
      entry->TextObject = text;
      card->TextObjects.push_back(entry);
    }
    for (const char* name : {"art", "gem"}) {
      auto* s = world->CreateGameObject(name, face->transform());
      s->AddComponent<engine::SpriteRenderer>()->sprite = sprite;
      auto entry = std::make_shared<Kelmora::CustomSpriteParam>();
      entry->Sprite = s->GetComponent<engine::SpriteRenderer>();
      card->SpriteObjects.push_back(entry);
    }
    root->SetActive(true);
  }
  void AddAvatar(int i, const std::shared_ptr<engine::Sprite>& sprite) {
    auto* avatar = world->CreateGameObject("avatar");
    avatar->SetActive(false);
    avatar->transform()->set_position({-6 + static_cast<float>(i) * 0.6f, 3.5f, 0});
    auto* body = world->CreateGameObject("sprite", avatar->transform());
    body->AddComponent<engine::SpriteRenderer>()->sprite = sprite;
    // The skeleton is not tracked, so it stays enabled in both variants and its cost is not part
    // of their difference.
    auto* skeleton = body->AddComponent<Kelmora::ClipSkeleton>();
    skeleton->Animations = {"idle", "attack"};
    skeleton->Durations = {2, 1};
    world->CreateGameObject("pivot", avatar->transform());
    auto* glow = world->CreateGameObject("glow", avatar->transform());
    glow->AddComponent<engine::SpriteRenderer>()->sprite = sprite;
    Track(avatar->AddComponent<Kelmora::AnimationController>());
    Track(avatar->AddComponent<Kelmora::CharacterFloating>());
    auto* shield = Track(avatar->AddComponent<Kelmora::MithrilShield>());
    shield->Entity = glow;
    avatar->SetActive(true);
    // The controller is fetched and played once the avatar is active, because AvatarController is
    // not assigned here and has to be set up by then.
    auto* anim = avatar->GetComponent<Kelmora::AnimationController>();
    anim->Play("idle", true);
    anim->AvatarController->TurnWhite(true, 1000);
    // Nothing in this function adds the white effect explicitly; it comes into being through the
    // activation and the calls above. It can therefore be looked up and tracked only at this
    // point.
    Track(body->GetComponent<Kelmora::AvatarWhiteFX>());
  }
  void Step() { world->Step(*clock, 1.0 / 30); }
};

// The context has to exist before the renderer is constructed. One frame is drawn before the loop
// so that work needed just for the first draw is not timed.
void Frames(benchmark::State& s, bool enabled) {
  Context();
  Battle battle(enabled);
  render::Renderer renderer;
  renderer.Render(*battle.world, kW, kH);
  double total = 0;
  for (auto _ : s) {
    // The frame is timed by hand and passed to SetIterationTime. glFinish blocks until the GL
    // commands are complete, so the drawing itself is counted and not merely the time to queue it.
    auto start = std::chrono::steady_clock::now();
    battle.Step();
    renderer.Render(*battle.world, kW, kH);
    glFinish();
    double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    total += t;
    s.SetIterationTime(t);
  }
  // This is the mean over all iterations, in milliseconds. A mean of 10 ms gives a budget_ratio of
  // 10 / 33.3, about 0.3.
  double frame_ms = total / static_cast<double>(s.iterations()) * 1e3;
  s.counters["frame_ms"] = frame_ms;
  s.counters["budget_ratio"] = frame_ms / (1000.0 / 30);
}

void BattleFrame_Baseline(benchmark::State& s) { Frames(s, false); }
void BattleFrame_Subject(benchmark::State& s) { Frames(s, true); }

}  // namespace

// UseManualTime makes the library use the times given to SetIterationTime, and MinTime asks for at
// least two seconds of them, which steadies the mean.
BENCHMARK(BattleFrame_Baseline)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BattleFrame_Subject)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_MAIN();
