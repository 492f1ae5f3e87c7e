/*
 * Checks how a card is layered, shaded and drawn. CardTree builds the full hierarchy from slot to
 * face, where sorting orders derive from the slot's anchor and the controller's settings reach the
 * template instance under the face. CardFace holds a bare card with its renderer and reads back
 * what a drawing pass writes to the materials. Both fixtures leave the card inactive, so a test
 * can set fields before the first activation draws. Layering takes a frame, whereas burning, gray
 * and display order can be read right after the call.
 */
#include <gtest/gtest.h>

#include "battle/card.h"
#include "battle/card_sorting.h"
#include "battle_fixture.h"
#include "engine/ui/ui_text.h"

namespace {

using Kelmora::Card;
using Kelmora::CardController;
using Kelmora::CardSortingOrder;

// slot (CardAnchor 10) / root (CardSortingOrder) / face (renderer, Card, CardController) with parts.
class CardTree : public battletest::BattleWorld {
 protected:
  void SetUp() override {
    BattleWorld::SetUp();
    slot = Make("slot");
    slot->AddComponent<Kelmora::CardAnchor>()->SortingOrder = 10;
    root = Make("root", slot);
    // Inactive until a test activates it, so that the sorting fields and base materials below are
    // in place before any component starts.
    root->SetActive(false);
    face_object = Make("face", root);
    face = face_object->AddComponent<engine::SpriteRenderer>();
    card = face_object->AddComponent<Card>();
    card->BaseCardFaceMat = std::make_shared<engine::Material>("Sprites/Default");
    card->BaseSpriteMat = std::make_shared<engine::Material>("Sprites/Default");
    controller = face_object->AddComponent<CardController>();
    shadow = Sprite("Shadow", face_object);
    effect_glow = Sprite("EffectGlow", face_object);
    lock_glow = Sprite("LockGlow", face_object);
    name = Make("Name", face_object)->AddComponent<engine::Text>();
    decoration = Make("decoration", root);
    // Shares its name with the sprite inside the instance below; both copies are expected on the
    // same layer unless the face has a part of that name itself.
    template_quality = Sprite("Quality", decoration);
    instance = Make("frameTamplate(Clone)", face_object);
    instance_quality = Sprite("Quality", instance);
    instance_last = Sprite("Border", instance);
    pivot = Make("pivot", root);
    sorting = root->AddComponent<CardSortingOrder>();
    sorting->CardEntity = face;
    sorting->Tamplate = decoration;
    sorting->Pivot = pivot;
  }
  engine::GameObject *slot, *root, *face_object, *decoration, *instance, *pivot;
  engine::SpriteRenderer *face, *shadow, *effect_glow, *lock_glow, *template_quality, *instance_quality,
      *instance_last;
  engine::Text* name;
  Card* card;
  CardController* controller;
  CardSortingOrder* sorting;
};

TEST_F(CardTree, FirstFrameLayersEveryPartFromTheSlotOrderAndCallsBackOnce) {
  root->SetActive(true);
  auto done = std::make_shared<battletest::CountingCallback>();
  // Must come before the first frame: that frame does the layering and then reports back, once,
  // even though two frames run.
  controller->Sort(done);
  Frames(2);
  EXPECT_EQ(sorting->SortingOrder, 10);
  struct Case {
    engine::SpriteRenderer* r;
    int order;
  };
  // With the slot at 10, the shadow stays at 10, the face is one above, the Quality copies three
  // above and the glows five above.
  for (auto [r, order] : {Case{face, 11}, Case{shadow, 10}, Case{effect_glow, 15}, Case{lock_glow, 15},
                          Case{template_quality, 13}, Case{instance_quality, 13}}) {
    EXPECT_EQ(r->sortingOrder, order) << r->gameObject()->name();
    EXPECT_EQ(r->sortingLayerName, "UI") << r->gameObject()->name();
  }
  // The test adds no canvas to the label; layering provides one, with overrideSorting on so that
  // its order of 13 counts on its own.
  auto* text_canvas = name->GetComponent<engine::Canvas>();
  ASSERT_NE(text_canvas, nullptr);
  EXPECT_TRUE(text_canvas->overrideSorting);
  EXPECT_EQ(text_canvas->sortingOrder, 13);
  EXPECT_EQ(text_canvas->sortingLayerName, "UI");
  EXPECT_EQ(done->calls, 1);
}

TEST_F(CardTree, SortAfterTheFirstFrameNeverCallsBack) {
  root->SetActive(true);
  Frames(1);
  auto late = std::make_shared<battletest::CountingCallback>();
  // The callback belongs to the first layering, which has already happened, so this one is not
  // called in the following frames.
  controller->Sort(late);
  Frames(3);
  EXPECT_EQ(late->calls, 0);
}

TEST_F(CardTree, APartOnTheFaceShadowsTheTemplateCopies) {
  // A direct child of the face takes precedence over parts of the same name in the decoration and
  // the instance. Those two are then left at order 0 instead of being moved to 13.
  auto* own_quality = Sprite("Quality", face_object);
  root->SetActive(true);
  Frames(1);
  EXPECT_EQ(own_quality->sortingOrder, 13);
  EXPECT_EQ(template_quality->sortingOrder, 0);
  EXPECT_EQ(instance_quality->sortingOrder, 0);
}

TEST_F(CardTree, ResortReadsTheAnchorAgainAndANewStampIsLayeredNextFrame) {
  root->SetActive(true);
  Frames(1);
  // Changing the anchor is followed by Resort, which makes the sorter read it again: 40 puts the
  // face at 41 and the lock glow at 45.
  slot->GetComponent<Kelmora::CardAnchor>()->SortingOrder = 40;
  controller->Resort();
  Frames(1);
  EXPECT_EQ(face->sortingOrder, 41);
  EXPECT_EQ(lock_glow->sortingOrder, 45);
  // No Resort is needed for a new child of the pivot. The next frame puts it four above the slot,
  // 40 + 4 = 44, and PivotChild then matches the one child present.
  auto* stamp = Sprite("stamp", pivot);
  Frames(1);
  EXPECT_EQ(stamp->sortingOrder, 44);
  EXPECT_EQ(sorting->PivotChild, 1);
}

TEST_F(CardTree, SetGraySparesTheLastChildOfEachInstance) {
  // Added last on purpose: the spared part is chosen by sibling position, not by name, so Border
  // turns gray here because Gem now follows it.
  auto* third = Sprite("Gem", instance);  // now Quality, Border, Gem
  root->SetActive(true);
  controller->SetGray(true);
  EXPECT_EQ(instance_quality->material()->GetInt("_ShowGrayScale"), 1);
  EXPECT_EQ(instance_last->material()->GetInt("_ShowGrayScale"), 1);
  EXPECT_EQ(third->material()->GetInt("_ShowGrayScale"), 0);
  controller->SetGray(false);
  // The fallback of 7 shows that 0 was really written; a missing property would return 7.
  EXPECT_EQ(instance_quality->material()->GetInt("_ShowGrayScale", 7), 0);
}

TEST_F(CardTree, BurningIsSmoothStepped) {
  root->SetActive(true);
  struct Case {
    float in, out;
  };
  // Input is clamped to 0..1 and then smoothed as x * x * (3 - 2x): 0.25 gives 0.0625 * 2.5 =
  // 0.15625, -1 gives 0 and 2 gives 1.
  for (auto [in, out] : {Case{0.5f, 0.5f}, Case{0.25f, 0.15625f}, Case{-1, 0}, Case{2, 1}, Case{1, 1}}) {
    controller->SetBurning(in);
    EXPECT_FLOAT_EQ(card->BurningAmount, out) << in;
  }
  controller->SetBurning(0.5f);
  // BurningAmount changes at once, but the material is checked after a frame so that a drawing
  // pass can copy it over.
  Frames(1);
  EXPECT_FLOAT_EQ(card->FaceMaterial()->GetFloat("_BurningAmount"), 0.5f);
}

TEST_F(CardTree, DisplayOrderMovesDepthOnlyWhenAskedAndStencilsTheInstances) {
  root->SetActive(true);
  // -1 stands for no display order set yet.
  EXPECT_EQ(controller->GetDisplayOrder(), -1);
  // The starting depth of 9 shows that z is replaced, not offset, while x has to survive the move.
  face_object->transform()->set_localPosition({4, 5, 9});
  struct Case {
    int order;
    bool move;
    float z;
  };
  // The cases build on one another: order 20 sets z to 1, order 0 sets it to 3, and 35 without
  // moving leaves that 3. The stencil follows the order in all three, on the face and on the
  // instance's last part too, which SetGray would spare.
  for (auto [order, move, z] : {Case{20, true, 1}, Case{0, true, 3}, Case{35, false, 3}}) {
    controller->SetDisplayOrder(order, move);
    auto p = face_object->transform()->localPosition();
    EXPECT_FLOAT_EQ(p.z, z) << order;
    EXPECT_FLOAT_EQ(p.x, 4);
    EXPECT_EQ(controller->GetDisplayOrder(), order);
    EXPECT_EQ(instance_last->material()->GetInt("_Stencil"), order);
    EXPECT_EQ(card->FaceMaterial()->GetInt("_Stencil"), order);
  }
}

// A card without controller, slot or sorter, so the results come from Card's own drawing. Tests
// change its fields first and then activate it or call Redraw.
class CardFace : public battletest::BattleWorld {
 protected:
  void SetUp() override {
    BattleWorld::SetUp();
    go = Make("card");
    go->SetActive(false);
    renderer = go->AddComponent<engine::SpriteRenderer>();
    card = go->AddComponent<Card>();
    card->BaseCardFaceMat = std::make_shared<engine::Material>("Sprites/Default");
    card->BaseSpriteMat = std::make_shared<engine::Material>("Sprites/Default");
  }
  engine::GameObject* go;
  engine::SpriteRenderer* renderer;
  Card* card;
};

TEST_F(CardFace, SeedOutsideTheRangeIsRedrawnBelow99999) {
  struct Case {
    int seed;
    bool kept;
  };
  // Seeds 1 to 99999 are kept. A replacement lies between 0 and 99998, so 99999 is valid when set
  // by hand but is not drawn.
  for (auto [seed, kept] : {Case{0, false}, Case{100000, false}, Case{99999, true}, Case{5, true}}) {
    // Repeated because the replacement is random; a single draw could fall inside the range by
    // luck.
    for (int i = 0; i < 20; ++i) {
      card->Seed = seed;
      card->Redraw();
      if (kept)
        EXPECT_EQ(card->Seed, seed);
      else
        EXPECT_TRUE(card->Seed >= 0 && card->Seed < 99999) << card->Seed;
    }
  }
}

TEST_F(CardFace, MissingBaseMaterialsLogAndDrawNothing) {
  // One missing base is enough to stop the draw: the face base is still set, yet the renderer gets
  // no material.
  card->BaseSpriteMat.reset();
  go->SetActive(true);
  EXPECT_TRUE(log->Contains("Velmira : no materials.", engine::LogLevel::Error));
  EXPECT_EQ(renderer->sharedMaterial(), nullptr);
}

TEST_F(CardFace, FirstActivationInstallsTheBaseAndDrawsOnce) {
  go->SetActive(true);
  ASSERT_NE(renderer->sharedMaterial(), nullptr);
  EXPECT_NE(renderer->sharedMaterial(), card->BaseCardFaceMat);  // a private copy
  EXPECT_EQ(card->FaceMaterial()->GetInt("_Seed"), card->Seed);
  // A marker: a drawing pass would replace a seed of 0, so finding it unchanged after switching
  // off and on shows that activation did not draw again.
  card->Seed = 0;
  go->SetActive(false);
  go->SetActive(true);
  EXPECT_EQ(card->Seed, 0);  // no second first draw
}

TEST_F(CardFace, SpriteSheetIndexCyclesThroughEveryFrame) {
  card->EnableSpriteSheet = true;
  card->SpriteSheetTex = std::make_shared<engine::Texture2D>(8, 8);
  // Four by two gives eight frames, numbered 0 to 7, after which the index starts again at 0.
  card->SpriteSheetSize = {4, 2};
  card->SpriteSheetSpeed = 1;  // 0.01 s between frames
  go->SetActive(true);
  std::vector<int> seen;
  // Twelve steps for ten readings leave room for passes that do not advance the sheet. Each step
  // of 1/30 s is longer than the 0.01 s gap, so no more than one index is taken per step.
  for (int i = 0; i < 12 && seen.size() < 10; ++i) {
    Frames(1);
    card->Redraw();
    // The index is written once a pass sees more than the gap since the last.
    if (card->FaceMaterial()->HasProperty("_SpriteSheetIndex") && card->_sheetTime == 0)
      seen.push_back(card->FaceMaterial()->GetInt("_SpriteSheetIndex"));
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 0, 1}));
}

TEST_F(CardFace, InvalidSheetSizeLogsAndThePassGoesOn) {
  card->EnableSpriteSheet = true;
  card->SpriteSheetTex = std::make_shared<engine::Texture2D>(8, 8);
  // A zero in either dimension leaves no frames to step through. The sheet step logs and writes no
  // index, but the burning amount still reaches the material.
  card->SpriteSheetSize = {0, 2};
  card->BurningAmount = 0.3f;
  go->SetActive(true);
  EXPECT_TRUE(log->Contains("Sprite speet size invalid.", engine::LogLevel::Error));
  EXPECT_FLOAT_EQ(card->FaceMaterial()->GetFloat("_BurningAmount"), 0.3f);
  EXPECT_FALSE(card->FaceMaterial()->HasProperty("_SpriteSheetIndex"));
}

TEST_F(CardFace, CustomSpritesScaleStencilAndFadeWithOpacity) {
  auto entry = std::make_shared<Kelmora::CustomSpriteParam>();
  entry->Sprite = Sprite("art", go);
  entry->Scale = {10, 10};
  entry->Color = {1, 0.5f, 0.25f, 0.8f};
  card->SpriteObjects.push_back(entry);
  auto text = std::make_shared<Kelmora::TextParam>();
  text->TextObject = Make("label", go)->AddComponent<engine::Text>();
  card->TextObjects.push_back(text);
  card->Stencil = 6;
  go->SetActive(true);
  // Entry scale is in tenths, so 10 becomes a local scale of 1; z stays at 1.
  auto s = entry->Sprite->transform()->localScale();
  EXPECT_FLOAT_EQ(s.x, 1);
  EXPECT_FLOAT_EQ(s.y, 1);
  EXPECT_FLOAT_EQ(s.z, 1);
  EXPECT_FLOAT_EQ(entry->Sprite->material()->GetFloat("_Stencil"), 6);
  EXPECT_EQ(entry->Sprite->material()->GetInt("_StencilComp"), 3);
  // Opacity multiplies the entry's own alpha, 0.8 * 0.5 = 0.4, and leaves its color alone. It goes
  // to the sprites, texts and face material without being stored, so CardOpacity remains 1.
  card->SetOpacity(0.5f);
  EXPECT_FLOAT_EQ(entry->Sprite->color.a, 0.4f);
  EXPECT_FLOAT_EQ(entry->Sprite->color.g, 0.5f);
  EXPECT_FLOAT_EQ(text->TextObject->color.a, 0.5f);
  EXPECT_FLOAT_EQ(card->FaceMaterial()->GetFloat("_CardOpacity"), 0.5f);
  EXPECT_FLOAT_EQ(card->CardOpacity, 1);
  // The text step ran after its 0.05 s wait: its own font material carries the stencil.
  Frames(3);
  ASSERT_NE(text->TextObject->material, nullptr);
  EXPECT_FLOAT_EQ(text->TextObject->material->GetFloat("_Stencil"), 6);
  EXPECT_EQ(card->font_material_count(), 1u);
}

TEST_F(CardFace, HighlightTurnsTheOutlineOnAndLaterPassesKeepIt) {
  // The material receives a tenth of this value, 0.5.
  card->OutlineWidth = 5;
  go->SetActive(true);
  EXPECT_EQ(card->FaceMaterial()->GetInt("_ShowOutline"), 0);
  card->SetHighLighted(true);
  EXPECT_EQ(card->FaceMaterial()->GetInt("_ShowOutline"), 1);
  EXPECT_FLOAT_EQ(card->FaceMaterial()->GetFloat("_OutlineWidth"), 0.5f);
  // A redraw must not reset the outline to its unlit state; it goes off when SetHighLighted(false)
  // is called.
  card->Redraw();
  EXPECT_EQ(card->FaceMaterial()->GetInt("_ShowOutline"), 1);
  card->SetHighLighted(false);
  EXPECT_EQ(card->FaceMaterial()->GetInt("_ShowOutline"), 0);
}

TEST_F(CardFace, GridScalesRowsByCountAndDigits) {
  auto* grid_go = Make("grid");
  auto* layout = grid_go->AddComponent<engine::GridLayoutGroup>();
  auto* grid = grid_go->AddComponent<Kelmora::CardGrid>();
  auto* child = Make("c", grid_go);
  struct Case {
    int digits, count;
    float scale, spacing;
  };
  // Three in a row shrink with the digits: 0.75 at 3, 0.55 at 4, 0.5 at 9. Two in a row use 0.75
  // or 0.7, and their spacing changes with the digits as well. Counts 1 and 4 fall back to scale 1
  // and spacing 2.31 whatever the digits.
  for (auto [digits, count, scale, spacing] :
       {Case{9, 3, 0.5f, -3.9f}, Case{3, 3, 0.75f, -3.9f}, Case{4, 3, 0.55f, -3.9f}, Case{6, 2, 0.7f, 19.98f},
        Case{1, 2, 0.75f, 18.1f}, Case{7, 1, 1, 2.31f}, Case{9, 4, 1, 2.31f}}) {
    // The same grid and child serve all cases, so Sort has to overwrite the previous scale and
    // spacing rather than build on them.
    grid->Sort(digits, count);
    EXPECT_FLOAT_EQ(child->transform()->localScale().x, scale) << digits << "," << count;
    EXPECT_FLOAT_EQ(layout->spacing.x, spacing);
    EXPECT_FLOAT_EQ(layout->spacing.y, 5);
  }
}

TEST_F(CardFace, AllyPositionsCountFromTwo) {
  auto* holder = Make("allies");
  auto* a = Make("a", holder);
  auto* b = Make("b", holder);
  auto* pos = holder->AddComponent<Kelmora::AllyPos>();
  // The child index is the position minus 2: 2 is the first child and 3 the second. Below 2 or
  // past the last child the result is null, so callers have to check it.
  EXPECT_EQ(pos->GetPos(2), a);
  EXPECT_EQ(pos->GetPos(3), b);
  EXPECT_EQ(pos->GetPos(1), nullptr);
  EXPECT_EQ(pos->GetPos(4), nullptr);
}

}  // namespace
