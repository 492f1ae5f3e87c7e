/*
 * Checks rich-text parsing, text layout and the layout cache through their results alone. The
 * layout tests first measure a text in a roomy box and then derive the tighter box from that width
 * or height, so few expectations depend on the exact glyph sizes of the font. Box builds the
 * settings they share. The cache tests watch the returned address, the entry count and the counter
 * of layouts made.
 */
#include <gtest/gtest.h>

#include "render/rich_text.h"
#include "render/text_layout.h"

namespace {

using render::ParseRichText;
using render::StyledRun;
using render::TextStyle;

TEST(RichText, TagsSplitTheTextIntoStyledRuns) {
  TextStyle base;
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {
      {"plain", {"plain"}},
      {"a<color=red>b</color>c", {"a", "b", "c"}},
      {"<b>x<i>y</i></b>", {"x", "y"}},
      {"<size=30>big</size> small", {"big", " small"}},
      {"<color=nosuch>x</color>", {"<color=nosuch>x</color>"}},  // unknown colour: shown as text
      {"a</b>b", {"a</b>b"}},                                    // closing nothing: text
      {"1 < 2 <", {"1 < 2 <"}},
      {"<size=0>x", {"<size=0>x"}},
      {"<color=#ff000080>half</color>", {"half"}},
  };
  // Only the texts of the runs are compared here; styles are checked on the longer string further
  // down. A tag that is accepted vanishes from the pieces, and one that is refused stays in them
  // as plain characters.
  for (const auto& c : cases) {
    auto runs = ParseRichText(c.text, base, true);
    std::vector<std::string> got;
    for (auto& r : runs) got.push_back(r.text);
    EXPECT_EQ(got, c.pieces) << c.text;
  }
  auto runs = ParseRichText("a<color=#00ff00><b>b</b></color><size=30><i>c</i></size>", base, true);
  // An assertion that ends the test, because the lines below index runs 1 and 2.
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[1].style.color, (engine::Color{0, 1, 0, 1}));
  EXPECT_TRUE(runs[1].style.bold);
  EXPECT_EQ(runs[2].style.size, 30);
  EXPECT_TRUE(runs[2].style.italic);
  // The bold tag was closed before this run began, so it must not carry over.
  EXPECT_FALSE(runs[2].style.bold);
  EXPECT_EQ(ParseRichText("<b>x</b>", base, false)[0].text, "<b>x</b>");  // rich text off
  engine::Color c;
  EXPECT_TRUE(render::ParseColor("#f00", &c));
  EXPECT_EQ(c, (engine::Color{1, 0, 0, 1}));
  // Five digits match no accepted length, and the next value has the right length but "g" is not a
  // hex digit.
  EXPECT_FALSE(render::ParseColor("#12345", &c));
  EXPECT_FALSE(render::ParseColor("#gg0000", &c));
}

render::TextSettings Box(float w, float h, int size = 20) {
  render::TextSettings s;
  s.font_size = size;
  s.rect = {0, 0, w, h};
  return s;
}

TEST(TextLayout, WrapsAtSpacesAndBetweenChineseCharacters) {
  auto one = render::LayoutText("hello world", Box(1000, 100));
  EXPECT_EQ(one.lines, 1);
  // At 0.8 of the full width the text can't stay on one line. Broken at the space, the wider word
  // is roughly half the full width, hence the 0.6 limit; filling the line with part of "world"
  // would exceed it.
  auto latin = render::LayoutText("hello world", Box(one.width * 0.8f, 100));
  EXPECT_EQ(latin.lines, 2);  // broken at the space, not inside a word
  EXPECT_LT(latin.width, one.width * 0.6f);
  auto cjk = render::LayoutText("勇者的金币袋今日免费领取", Box(100, 200));
  EXPECT_GE(cjk.lines, 2);  // no spaces, still wrapped
  EXPECT_LE(cjk.width, 100.5f);
  // Closing punctuation never starts a line: "四" moves down with the "，" after it.
  float four = render::LayoutText("一二三四", Box(1000, 100)).width;
  // The box holds four characters but not the comma. If only the comma moved down, the first line
  // would keep the full width of four; with three characters on each line the width is about 3/4
  // of it, under the 0.8 limit.
  auto punct = render::LayoutText("一二三四，五", Box(four + 1, 200));
  EXPECT_EQ(punct.lines, 2);
  EXPECT_LT(punct.width, four * 0.8f);
  // The empty line between the two breaks counts too: "a", "", "b".
  auto newline = render::LayoutText("a\n\nb", Box(100, 200));
  EXPECT_EQ(newline.lines, 3);
}

TEST(TextLayout, TruncationBestFitAndAlignment) {
  auto all = render::LayoutText("a\nb\nc\nd", Box(100, 1000));
  EXPECT_EQ(all.lines, 4);
  // Half the height of four lines can't hold them all, yet at least one line has to remain.
  auto cut = render::LayoutText("a\nb\nc\nd", Box(100, all.height / 2));
  EXPECT_LT(cut.lines, 4);
  EXPECT_GE(cut.lines, 1);
  auto s = Box(200, 30, 20);
  s.best_fit = true;
  s.best_min = 8;
  s.best_max = 60;
  auto fit = render::LayoutText("Fits", s);
  // Growing past the set size of 20 shows that best fit searches upwards as well, up to the height
  // of the box.
  EXPECT_GT(fit.font_size, 20);
  EXPECT_LE(fit.height, 30.5f);
  s.rect.width = 10;
  s.wrap = false;
  EXPECT_EQ(render::LayoutText("Far too wide", s).font_size, 8);  // nothing fits: the minimum
  auto left = render::LayoutText("x", Box(200, 40));
  auto centre_settings = Box(200, 40);
  centre_settings.alignment = engine::TextAnchor::MiddleCenter;
  auto centre = render::LayoutText("x", centre_settings);
  ASSERT_EQ(left.glyphs.size(), 1u);
  ASSERT_EQ(centre.glyphs.size(), 1u);
  // Centring moves the glyph by half the free width: if "x" were 10 wide, by (200 - 10) / 2 = 95.
  // One pixel of tolerance allows for rounding.
  EXPECT_NEAR(centre.glyphs[0].quad.p[0].x - left.glyphs[0].quad.p[0].x, (200 - left.width) / 2, 1.0f);
}

TEST(TextLayout, CacheRelaysOutOnlyOnChangeAndUnknownFontsAreErrors) {
  render::TextLayoutCache cache;
  auto s = Box(100, 40);
  // The address is kept to show that a second identical request returns the same stored mesh.
  const auto* a = &cache.Get(1, "hi", s);
  EXPECT_EQ(&cache.Get(1, "hi", s), a);
  // Same key with another text: the entry must be laid out anew, giving one glyph for each of the
  // five letters.
  EXPECT_EQ(cache.Get(1, "hello", s).glyphs.size(), 5u);
  cache.Sweep();
  cache.Sweep();  // not asked for since: dropped
  EXPECT_EQ(cache.size(), 0u);
  auto bad = s;
  bad.font = "/no/such/font.ttf";
  EXPECT_THROW(render::LayoutText("x", bad), std::runtime_error);
}

// A new colour recolours the kept layout where that gives what a new layout would (no colour tags),
// and lays out again where tags could merge or split runs; either way the glyphs are a new layout's.
TEST(TextLayout, ANewColourRecoloursTheKeptLayoutOnlyWithoutColourTags) {
  struct Case {
    const char* text;
    bool reshapes;
  } cases[] = {{"plain words", false},
               {"<b>bold</b> and <size=20>big</size>", false},
               {"a <color=#ff0000>red</color> word", true},
               {"<color=#ffffff>same as the base</color> then not", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    render::TextLayoutCache cache;
    auto s = Box(300, 60);
    // White equals the tag colour of the last case, so its two runs look alike at first and differ
    // only after the change below.
    s.color = {1, 1, 1, 1};
    cache.Get(1, c.text, s);
    s.color = {0.2f, 0.6f, 1, 0.5f};
    uint64_t before = render::TextLayoutsMade();
    const render::TextMesh& got = cache.Get(1, c.text, s);
    // Compared before the reference layout is made, so that layout can't affect the difference.
    EXPECT_EQ(render::TextLayoutsMade() - before, c.reshapes ? 1u : 0u);
    render::TextMesh want = render::LayoutText(c.text, s);
    ASSERT_EQ(got.glyphs.size(), want.glyphs.size());
    for (size_t i = 0; i < want.glyphs.size(); ++i) {
      const auto &g = got.glyphs[i].color, &w = want.glyphs[i].color;
      EXPECT_TRUE(g.r == w.r && g.g == w.g && g.b == w.b && g.a == w.a) << "glyph " << i;
      EXPECT_EQ(got.glyphs[i].quad.p[0].x, want.glyphs[i].quad.p[0].x);
    }
  }
}

}  // namespace
