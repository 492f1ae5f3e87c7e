/*
 * Exercises text and layout components: a typewriter, clickable links, keyword links, a
 * width-capped bubble, a pulsing scale and input field adapters. The tests build elements, run
 * frames or click at screen points, and then read the component's state, the log or the script
 * events. The fixture's grid layout gives each character a fixed cell, 10 px wide and 20 px tall
 * in these tests, so click points can be worked out by hand. A link built in code has its boxes
 * laid out before it is clicked.
 */
#include "ui/text_helpers.h"

#include <gtest/gtest.h>

#include "engine/scene/scene_data.h"
#include "engine/ui/input_field.h"
#include "support/script_events.h"
#include "ui/grid_text_layout.h"
#include "ui/hyperlink_text.h"
#include "ui/ui_fixture.h"

namespace {

using Kelmora::HyperlinkText;

class TextHelpersTest : public uitest::UiFixture {
 protected:
  testsupport::ScriptEvents events;
  // Stays in force for the whole of each test, because the click positions depend on its cells.
  uitest::ScopedGridLayout grid;
};

TEST_F(TextHelpersTest, TheTypewriterRevealsOneUnitPerFrameThenMarksTheTextFull) {
  auto* go = Element("dialogue", {}, {100, 40});
  auto* text = go->AddComponent<engine::Text>();
  auto* tw = go->AddComponent<Kelmora::TextScroller>();
  ASSERT_EQ(tw->tm.get(), text);
  tw->SetScrollText("abc");
  EXPECT_EQ(text->text, "");
  std::vector<std::string> shown;
  // IsFullText is still false on the frame that shows the last character; it turns true one frame
  // later.
  for (int i = 0; i < 3; ++i) {
    Frames();
    shown.push_back(text->text);
    EXPECT_FALSE(tw->IsFullText);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"a", "ab", "abc"}));
  Frames();
  EXPECT_TRUE(tw->IsFullText);

  // A new text restarts from its first character; IsFullText stays until the scripts clear it.
  tw->SetScrollText("xyz");
  EXPECT_TRUE(tw->IsFullText);
  tw->IsFullText = false;
  Frames();
  EXPECT_EQ(text->text, "x");
  tw->ForceFullText();
  EXPECT_TRUE(tw->IsFullText);
  EXPECT_EQ(text->text, "xyz");
  // ForceFullText also ends the reveal, so further frames leave the text alone.
  Frames(3);
  EXPECT_EQ(text->text, "xyz");
}

TEST_F(TextHelpersTest, ACharacterBeyondTheBasicPlaneTakesTwoFramesAndShowsWhole) {
  auto* go = Element("dialogue", {}, {100, 40});
  auto* text = go->AddComponent<engine::Text>();
  auto* tw = go->AddComponent<Kelmora::TextScroller>();
  // The second character is four bytes in UTF-8 but a surrogate pair, two units, in UTF-16. The
  // reveal counts such units, so three frames reach the "a", half of the pair, and then the whole
  // pair.
  tw->SetScrollText("a\xF0\x9F\x98\x80");  // a, U+1F600
  Frames();
  EXPECT_EQ(text->text, "a");
  Frames();
  EXPECT_EQ(text->text, "a");  // half of the pair: nothing new shows yet
  Frames();
  EXPECT_EQ(text->text, "a\xF0\x9F\x98\x80");
}

TEST_F(TextHelpersTest, HyperlinkMarkupBecomesBlueTextWithVertexIndices) {
  auto* go = Element("link", {}, {200, 40});
  auto* h = go->AddComponent<HyperlinkText>();
  h->text = "a<a href=x>bc</a>d";
  EXPECT_EQ(h->m_OutputText(), "a<color=blue>bc</color>d");
  ASSERT_EQ(h->m_HrefInfos.size(), 1u);
  EXPECT_EQ(h->m_HrefInfos[0].name, "x");
  // Indices count in the output text, colour markup included, at four vertices a character.
  // "a<color=blue>" is 13 characters, so the link starts at 13 x 4 = 52. Its last letter, "c", is
  // character 14 counted from zero, whose last vertex is 14 x 4 + 3 = 59.
  EXPECT_EQ(h->m_HrefInfos[0].startIndex, 52);
  EXPECT_EQ(h->m_HrefInfos[0].endIndex, 59);
  // This returns the source text with its link tag, not the coloured output.
  EXPECT_EQ(h->GetHyperlinkInfo(), "a<a href=x>bc</a>d");

  h->text = "plain text";
  EXPECT_EQ(h->m_OutputText(), "plain text");
  EXPECT_TRUE(h->m_HrefInfos.empty());

  h->text = "<a href=one>1</a> and <a href=two>22</a>";
  EXPECT_EQ(h->m_OutputText(), "<color=blue>1</color> and <color=blue>22</color>");
  ASSERT_EQ(h->m_HrefInfos.size(), 2u);
  EXPECT_EQ(h->m_HrefInfos[1].name, "two");
  // 38 characters come before "22": 21 for the first link with its colour tags, 5 for " and " and
  // 12 for the second opening tag.
  EXPECT_EQ(h->m_HrefInfos[1].startIndex, 4 * 38);
}

TEST_F(TextHelpersTest, AWrappedLinkGetsTwoBoxesAndAClickOnEitherRaisesItsName) {
  // 6 cells a line: "abcd" then "<color=blue>" then "efghij" shown: e,f on line 1, g..j on line 2.
  auto* go = Element("link", {}, {60, 60});
  auto* h = go->AddComponent<HyperlinkText>();
  h->text = "abcd<a href=far>efghij</a>";
  std::vector<std::string> clicked;
  h->onHrefClick().AddListener([&](const std::string& s) { clicked.push_back(s); });
  // Gives the link one box for each line it touches, here "ef" and "ghij". It comes before the
  // clicks, which are matched against these boxes.
  h->PopulateLinkBoxes();
  ASSERT_EQ(h->m_HrefInfos.size(), 1u);
  ASSERT_EQ(h->m_HrefInfos[0].boxes.size(), 2u);
  // The rectangle is 60 x 60 around the centre of the 200 x 100 screen: its top-left is (70, 80).
  Click({70 + 45, 80 - 10});  // "e" on the first line
  Click({70 + 15, 80 - 30});  // "h" on the second
  Click({70 + 5, 80 - 10});   // "a": plain text
  EXPECT_EQ(clicked, (std::vector<std::string>{"far", "far"}));
  // The element logs each link click itself, beside the listener added by the test.
  EXPECT_EQ(events.log->Count("超链接信息：far"), 2);
}

// A template wires the click: a method taking the link's name on a component, a method taking
// nothing on every component of an object that has it, and a script event; a listener naming a
// method nobody has is reported and the others still run.
TEST_F(TextHelpersTest, ATemplateWiresTheLinkClickToMethodsAndAScriptEvent) {
  // Targets and methods pair up by position: SetText goes to a single component, while
  // NoSuchMethod and ForceFullText go to the Line object as a whole. Name and Line have no area,
  // so they leave the link uncovered for the clicks.
  auto tmpl = nlohmann::json::parse(R"({
    "name": "Page",
    "components": [ { "type": "engine.RectTransform", "fields": { "sizeDelta": { "x": 60, "y": 60 } } } ],
    "children": [
      { "name": "Link",
        "components": [
          { "type": "engine.RectTransform", "fields": { "sizeDelta": { "x": 60, "y": 60 } } },
          { "type": "Kelmora.HyperlinkText",
            "fields": { "text": "abcd<a href=far>efghij</a>",
                        "onHrefClickTargets": [ { "ref": "Page/Name", "component": "Kelmora.InputFieldCS" },
                                                { "ref": "Page/Line" }, { "ref": "Page/Line" } ],
                        "onHrefClickMethods": [ "SetText", "NoSuchMethod", "ForceFullText" ],
                        "onHrefClickEvents": [ "SAMPLE_LINK_CLICKED" ] } } ] },
      { "name": "Name",
        "components": [
          { "type": "engine.RectTransform", "fields": { "sizeDelta": { "x": 0, "y": 0 } } },
          { "type": "engine.InputField" },
          { "type": "Kelmora.InputFieldCS",
            "fields": { "inputField": { "ref": "Page/Name", "component": "engine.InputField" } } } ] },
      { "name": "Line",
        "components": [ { "type": "engine.RectTransform", "fields": { "sizeDelta": { "x": 0, "y": 0 } } },
                        { "type": "engine.Text" },
                        { "type": "Kelmora.TextScroller" } ] }
    ] })");
  engine::GameObject* page = engine::SceneData::Instantiate(world, tmpl, canvas->transform());
  auto* field = page->transform()->Find("Name")->gameObject()->GetComponent<engine::InputField>();
  auto* line = page->transform()->Find("Line")->gameObject()->GetComponent<Kelmora::TextScroller>();
  auto* link = page->transform()->Find("Link")->gameObject();
  // Nine characters need ten frames to be marked full, so after one frame the line is still
  // unfinished when the clicks begin.
  line->SetScrollText("slow text");
  Frames();
  ASSERT_FALSE(line->IsFullText);

  Click({70 + 5, 80 - 10});  // "a": plain text raises nothing
  EXPECT_EQ(field->text, "");
  EXPECT_EQ(events.Count("SAMPLE_LINK_CLICKED"), 0);

  Click({70 + 15, 80 - 30});  // "h", the link's second line
  // SetText receives the link's name as its argument, whereas ForceFullText below takes none.
  EXPECT_EQ(field->text, "far");
  EXPECT_TRUE(line->IsFullText);
  ASSERT_EQ(events.Count("SAMPLE_LINK_CLICKED"), 1);
  auto* call = events.Last("SAMPLE_LINK_CLICKED");
  ASSERT_EQ(call->size(), 4u);  // name, sender, link, the text's object
  EXPECT_EQ((*call)[2].AsString(), "far");
  EXPECT_EQ((*call)[3].AsObject(), link);
  EXPECT_EQ(events.log->Count("超链接信息：far"), 1);  // the element's own listener still runs
  // The message numbers listeners from one, so the second pair is listener 2. The third pair has
  // run despite it, as IsFullText shows above.
  EXPECT_EQ(events.log->Count("HyperlinkText 'Link' onHrefClick: listener 2: 'Line' has no method "
                              "'NoSuchMethod' taking the value or nothing"),
            1);
}

TEST_F(TextHelpersTest, ALinkCutOffByTheRectangleGetsNoBoxAndCannotBeClicked) {
  // There is room for one line of six cells, so "gh" and the link's "x" wrap below the rectangle.
  auto* go = Element("link", {}, {60, 20});
  auto* h = go->AddComponent<HyperlinkText>();
  h->text = "abcdefgh<a href=gone>x</a>";  // the second line does not fit
  std::vector<std::string> clicked;
  h->onHrefClick().AddListener([&](const std::string& s) { clicked.push_back(s); });
  h->PopulateLinkBoxes();
  ASSERT_EQ(h->m_HrefInfos.size(), 1u);
  EXPECT_TRUE(h->m_HrefInfos[0].boxes.empty());
  // This is the centre of the element, on its visible line. With no box to match, the click raises
  // nothing.
  Click({100, 50});
  EXPECT_TRUE(clicked.empty());
}

TEST_F(TextHelpersTest, ReleasingOnAKeywordLinkSendsItsIdAndPlainTextLogsMinusOne) {
  auto* go = Element("para", {}, {100, 20});
  go->GetComponent<engine::Image>()->raycastTarget = true;
  auto* text = go->AddComponent<engine::Text>();
  text->text = "see <link=\"k7\">fire</link> now";
  go->AddComponent<Kelmora::TextLinker>();
  // Top-left of the rectangle: (50, 60). "see " is cells 0-3; "fire" cells 4-7 (the tag's own
  // characters take no room).
  Click({50 + 15, 50});
  // x 65 falls in cell 1, inside "see", so only the index -1 is logged and no event is sent.
  EXPECT_EQ(events.log->Count("LINK INDEX -1"), 1);
  EXPECT_EQ(events.Count("SHOW_KEYWORD_EXPLAIN"), 0);
  // x 105 falls in cell 5, the "i" of "fire", so the id from the tag is logged and sent.
  Click({50 + 55, 50});
  EXPECT_EQ(events.log->Count("LINK ID k7"), 1);
  ASSERT_EQ(events.Count("SHOW_KEYWORD_EXPLAIN"), 1);
  auto* call = events.Last("SHOW_KEYWORD_EXPLAIN");
  ASSERT_EQ(call->size(), 4u);  // name, sender, id, object
  EXPECT_EQ((*call)[2].AsString(), "k7");
  EXPECT_EQ((*call)[3].AsObject(), go);
}

TEST_F(TextHelpersTest, TheBubbleIsCappedOnlyWhenItsTextWouldReachTheWidth) {
  float preferred = 0;
  // The measurer is set for the whole class and reads preferred by reference, so each pass below
  // can change the width it reports.
  engine::Text::SetMeasurer([&](const engine::Text&, float) { return engine::Vector2{preferred, 20}; });
  struct Case {
    float text;
    bool capped;
  };
  // The paddings add 40 px, and the cap applies from 400 px up: 380 + 40 = 420 is capped and 300 +
  // 40 = 340 is not. 360 + 40 = 400 shows that just reaching the width is enough.
  for (Case c : {Case{380, true}, Case{300, false}, Case{360, true}}) {
    preferred = c.text;
    auto* bubble = Element("bubble", {}, {10, 10});
    auto* group = bubble->AddComponent<engine::VerticalLayoutGroup>();
    group->paddingLeft = group->paddingRight = 20;
    auto* fitter = bubble->AddComponent<engine::ContentSizeFitter>();
    fitter->horizontalFit = engine::FitMode::PreferredSize;
    auto* element = bubble->AddComponent<engine::LayoutElement>();
    auto* line = world.CreateGameObject("line", bubble->transform());
    line->AddComponent<engine::RectTransform>();
    line->AddComponent<engine::Text>();
    auto* lc = bubble->AddComponent<Kelmora::LayoutControl>();
    lc->TextWidth = 400;
    lc->RfreshBubbleHorizonLayout();
    // When capped, the fitter uses the minimum size, which is held at 400. Otherwise the preferred
    // size stays in use and minWidth remains -1.
    EXPECT_EQ(fitter->horizontalFit, c.capped ? engine::FitMode::MinSize : engine::FitMode::PreferredSize)
        << c.text;
    EXPECT_FLOAT_EQ(element->minWidth, c.capped ? 400 : -1) << c.text;
  }
  // The measurer has to be removed before the test returns, because it refers to the local
  // variable preferred and would otherwise outlive it.
  engine::Text::SetMeasurer(nullptr);
}

TEST_F(TextHelpersTest, TheBreathingScaleSwingsBetweenBaseAndBasePlusAmplitude) {
  auto* go = Element("icon", {}, {10, 10});
  go->transform()->set_localScale({2, 2, 2});
  go->AddComponent<Kelmora::LittleScaler>();
  // Both start outside the expected range, so the first frame replaces them.
  float lo = 10, hi = 0;
  // 256 frames of 1/32 s make 8 s, within which both ends of the swing have to appear.
  for (int i = 0; i < 8 * 32; ++i) {
    Frames();
    float s = go->transform()->localScale().x;
    lo = std::min(lo, s);
    hi = std::max(hi, s);
  }
  EXPECT_NEAR(lo, 2.0f, 1e-3);
  // The amplitude of 0.05 is added to the base scale; multiplied by the base of 2, it would peak
  // at 2.1.
  EXPECT_NEAR(hi, 2.05f, 1e-3);
}

TEST_F(TextHelpersTest, SmallLayoutHelpersDoWhatTheirNamesSay) {
  auto* row = Element("row", {}, {10, 10});
  auto* element = row->AddComponent<engine::LayoutElement>();
  auto* image = Element("image", {}, {30, 45}, row);
  auto* fitter = row->AddComponent<Kelmora::LayoutElementSizeFitter>();
  fitter->Child = engine::Handle<engine::Image>(image->GetComponent<engine::Image>());
  Frames();
  // The minimum height comes from the Child image, 45 px tall, not from the row's own 10 px.
  EXPECT_FLOAT_EQ(element->minHeight, 45);

  auto* box = Element("box", {}, {10, 10});
  auto* expand = box->AddComponent<Kelmora::ContentSizeExpand>();
  // The test adds no fitter to the box itself; adding ContentSizeExpand brings one along.
  auto* cs = box->GetComponent<engine::ContentSizeFitter>();
  ASSERT_NE(cs, nullptr);
  expand->SetHorizontalFit();
  EXPECT_EQ(cs->horizontalFit, engine::FitMode::PreferredSize);
  expand->ResetHorizontalFit();
  EXPECT_EQ(cs->horizontalFit, engine::FitMode::Unconstrained);
  // This type is registered without the "Kelmora." prefix that other component names carry, and
  // lookups depend on that.
  EXPECT_NE(engine::TypeRegistry::Instance().Find("ContentSizeExpand"), nullptr);

  auto* keep = world.CreateGameObject("Keep");
  keep->AddComponent<Kelmora::KeepAlive>();
  // No frame runs before this check, so the flag has to be set as soon as the component is added.
  EXPECT_TRUE(keep->dont_destroy_on_load());
}

}  // namespace

namespace {

TEST_F(TextHelpersTest, InputAdaptersReportSelectionOnlyForRichFieldsAndEndOfEditingForBoth) {
  struct Case {
    bool rich;
    int selected_events;
  };
  for (Case c : {Case{true, 1}, Case{false, 0}}) {
    auto* go = Element(c.rich ? "rich" : "plain", {}, {120, 30});
    engine::InputField* field =
        c.rich ? go->AddComponent<engine::RichTextInputField>() : go->AddComponent<engine::InputField>();
    auto* ctrl_go = world.CreateGameObject("ctrl");
    auto* ctrl = ctrl_go->AddComponent<Kelmora::InPutFieldController>();
    ctrl->inputField = engine::Handle<engine::GameObject>(go);
    auto* cs = ctrl_go->AddComponent<Kelmora::InputFieldCS>();
    cs->inputField = engine::Handle<engine::InputField>(field);
    Frames();  // Start attaches the handlers
    // Events pile up over both passes, so each pass compares against its own starting counts.
    int before_sel = events.Count("INPUTFIELD_SELECTED"), before_end = events.Count("INPUTFIELD_ENDEDIT");
    // The element sits at the screen's centre. Clicking there comes first, because the field needs
    // the focus before it can take the text and the Return key.
    Click({100, 50});
    engine::Input::FeedText("hi");
    Frames();
    EXPECT_EQ(cs->GetText(), "hi");
    engine::Input::PressKey(engine::KeyCode::Return);
    Frames();
    EXPECT_EQ(events.Count("INPUTFIELD_SELECTED") - before_sel, c.selected_events);
    EXPECT_EQ(events.Count("INPUTFIELD_ENDEDIT") - before_end, 1);
    // The event carries the input field's object, not the object that holds the adapters.
    EXPECT_EQ((*events.Last("INPUTFIELD_ENDEDIT"))[2].AsObject(), go);
    // The log also spans both passes, so the second pass may find two such lines.
    EXPECT_GE(events.log->Count("测试输出 输入结果为hi"), 1);
    cs->SetText("set");
    EXPECT_EQ(field->text, "set");
    cs->ClearText();
    EXPECT_EQ(cs->GetText(), "");
    // Both objects are removed before the next pass puts its own field in the same place.
    world.Destroy(go);
    world.Destroy(ctrl_go);
    Frames();
  }
}

}  // namespace
