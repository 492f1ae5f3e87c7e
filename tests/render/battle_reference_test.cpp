// The sample battle's templates drawn: card faces with artwork and frame in the card face shader,
// a ribbon the card's stencil cuts at its edge, slot order, burning, the outline, and an avatar
// lit above the cards.
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/dev_sprites.h"
#include "assets/ui_dynamic.h"
#include "battle/avatar.h"
#include "battle/card.h"
#include "battle/card_sorting.h"
#include "engine/graphics/shader.h"
#include "engine/scene/scene_data.h"
#include "engine/ui/ui_text.h"
#include "render/render_fixture.h"

namespace render_test {
namespace {

const std::string kSample = std::string(KELMORA_TEST_SOURCE_DIR) + "/samples/game";

class SampleBattleTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    app::InstallDevSpriteResolver(kSample);
    cam = WorldCamera(2);  // 4 units tall
    cam->backgroundColor = {0.12f, 0.1f, 0.16f, 1};
  }
  void TearDown() override {
    engine::SceneData::SetAssetResolver(nullptr);
    RenderTest::TearDown();
  }
  engine::GameObject* Template(const std::string& name, engine::Transform* parent = nullptr) {
    std::ifstream in(kSample + "/content/Battle/Prefab/" + name);
    EXPECT_TRUE(in) << name;
    return engine::SceneData::Instantiate(*world, nlohmann::json::parse(in), parent);
  }
  // A slot with its order, and a card in it, set up as the sample's script does.
  Kelmora::CardController* CardAt(engine::Vector3 pos, int order, const char* art) {
    auto* slot = world->CreateGameObject("Slot");
    slot->transform()->set_position(pos);
    slot->AddComponent<Kelmora::CardAnchor>()->SortingOrder = order;
    auto* card = Template("BattleCard.json", slot->transform());
    auto* face = card->transform()->Find("Face")->gameObject();
    auto* c = face->GetComponent<Kelmora::Card>();
    c->BaseCardFaceMat = face_mat;
    c->BaseSpriteMat = sprite_mat;
    c->Seed = 1000 + order;  // the burn's pattern, the same every run
    auto ribbon = std::make_shared<Kelmora::CustomSpriteParam>();
    ribbon->Sprite = face->transform()->Find("Ribbon")->gameObject()->GetComponent<engine::SpriteRenderer>();
    ribbon->Scale = {10, 10};
    c->SpriteObjects.push_back(ribbon);
    for (const char* path : {"Name", "Number", "Number/Attack", "Number/Health"}) {
      auto entry = std::make_shared<Kelmora::TextParam>();
      entry->TextObject = face->transform()->Find(path)->gameObject()->GetComponent<engine::Text>();
      c->TextObjects.push_back(entry);
    }
    card->SetActive(true);
    auto* ctl = face->GetComponent<Kelmora::CardController>();
    ctl->SetCardImage(Art(art));
    ctl->SetDisplayOrder(order, true);
    return ctl;
  }
  std::shared_ptr<engine::Sprite> Art(const char* name) {
    if (!arts) {
      arts = Template("CardArt.json")->GetComponent<Kelmora::UIDynamic>();
      arts->Generate();
    }
    return arts->Get(name);
  }
  // Steps the world (templates start, sorting reads the slots) and draws.
  void Frame(int w = 160, int h = 160) {
    world->Step(*clock, 1.0 / 30);
    Draw(w, h);
  }
  int Count(int x0, int y0, int x1, int y1, bool (*f)(Pixel)) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += f(At(x, y));
    return n;
  }
  static bool Background(Pixel p) {
    return std::abs(p.r - 31) <= 2 && std::abs(p.g - 26) <= 2 && std::abs(p.b - 41) <= 2;
  }
  static bool Dark(Pixel p) { return p.r + p.g + p.b < 110; }
  static bool RibbonRed(Pixel p) { return p.r > 120 && p.g < 60 && p.b < 70; }

  engine::Camera* cam = nullptr;
  Kelmora::UIDynamic* arts = nullptr;
  std::shared_ptr<engine::Material> face_mat =
      std::make_shared<engine::Material>(engine::Shader::Find("Custom/CardFace"));
  std::shared_ptr<engine::Material> sprite_mat =
      std::make_shared<engine::Material>(engine::Shader::Find("Sprites/Default"));
};

TEST_F(SampleBattleTest, CardsInSlotOrderClipTheirRibbonsToTheirFaces) {
  // 40 pixels a unit: the cards are 80 x 112 pixels. The second slot's card overlaps the first.
  auto* first = CardAt({-0.7f, 0, 0}, 10, "art_frost");
  auto* second = CardAt({0.7f, -0.25f, 0}, 20, "art_ember");
  Frame();
  auto* face = first->cardEntity.get();
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->Renderer()->sortingOrder, 11);  // the slot's order + 1
  EXPECT_EQ(second->cardEntity->Renderer()->sortingOrder, 21);
  EXPECT_EQ(face->FaceMaterial()->shader()->name(), "Custom/CardFace");
  EXPECT_NE(face->FaceMaterial()->GetTexture("_CardFrame"), nullptr);  // from the template
  // The first card's ribbon runs past its top-right corner (the card's top is row 24): cut there,
  // shown inside.
  EXPECT_EQ(Count(72, 16, 82, 20, Background), 10 * 4);
  EXPECT_GT(Count(62, 26, 92, 54, RibbonRed), 40);
  // Where the second card covers the first, its artwork shows: the ember sky is warm, not blue.
  Pixel over = At(88, 60);
  EXPECT_GT(over.r, over.b);
  ExpectMatchesReference("battle_cards", 3, 0.01);
}

TEST_F(SampleBattleTest, ABurningCardHalfGoneWithGlowingEdges) {
  auto* card = CardAt({0, 0, 0}, 10, "art_grove");
  card->SetHighLighted(true);
  Frame();
  const int whole = Count(40, 24, 120, 136, Dark);
  card->SetBurning(0.5f);
  EXPECT_FLOAT_EQ(card->cardEntity->BurningAmount, 0.5f);  // the smooth-step of 0.5
  Frame();
  const int burnt = Count(40, 24, 120, 136, Dark);  // the shadow and the background show
  EXPECT_GT(burnt - whole, 80 * 112 / 6);           // a good part is gone
  EXPECT_LT(burnt - whole, 80 * 112 * 5 / 6);
  EXPECT_GT(Count(40, 24, 120, 136, [](Pixel p) { return p.r > 220 && p.g > 120 && p.b < 110; }), 20);
  ExpectMatchesReference("battle_burning_card", 3, 0.01);
  card->SetBurning(1);
  Frame();
  EXPECT_EQ(Count(64, 50, 112, 100, Dark), 48 * 50);  // the face is gone (its badges stay)
}

// The sample's burn: the face burns by `Burning`, its badges and texts fade by what is left of it.
TEST_F(SampleBattleTest, ABurningCardFadesItsBadgesAndTextsInStep) {
  auto* card = CardAt({0, 0, 0}, 10, "art_grove");
  auto* face = card->cardEntity.get();
  auto* cost = face->transform()
                   ->Find("frameTamplate(Clone)/Quality")
                   ->gameObject()
                   ->GetComponent<engine::SpriteRenderer>();
  auto* number = face->transform()->Find("Number")->gameObject()->GetComponent<engine::Text>();
  number->text = "3";
  auto burn = [&](float amount) {
    card->SetBurning(amount);
    card->SetBurnOpacity(1 - face->BurningAmount);
    Frame();
  };
  // The cost badge (centred on pixel 50, 34, 24 pixels across) with its dark digit.
  auto badge_lit = [](Pixel p) { return p.b > 150 && p.r < 120; };  // the gem's blue
  Frame();
  Frame();
  Frame();  // the first draw's text step waits 0.05 s, then sets the text's alpha once
  const int lit = Count(40, 24, 62, 46, badge_lit);
  EXPECT_GT(lit, 100);
  burn(0.25f);  // a burn amount of 0.15625
  EXPECT_FLOAT_EQ(cost->color.a, 1 - 0.15625f);
  EXPECT_FLOAT_EQ(number->color.a, 1 - 0.15625f);
  burn(1);
  EXPECT_FLOAT_EQ(cost->color.a, 0);
  EXPECT_FLOAT_EQ(number->color.a, 0);
  // Gone with the face: only the shadow and the background are left where the badge was.
  EXPECT_EQ(Count(40, 24, 62, 46, Dark), 22 * 22);
}

// The texts on a card: its name on the banner and its numbers on the badges, drawn in a world-space
// canvas each, at the card's text order, clipped by the card's stencil.
TEST_F(SampleBattleTest, CardTextsDrawOnTheirCardClippedAndLayeredWithIt) {
  auto* first = CardAt({-0.7f, 0, 0}, 10, "art_frost");
  auto* second = CardAt({0.7f, -0.25f, 0}, 20, "art_ember");
  auto text = [](Kelmora::CardController* card, const char* path) {
    return card->cardEntity->transform()->Find(path)->gameObject()->GetComponent<engine::Text>();
  };
  // The first card's name runs past its right edge, under the second card and off the face.
  text(first, "Name")->text = "Frost Peak Warden of the North";
  text(first, "Number")->text = "3";
  text(second, "Name")->text = "Ember";
  text(second, "Number/Health")->text = "7";
  Frame(160, 160);
  Frame(160, 160);  // the first draw's text step waits a moment
  for (auto* card : {first, second})
    for (const char* path : {"Name", "Number"}) {
      auto* canvas = text(card, path)->GetComponent<engine::Canvas>();
      ASSERT_NE(canvas, nullptr);
      EXPECT_TRUE(canvas->overrideSorting);
      EXPECT_EQ(canvas->sortingOrder, card == first ? 13 : 23) << path;  // the slot's order + 3
      EXPECT_EQ(text(card, path)->fontMaterial()->GetFloat("_Stencil"), card == first ? 10 : 20);
    }
  auto cream = [](Pixel p) { return p.r > 200 && p.g > 180 && p.b > 130; };
  // The first card's banner (rows 95-105) shows its name, cut at the card's left edge (column 13)
  // by the stencil and hidden by the second card from column 70 on.
  EXPECT_GT(Count(20, 95, 66, 106, cream), 20);
  EXPECT_EQ(Count(0, 90, 12, 110, cream), 0);
  EXPECT_EQ(Count(72, 95, 90, 104, cream), 0);
  EXPECT_GT(Count(92, 104, 124, 116, cream), 20);  // the second card's own name
  // The numbers: dark digits over the badges' white icons.
  auto dark_digit = [](Pixel p) { return p.r < 90 && p.g < 60 && p.b < 40; };
  EXPECT_GT(Count(14, 28, 28, 40, dark_digit), 3);      // the first card's cost
  EXPECT_GT(Count(130, 128, 146, 140, dark_digit), 3);  // the second card's health
  ExpectMatchesReference("battle_card_texts", 3, 0.01);
}

TEST_F(SampleBattleTest, ACardsHologramShowsItsCubeMap) {
  auto* card = CardAt({0, 0, 0}, 10, "art_frost");
  Frame();
  const Pixel plain = At(80, 90);
  Kelmora::Card& face = *card->cardEntity;
  face.EnableHolo = true;
  face.HoloCube = Solid(24, 4, {1, 0.85f, 0.2f, 1});  // a strip of six warm faces
  face.HoloAlpha = 1;
  face.HoloPower = 1;
  face.Redraw();
  Frame();
  Pixel holo = At(80, 90);
  EXPECT_GT(holo.r + holo.g, plain.r + plain.g + 100);
  face.HoloCube = Solid(24, 4, {0, 0, 0, 1});  // a black sky adds nothing
  face.Redraw();
  Frame();
  EXPECT_NEAR(At(80, 90).r, plain.r, 3);
  EXPECT_NEAR(At(80, 90).g, plain.g, 3);
}

TEST_F(SampleBattleTest, AHighlightedAvatarDrawsAboveTheCards) {
  CardAt({0.4f, 0, 0}, 10, "art_tide");
  auto* avatar = Template("Avatar.json");
  avatar->transform()->set_position({-0.9f, -0.3f, 0});
  auto* anim = avatar->GetComponent<Kelmora::AnimationController>();
  ASSERT_NE(anim, nullptr);
  Frame();
  ASSERT_NE(anim->AvatarController.get(), nullptr);
  // The knight's sword lies over the card's left part: under the card before the highlight.
  auto blade = [](Pixel p) { return p.g > 200 && p.b > 200; };
  EXPECT_FALSE(blade(At(68, 66)));
  anim->AvatarController->HighLight(true);
  Frame();
  EXPECT_TRUE(blade(At(68, 66)));
  ExpectMatchesReference("battle_avatar_highlight", 3, 0.01);
}

}  // namespace
}  // namespace render_test
