/*
 * Checks the box each character of a text gets, and the link lookups that rest on those boxes.
 * Tests make a text of a given size in a fresh world, then read its quads, look for a link at a
 * quad's centre, or have a hyperlink text build its link boxes. The layout hook is installed
 * before each test and removed after it.
 */
#include <gtest/gtest.h>

#include "engine/core/world.h"
#include "engine/ui/text_geometry.h"
#include "engine/ui/ui.h"
#include "render/text_layout.h"
#include "ui/hyperlink_text.h"

namespace {

class CharacterLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override { render::InstallCharacterLayout(); }
  // The hook is global, so leaving it set would leak this layout into tests outside the fixture.
  void TearDown() override { engine::SetCharacterLayout(nullptr); }
  template <typename T = engine::Text>
  T* Make(const std::string& text, engine::Vector2 size) {
    auto* go = world.CreateGameObject("text");
    go->AddComponent<engine::RectTransform>()->set_sizeDelta(size);
    auto* t = go->AddComponent<T>();
    t->fontSize = 20;
    t->text = text;
    return t;
  }
  static engine::Vector2 Centre(const engine::CharQuad& q) {
    return {(q.v[0].x + q.v[2].x) / 2, (q.v[0].y + q.v[2].y) / 2};
  }
  engine::World world;
};

TEST_F(CharacterLayoutTest, EveryUnitGetsAQuadInOrderAndTagsTakeNoRoom) {
  auto* t = Make("ab<color=red>c</color>d", {400, 40});
  auto quads = engine::LayoutCharacters(*t, t->text);
  // 2 units for "ab", 11 for the opening tag, 1 for "c", 8 for the closing tag and 1 for "d": "c"
  // is at 13 and "d" at 22.
  ASSERT_EQ(quads.size(), 23u);
  float ax = quads[0].v[0].x, bx = quads[1].v[0].x, cx = quads[13].v[0].x, dx = quads[22].v[0].x;
  EXPECT_LT(ax, bx);
  EXPECT_LT(bx, cx);
  EXPECT_LT(cx, dx);
  // A tag's characters are empty quads at the pen: right where "b" ends.
  EXPECT_FLOAT_EQ(quads[2].v[0].x, quads[1].v[2].x);
  EXPECT_FLOAT_EQ(quads[2].v[2].x, quads[2].v[0].x);
  // A character beyond the basic plane owns two units.
  auto* wide = Make(
      "a\xF0\x9F\x98\x80"
      "b",
      {400, 40});
  // 1 + 2 + 1 units. The literal is split because the hex escape would otherwise take the "b" as
  // another digit.
  EXPECT_EQ(engine::LayoutCharacters(*wide, wide->text).size(), 4u);
}

TEST_F(CharacterLayoutTest, KeywordLinksAreFoundUnderTheirOwnCharacters) {
  auto* t = Make("see <link=\"k7\">fire</link> now", {400, 40});
  auto quads = engine::LayoutCharacters(*t, t->text);
  ASSERT_GT(quads.size(), 18u);
  std::string id;
  // "see " takes units 0 to 3 and the tag 4 to 14, so "f" is unit 15.
  EXPECT_EQ(engine::FindLinkAt(*t, Centre(quads[15]), &id), 0);  // "f"
  EXPECT_EQ(id, "k7");
  EXPECT_EQ(engine::FindLinkAt(*t, Centre(quads[1])), -1);  // "e" of "see"
}

TEST_F(CharacterLayoutTest, AWrappedHyperlinkGetsOneBoxPerLine) {
  auto* h = Make<Kelmora::HyperlinkText>("x <a href=long>aaaa bbbb cccc dddd</a>", {70, 200});
  h->PopulateLinkBoxes();
  ASSERT_EQ(h->m_HrefInfos.size(), 1u);
  EXPECT_GE(h->m_HrefInfos[0].boxes.size(), 2u);
  // A truncated text leaves a link beyond the kept lines without a box.
  auto* cut = Make<Kelmora::HyperlinkText>("aaaa bbbb cccc dddd <a href=gone>z</a>", {70, 24});
  cut->PopulateLinkBoxes();
  ASSERT_EQ(cut->m_HrefInfos.size(), 1u);
  EXPECT_TRUE(cut->m_HrefInfos[0].boxes.empty());
}

}  // namespace
