/*
 * Checks that destroying cards frees the materials made for them. A JSON template is instantiated
 * a thousand times under an inactive parent, and each copy is given base materials, a text entry
 * and a sprite entry before the parent is switched on. After a few frames the test keeps weak
 * pointers to four materials per card, destroys the slots and expects those pointers to have
 * expired. The base materials must end up with the test as their sole owner.
 */
#include <gtest/gtest.h>

#include "battle/card.h"
#include "battle/card_sorting.h"
#include "battle_fixture.h"
#include "engine/assets/assets.h"

namespace {

// A card as the templates build it: slot, root, face with a text entry, a custom sprite and a
// decoration instance.
nlohmann::json CardTemplate() {
  // In nlohmann::json a brace list becomes an object when every element is a pair starting with a
  // string, and an array otherwise. A list with a single component therefore needs its extra
  // braces; without them it would turn into an object.
  nlohmann::json face = {
      {"name", "face"},
      {"components",
       {{{"type", "engine.SpriteRenderer"}},
        {{"type", "Kelmora.Card"}},
        {{"type", "Kelmora.CardController"}}}},
      {"children",
       {{{"name", "Name"}, {"components", {{{"type", "engine.Text"}}}}},
        {{"name", "art"}, {"components", {{{"type", "engine.SpriteRenderer"}}}}},
        {{"name", "frameTamplate(Clone)"},
         {"components", {{{"type", "Kelmora.CardTemplate"}}}},
         {"children",
          {{{"name", "Quality"}, {"components", {{{"type", "engine.SpriteRenderer"}}}}},
           {{"name", "Border"}, {"components", {{{"type", "engine.SpriteRenderer"}}}}}}}}}}};
  return {
      {"name", "slot"},
      {"components", {{{"type", "Kelmora.CardAnchor"}, {"fields", {{"SortingOrder", 20}}}}}},
      {"children",
       {{{"name", "root"}, {"components", {{{"type", "Kelmora.CardSortingOrder"}}}}, {"children", {face}}}}}};
}

using CardLifetime = battletest::BattleWorld;

TEST_F(CardLifetime, AThousandCardsLeaveNoMaterialBehind) {
  auto tmpl = std::make_shared<engine::Template>();
  tmpl->data = CardTemplate();
  auto face_base = std::make_shared<engine::Material>("Sprites/Default");
  auto sprite_base = std::make_shared<engine::Material>("Sprites/Default");
  // Weak, so that the test's own record does not keep a material alive.
  std::vector<std::weak_ptr<engine::Material>> made;
  std::vector<engine::GameObject*> cards;
  auto* field = Make("battlefield");
  field->SetActive(false);  // the cards draw once configured
  for (int i = 0; i < 1000; ++i) {
    auto* slot = tmpl->Instantiate(*world, field->transform());
    ASSERT_NE(slot, nullptr);
    auto* face = slot->transform()->Find("root/face")->gameObject();
    auto* card = face->GetComponent<Kelmora::Card>();
    card->BaseCardFaceMat = face_base;
    card->BaseSpriteMat = sprite_base;
    auto text = std::make_shared<Kelmora::TextParam>();
    text->TextObject = face->transform()->Find("Name")->gameObject()->GetComponent<engine::Text>();
    card->TextObjects.push_back(text);
    auto sprite = std::make_shared<Kelmora::CustomSpriteParam>();
    sprite->Sprite = face->transform()->Find("art")->gameObject()->GetComponent<engine::SpriteRenderer>();
    card->SpriteObjects.push_back(sprite);
    auto* controller = face->GetComponent<Kelmora::CardController>();
    // Spreads the cards over display orders 0 to 49, twenty cards to an order, and gray is set as
    // well, so both settings are in use before the first draw.
    controller->SetDisplayOrder(i % 50, true);
    controller->SetGray(true);
    cards.push_back(slot);
  }
  field->SetActive(true);
  // Four steps of 1/30 s come to about 0.13 s, past the 0.05 s wait of the text step, so the label
  // has its own material by the time it is collected.
  Frames(4);
  EXPECT_FALSE(log->Contains("Velmira : no materials."));
  for (auto* slot : cards) {
    auto* face = slot->transform()->Find("root/face")->gameObject();
    made.push_back(face->GetComponent<engine::SpriteRenderer>()->sharedMaterial());
    made.push_back(face->transform()->Find("Name")->gameObject()->GetComponent<engine::Text>()->material);
    made.push_back(
        face->transform()->Find("art")->gameObject()->GetComponent<engine::SpriteRenderer>()->material());
    made.push_back(face->transform()
                       ->Find("frameTamplate(Clone)/Quality")
                       ->gameObject()
                       ->GetComponent<engine::SpriteRenderer>()
                       ->material());
  }
  // Guards the final count: a null material would give an already expired pointer and look like a
  // successful release.
  for (auto& m : made) ASSERT_FALSE(m.expired());
  for (auto* slot : cards) world->Destroy(slot);
  // Destruction is given one step to finish before the survivors are counted.
  Frames(1);
  size_t alive = 0;
  for (auto& m : made) alive += m.expired() ? 0 : 1;
  EXPECT_EQ(alive, 0u);
  // One owner is the local variable here; a higher count would mean that something still holds the
  // base a card was given.
  EXPECT_EQ(face_base.use_count(), 1);
  EXPECT_EQ(sprite_base.use_count(), 1);
}

}  // namespace
