/*
 * Tests the smaller parts around a card: the energy hourglass, the periodical flash on the face
 * and three animators driven by world time. Each test builds its own objects, steps the manual
 * clock and compares the state with values worked out from the slot order or the elapsed time. The
 * flash also needs a Redraw after each step, since the test reads its alpha from the face
 * material.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "battle/card.h"
#include "battle/card_animators.h"
#include "battle/card_sorting.h"
#include "battle_fixture.h"
#include "engine/anim/animation.h"
#include "engine/ui/ui_text.h"

namespace {

using namespace Kelmora;

using CardParts = battletest::BattleWorld;

TEST_F(CardParts, EnergyHourglassLayersAboveTheCardAndStencilsItsCount) {
  auto* slot = Make("slot");
  slot->AddComponent<CardAnchor>()->SortingOrder = 10;
  auto* root = Make("root", slot);
  root->AddComponent<CardSortingOrder>();
  // The extra holder puts the energy object two levels below root, so the slot's order of 10 has
  // to be found further up the hierarchy.
  auto* energy_go = Make("energy", Make("holder", root));
  auto* bottom = Sprite("HourglassBottom", energy_go);
  auto* glass = Sprite("Hourglass", energy_go);
  auto* count_go = Make("EnergyCount", energy_go);
  auto* count = count_go->AddComponent<engine::Text>();
  auto* anim = count_go->AddComponent<engine::Animation>();
  anim->AddClip("energyCountScale", 0.3f);
  auto* energy = energy_go->AddComponent<CardEnergy>();
  energy->EnergyCount = count;
  // Layering happens during this step: from base 10 the bottom glass gets 13, and the upper glass
  // and the count's canvas get 14.
  Frames(1);
  EXPECT_EQ(energy->SortingOrder, 10);
  EXPECT_EQ(bottom->sortingOrder, 13);
  EXPECT_EQ(glass->sortingOrder, 14);
  EXPECT_EQ(glass->sortingLayerName, "UI");
  EXPECT_EQ(count->GetComponent<engine::Canvas>()->sortingOrder, 14);
  energy->SetStencil(7, 2);
  // No material was assigned to the text here, so SetStencil has to leave one in place before the
  // values can be read.
  ASSERT_NE(count->material, nullptr);
  EXPECT_EQ(count->material->GetInt("_Stencil"), 7);
  EXPECT_EQ(count->material->GetInt("_StencilComp"), 3);
  energy->SetEnergyCount("5");
  EXPECT_EQ(count->text, "5");
  energy->PlayEnergyCount();
  EXPECT_TRUE(anim->IsPlaying("energyCountScale"));
}

TEST_F(CardParts, PeriodicalFlashFadesInHoldsAndFadesOut) {
  auto* go = Make("card");
  go->SetActive(false);
  go->AddComponent<engine::SpriteRenderer>();
  auto* card = go->AddComponent<Card>();
  card->BaseCardFaceMat = std::make_shared<engine::Material>("Sprites/Default");
  card->BaseSpriteMat = std::make_shared<engine::Material>("Sprites/Default");
  card->EnablePeriodicalFx = true;
  // Length of each fade in seconds, 0.2 up and 0.2 down.
  card->PeriodicalFxFadeDelay = 0.2f;
  go->SetActive(true);
  Frames(1);
  std::vector<float> alphas;
  // Forty steps of 0.1 s cover 4 s, more than one full cycle of about 2.4 s (1 off, 0.2 up, 1
  // held, 0.2 down).
  for (int i = 0; i < 40; ++i) {
    Frames(1, 0.1);
    card->Redraw();
    alphas.push_back(card->FaceMaterial()->GetFloat("_PeriodicalFxAlpha"));
  }
  // Off for about a second, up over 0.2 s, held about a second, down over 0.2 s.
  EXPECT_FLOAT_EQ(alphas[5], 0);
  // Exact comparison works only if the fade is clamped at its ends. An index above 8 means at
  // least ten steps, about 1 s, before full alpha; a gap of 8 or more to the next zero means at
  // least 0.8 s.
  auto peak = std::find(alphas.begin(), alphas.end(), 1.0f);
  ASSERT_NE(peak, alphas.end());
  EXPECT_GT(peak - alphas.begin(), 8);
  auto down = std::find(peak, alphas.end(), 0.0f);
  ASSERT_NE(down, alphas.end());
  EXPECT_GE(down - peak, 8);
  card->EnablePeriodicalFx = false;
  card->Redraw();
  EXPECT_FLOAT_EQ(card->FaceMaterial()->GetFloat("_PeriodicalFxAlpha"), 0);
}

TEST_F(CardParts, SmallAnimatorsFollowGameTime) {
  Frames(1);
  auto* grow = Make("grow")->AddComponent<SpriteGrowShrink>();
  grow->Speed = 1;
  auto* fade = Make("fade");
  auto* fade_sprite = fade->AddComponent<engine::SpriteRenderer>();
  fade->AddComponent<SpriteAlphaPingPong>()->Duration = 1;
  auto* spin = Make("spin")->AddComponent<RotateOverTime>();
  spin->RotationSpeed = 90;
  double t0 = world->time().time;
  Frames(5, 0.1);
  const float t = static_cast<float>(world->time().time);
  ASSERT_GT(t, t0);
  // Scale and fade depend on the world's current time rather than on the age of the component, so
  // the expected values use t itself.
  EXPECT_NEAR(grow->transform()->localScale().x, 0.1f + battle::PingPong(t, 0.1f), 1e-4);
  float u = battle::PingPong(t, 1);
  // The fade is smoothed: u = 0.25 gives 0.0625 * 2.5 = 0.15625 instead of 0.25.
  float v = u * u * (3 - 2 * u);
  EXPECT_NEAR(fade_sprite->material()->GetColor("_Color").a, v, 1e-4);
  // Rotation adds up per step: 90 degrees a second over five steps of 0.1 s is 45 degrees about y.
  EXPECT_NEAR(spin->transform()->localEulerAngles().y, 45, 0.05);
}

}  // namespace
