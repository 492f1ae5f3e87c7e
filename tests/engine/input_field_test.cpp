/*
 * Drives a text input field with simulated clicks, keys, typed text and input-method composition,
 * and compares the text it stores with the text its label shows. The fixture builds the field and
 * records its change, end-of-edit and select events in vectors the tests read. Input is fed first
 * and frames run afterwards, so the field has reacted before a test checks it. A click must focus
 * the field before typing reaches it.
 */
#include "engine/ui/input_field.h"

#include <gtest/gtest.h>

#include "engine/core/clipboard.h"
#include "ui/ui_fixture.h"

namespace {

using engine::Input;
using engine::InputField;
using engine::KeyCode;

class InputFieldTest : public uitest::UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    go = Element("field", {}, {120, 30});
    // The label is created before the InputField because the fixture never assigns textComponent:
    // the first test expects the field to have found this child by itself.
    auto* label = world.CreateGameObject("Text", go->transform());
    label->AddComponent<engine::RectTransform>();
    shown = label->AddComponent<engine::Text>();
    field = go->AddComponent<InputField>();
    field->onValueChanged.AddListener([this](const std::string& s) { changes.push_back(s); });
    field->onEndEdit.AddListener([this](const std::string& s) { ended.push_back(s); });
    field->onSelect.AddListener([this](const std::string& s) { selected.push_back(s); });
  }
  // The listeners write into this fixture, which goes before the world (and the field's last end of
  // edit) does.
  void TearDown() override {
    for (engine::TextEvent* e : {&field->onValueChanged, &field->onEndEdit, &field->onSelect})
      e->RemoveAllListeners();
    UiFixture::TearDown();
  }
  void Type(const std::string& utf8) {
    Input::FeedText(utf8);
    Frames();
  }
  // The held keys go down before k and stay down while its frames run, so k is seen with its
  // modifiers. The second run of frames processes the releases, so Shift or Control does not carry
  // over into the next call.
  void Key(KeyCode k, std::initializer_list<KeyCode> held = {}) {
    for (KeyCode h : held) Input::FeedKey(h, true);
    Input::PressKey(k);
    Frames();
    for (KeyCode h : held) Input::FeedKey(h, false);
    Frames();
  }
  engine::GameObject* go = nullptr;
  engine::Text* shown = nullptr;
  InputField* field = nullptr;
  std::vector<std::string> changes, ended, selected;
};

TEST_F(InputFieldTest, APressFocusesAndTypingEditsAtTheCaret) {
  EXPECT_EQ(field->textComponent.get(), shown);
  Type("ignored");  // not focused yet
  EXPECT_EQ(field->text, "");
  Click({100, 50});
  EXPECT_TRUE(field->isFocused());
  EXPECT_EQ(selected.size(), 1u);
  Type("hello");
  Type(" 世界");
  EXPECT_EQ(field->text, "hello 世界");
  EXPECT_EQ(shown->text, "hello 世界");
  // The caret counts characters, not UTF-8 bytes: 6 for "hello " plus 2 is 8, where bytes would
  // give 12.
  EXPECT_EQ(field->caretPosition(), 8);
  Key(KeyCode::LeftArrow);
  Key(KeyCode::LeftArrow);
  // Two steps left put the caret at 6, so Backspace takes the space before it and Delete then
  // takes the character after it.
  Key(KeyCode::Backspace);
  EXPECT_EQ(field->text, "hello世界");
  Key(KeyCode::Delete);
  EXPECT_EQ(field->text, "hello界");
  Key(KeyCode::Home);
  Type(">");
  Key(KeyCode::End);
  Type("<");
  EXPECT_EQ(field->text, ">hello界<");
  EXPECT_EQ(changes.back(), ">hello界<");
  EXPECT_TRUE(ended.empty());
  Key(KeyCode::Return);
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ended, (std::vector<std::string>{">hello界<"}));
}

TEST_F(InputFieldTest, ShiftSelectsAndTheClipboardCopiesCutsAndPastes) {
  Click({100, 50});
  Type("abcdef");
  Key(KeyCode::LeftArrow, {KeyCode::LeftShift});
  Key(KeyCode::LeftArrow, {KeyCode::LeftShift});
  EXPECT_EQ(field->SelectedText(), "ef");
  Key(KeyCode::C, {KeyCode::LeftControl});
  EXPECT_EQ(engine::Clipboard::Get(), "ef");
  // Home also drops the selection; otherwise the paste would replace "ef" instead of inserting at
  // the front.
  Key(KeyCode::Home);
  Key(KeyCode::V, {KeyCode::LeftControl});
  EXPECT_EQ(field->text, "efabcdef");
  Key(KeyCode::A, {KeyCode::LeftControl});
  EXPECT_EQ(field->SelectedText(), "efabcdef");
  Key(KeyCode::X, {KeyCode::LeftControl});
  EXPECT_EQ(field->text, "");
  EXPECT_EQ(engine::Clipboard::Get(), "efabcdef");
  Type("z");  // typing replaces a selection
  Key(KeyCode::A, {KeyCode::LeftControl});
  Type("q");
  EXPECT_EQ(field->text, "q");
}

TEST_F(InputFieldTest, CompositionShowsAtTheCaretUntilCommitted) {
  Click({100, 50});
  Type("ab");
  Key(KeyCode::LeftArrow);
  Input::FeedComposition("ni");
  Frames();
  EXPECT_EQ(field->text, "ab");
  EXPECT_EQ(shown->text, "anib");
  // The composition is cleared and the final text fed before the same run of frames, as a commit
  // does. The text lands at the caret, between a and b.
  Input::FeedComposition("");
  Input::FeedText("你");
  Frames();
  EXPECT_EQ(field->text, "a你b");
  EXPECT_EQ(shown->text, "a你b");
}

// One row of the filter table: a limit of 0 means no limit, and kept and shown differ where the
// type masks its text.
struct ContentCase {
  InputField::ContentType type;
  int limit;
  const char* typed;
  const char* kept;
  const char* shown;
};

class InputContentTest : public InputFieldTest, public ::testing::WithParamInterface<ContentCase> {};

TEST_P(InputContentTest, ContentTypesAndTheLimitFilterWhatIsTyped) {
  const ContentCase& c = GetParam();
  field->contentType = c.type;
  field->characterLimit = c.limit;
  Click({100, 50});
  Type(c.typed);
  EXPECT_EQ(field->text, c.kept);
  EXPECT_EQ(shown->text, c.shown);
}

using CT = InputField::ContentType;
// For IntegerNumber, "-12-3.4a" keeps the leading minus and loses the second minus, the point and
// the letter. For Pin, "12a345" loses the letter before the limit of 4 counts, so the 4 still fits
// and the 5 does not. The limit of 3 also counts characters, not bytes.
INSTANTIATE_TEST_SUITE_P(Types, InputContentTest,
                         ::testing::Values(ContentCase{CT::Standard, 0,
                                                       "a b\x01"
                                                       "c",
                                                       "a bc", "a bc"},
                                           ContentCase{CT::Standard, 3, "日本語です", "日本語", "日本語"},
                                           ContentCase{CT::IntegerNumber, 0, "-12-3.4a", "-1234", "-1234"},
                                           ContentCase{CT::DecimalNumber, 0, "1.2.3", "1.23", "1.23"},
                                           ContentCase{CT::Alphanumeric, 0, "a-b_9", "ab9", "ab9"},
                                           ContentCase{CT::Pin, 4, "12a345", "1234", "****"},
                                           ContentCase{CT::Password, 0, "pw", "pw", "**"},
                                           ContentCase{CT::EmailAddress, 0, "a b@c.d", "ab@c.d", "ab@c.d"}));

TEST_F(InputFieldTest, EscapeRestoresTheTextAndClickingElsewhereEndsTheEdit) {
  field->SetText("keep");
  Click({100, 50});
  Type("x");  // replaces the selected text
  EXPECT_EQ(field->text, "x");
  Key(KeyCode::Escape);
  EXPECT_EQ(field->text, "keep");
  EXPECT_EQ(ended.size(), 1u);
  Click({100, 50});
  // Focusing selected the whole text again, so End is needed to drop the selection and make "!"
  // append instead of replace.
  Key(KeyCode::End);
  Type("!");
  Click({5, 5});  // outside the field
  EXPECT_FALSE(field->isFocused());
  EXPECT_EQ(ended.back(), "keep!");
}

}  // namespace
