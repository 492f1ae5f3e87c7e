/*
 * Drives a card through its controller and checks what lands on renderers, face material, texts
 * and sprite entries; two further tests cover effect masks, pool marks, beams and sorting setters.
 * The fixture builds one face object holding renderer, Card and CardController, and switches it on
 * once both base materials are set. Most results are read straight after the call, while the beam,
 * the sorting setter and object destruction are checked after a frame.
 */
#include <gtest/gtest.h>

#include "battle/card.h"
#include "battle/card_sorting.h"
#include "battle/effects.h"
#include "battle_fixture.h"
#include "engine/ui/ui_text.h"
#include "media/audio_handler.h"

namespace {

using namespace Kelmora;

class ControllerTest : public battletest::BattleWorld {
 protected:
  void SetUp() override {
    BattleWorld::SetUp();
    face = Make("face");
    // The face stays inactive while it is assembled, because Card draws on first activation and
    // logs an error when a base material is missing.
    face->SetActive(false);
    face->AddComponent<engine::SpriteRenderer>();
    card = face->AddComponent<Card>();
    card->BaseCardFaceMat = std::make_shared<engine::Material>("Sprites/Default");
    card->BaseSpriteMat = std::make_shared<engine::Material>("Sprites/Default");
    ctl = face->AddComponent<CardController>();
    face->SetActive(true);
  }
  std::shared_ptr<engine::Sprite> NewSprite(int w) {
    return engine::Sprite::Create(std::make_shared<engine::Texture2D>(w, w), "s");
  }
  engine::GameObject* face;
  Card* card;
  CardController* ctl;
};

TEST_F(ControllerTest, SetSpriteGivesTheRendererItsSpriteAndTheEntryItsTexture) {
  auto entry = std::make_shared<CustomSpriteParam>();
  entry->Sprite = Sprite("art", face);
  // SetSprite matches the renderer against these entries: the listed one also has its Value set to
  // the sprite's texture, while the loose renderer has no entry to update.
  card->SpriteObjects.push_back(entry);
  auto* loose = Sprite("loose", face);
  auto s = NewSprite(4);
  ctl->SetSprite(entry->Sprite.get(), s);
  EXPECT_EQ(entry->Sprite->sprite, s);
  EXPECT_EQ(entry->Value, s->texture);
  ctl->SetSprite(loose, nullptr);  // absent sprite: nothing
  EXPECT_EQ(loose->sprite, nullptr);
  ctl->SetSprite(loose, s);
  EXPECT_EQ(loose->sprite, s);
}

TEST_F(ControllerTest, ImageAndCoverReachTheFaceMaterial) {
  // Set before the image, since SetCardImage carries the offset into the texture property it
  // writes; x is read back as 0.25.
  card->CardFaceArtworkOffset = {0.25f, 0.5f};
  card->CardFaceFrameColor = {1, 0, 0, 1};
  auto art = NewSprite(8), cover = NewSprite(16);
  ctl->SetCardImage(art);
  ctl->SetCardCover(cover);
  auto m = card->FaceMaterial();
  EXPECT_EQ(m->GetTexture("_CardPicture"), art->texture);
  auto* v = m->Find(engine::Shader::PropertyToID("_CardPicture"));
  ASSERT_NE(v, nullptr);
  EXPECT_FLOAT_EQ(v->tex.offset.x, 0.25f);
  EXPECT_EQ(m->GetTexture("_CardFrame"), cover->texture);
  EXPECT_FLOAT_EQ(m->GetColor("_CardFrameColor").g, 0);
  // A null image leaves the earlier artwork in place instead of clearing it.
  ctl->SetCardImage(nullptr);
  EXPECT_EQ(card->CardFaceArtwork, art->texture);
}

// The fade replaces alpha and leaves the other channels alone: the gem goes from (0.2, 0.4, 0.6,
// 1) to alpha 0.25 with blue still 0.6. The face keeps _CardOpacity at 1.
TEST_F(ControllerTest, BurnOpacityFadesTextsAndTemplatesButNotTheFace) {
  auto text = std::make_shared<TextParam>();
  text->TextObject = Make("label", face)->AddComponent<engine::Text>();
  card->TextObjects.push_back(text);
  auto* inst = Make("gemTamplate(Clone)", face);
  auto* gem = Sprite("gem", inst);
  gem->color = {0.2f, 0.4f, 0.6f, 1};
  auto* caption = Make("caption", inst)->AddComponent<engine::Text>();
  ctl->SetBurnOpacity(0.25f);
  EXPECT_FLOAT_EQ(text->TextObject->color.a, 0.25f);
  EXPECT_FLOAT_EQ(gem->color.a, 0.25f);
  EXPECT_FLOAT_EQ(gem->color.b, 0.6f);
  EXPECT_FLOAT_EQ(caption->color.a, 0.25f);
  EXPECT_FLOAT_EQ(card->FaceMaterial()->GetFloat("_CardOpacity"), 1);
}

TEST_F(ControllerTest, RemoveSpriteDestroysItsObjectAndEntry) {
  auto entry = std::make_shared<CustomSpriteParam>();
  entry->Sprite = Sprite("art", face);
  card->SpriteObjects.push_back(entry);
  // A handle, because the entry that held the renderer is gone after RemoveSprite and a raw
  // pointer could not tell whether the object still exists.
  engine::Handle<engine::GameObject> art(entry->Sprite->gameObject());
  card->RemoveSprite(5);  // out of range: nothing
  card->RemoveSprite(0);
  EXPECT_TRUE(card->SpriteObjects.empty());
  Frames(1);
  EXPECT_FALSE(art);
}

TEST_F(ControllerTest, MaskBorderAndPoolMarkReachTheirTargets) {
  auto* scroll = Make("scroll");
  auto* rect = scroll->AddComponent<engine::RectTransform>();
  // The border is half the size to either side of the origin: width 4 gives x from -2 to 2, height
  // 2 gives y from -1 to 1. The values are read from the renderer's property block, not from its
  // material.
  rect->set_sizeDelta({4, 2});
  auto* fx = Make("fx");
  auto* r = fx->AddComponent<engine::SpriteRenderer>();
  fx->AddComponent<EffectMask>()->SetMaskBorder(scroll);
  auto value = [&](const char* n) { return r->propertyBlock()->Find(engine::Shader::PropertyToID(n))->v.r; };
  EXPECT_FLOAT_EQ(value("_MinX"), -2);
  EXPECT_FLOAT_EQ(value("_MinY"), -1);
  EXPECT_FLOAT_EQ(value("_MaxX"), 2);
  EXPECT_FLOAT_EQ(value("_MaxY"), 1);

  auto* boom = Make("boom");
  boom->SetActive(false);
  // The handler sits on a child of the controller's object, so the mark has to travel down the
  // hierarchy, both when set and when cleared.
  auto* handler = Make("effect", boom)->AddComponent<AudioHandler>();
  auto* ec = boom->AddComponent<EffectController>();
  boom->SetActive(true);
  ec->MarkedAsInPool(true);
  EXPECT_TRUE(handler->MarkedAsInPool);
  ec->MarkedAsInPool(false);
  EXPECT_FALSE(handler->MarkedAsInPool);
}

TEST_F(ControllerTest, BeamSpansItsEndsAndSettersFollow) {
  auto* beam_go = Make("beam");
  beam_go->transform()->set_position({1, 1, 0});
  auto* line = Sprite("line", beam_go);
  auto* tail = Make("tail");
  // From (1, 1) to (4, 5) the offset is (3, 4), so the line is 5 long and centred on (2.5, 3).
  tail->transform()->set_position({4, 5, 0});
  auto* beam = beam_go->AddComponent<Beam>();
  beam->BeamEntity = line;
  beam->Tail = tail;
  auto* setter = Make("setter")->AddComponent<SortingOrderSetter>();
  auto* target = Sprite("target", nullptr);
  setter->Renderer = target;
  setter->Order = 77;
  // Both the beam and the setter apply their fields during a step, so nothing is checked before
  // it.
  Frames(1);
  EXPECT_FLOAT_EQ(line->size.x, 5);
  EXPECT_NEAR(line->transform()->position().x, 2.5f, 1e-5);
  EXPECT_NEAR(line->transform()->position().y, 3, 1e-5);
  EXPECT_EQ(target->sortingOrder, 77);
}

}  // namespace
