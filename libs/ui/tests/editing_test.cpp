// Text editing on a focused TextInput region: the editing operations, the
// word and line boundaries, caret placement from pointer positions, and the
// clipboard shortcuts against a fake clipboard.

#include "ui/runtime/editing.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gfx/clipboard.hpp"
#include "test_support/clipboard.hpp"
#include "text/utf8.hpp"

namespace {

using gfx::input::Key;
using ui::element::ChangeFn;
using ui::element::MsgBox;
using ui::runtime::Edited;
using ui::runtime::State;
using ui::runtime::hit::HitRegion;
using ui::runtime::hit::RegionKind;
namespace editing = ui::runtime::editing;

// The one id used for the region, the focus, the caret and anchor maps and the edited values, so
// that all of them meet on the same key.
constexpr std::uint64_t kId = 7;

// One focused TextInput region and the state of one dispatch call.
struct Input {
  State st;
  std::vector<HitRegion> regions;
  // Values changed during this dispatch, by region id. Later edits read them before the region's
  // own value.
  Edited edited;
  std::vector<MsgBox> out;

  // Builds a region at the origin, 6 rows high when multi-line and 2 otherwise, and focuses it. No
  // caret is stored, so a test that skips at() also covers the missing caret. The on_change
  // handler boxes the plain string, which is what messages() takes out again.
  explicit Input(std::string value, bool multiline = false, float w = 24) {
    HitRegion& r = regions.emplace_back();
    r.id = kId;
    r.kind = RegionKind::TextInput;
    r.value = std::move(value);
    r.multiline = multiline;
    r.rect = {0, 0, w, multiline ? 6.0f : 2.0f};
    r.content = {r.rect.w, r.rect.h};
    r.on_change = ChangeFn([](std::string s) { return MsgBox(std::move(s)); });
    st.focus = kId;
  }
  HitRegion& region() { return regions.front(); }
  // Sets the caret and, if given, the anchor, both counted in code points. Leaving out the anchor
  // does not clear one that is already set; a test that wants the selection gone has to clear
  // st.anchors itself.
  Input& at(std::uint64_t caret, std::optional<std::uint64_t> anchor = std::nullopt) {
    st.carets[kId] = caret;
    if (anchor) st.anchors[kId] = *anchor;
    return *this;
  }

  // The edited value wins over the region's, because the region keeps the text it was built with
  // while edits pile up in `edited`.
  std::string value() const {
    const auto it = edited.find(kId);
    return it != edited.end() ? it->second : regions.front().value;
  }
  // 999 stands for "no caret stored"; it lies beyond every caret the tests expect, so a missing
  // one fails the comparison.
  std::uint64_t caret() const { return st.carets.contains(kId) ? st.carets.at(kId) : 999; }
  std::optional<std::uint64_t> anchor() const {
    if (!st.anchors.contains(kId)) return std::nullopt;
    return st.anchors.at(kId);
  }
  // The values the on_change messages carried, in order.
  std::vector<std::string> messages() {
    // Empties `out` as it reads, so a second call returns only what was sent since the first.
    std::vector<std::string> v;
    for (auto& m : out) v.push_back(m.take<std::string>());
    out.clear();
    return v;
  }

  // The 0 passed here and in the helpers below is the top layer, so they reach the region only
  // while its layer is 0.
  bool key(Key k, bool shift = false) {
    return editing::edit_named_key(st, k, shift, regions, 0, edited, out);
  }
  // Goes through edit_key, which handles the Ctrl variants that move or delete by word; key()
  // covers the plain ones.
  bool word_key(Key k, bool shift = false) {
    return ui::runtime::edit_key(st, k, shift, regions, 0, edited, out);
  }
  bool type(char32_t c) { return editing::type_char(st, c, regions, 0, edited, out); }
  void paste(std::string_view s) { ui::runtime::insert_text(st, s, regions, 0, edited, out); }
  bool ctrl(char32_t c) { return editing::ctrl_shortcut(st, c, regions, 0, edited, out); }
};

// A fake clipboard installed for one test.
struct Clip {
  // Must stay above `scope`: members are initialised in declaration order and the Scope is built
  // from this pointer. Destruction runs in reverse, so the Scope ends first.
  std::shared_ptr<clipboard_test::FakeClipboard> fake = std::make_shared<clipboard_test::FakeClipboard>();
  gfx::clipboard::Scope scope{fake};
};

TEST(EditingBoundaries, WordStartAndEnd) {
  struct Case {
    std::u32string text;
    std::uint64_t p;
    std::uint64_t start_before, end_after;
  };
  // Each row holds the text, a caret position, the start found to the left and the end found to
  // the right. Both directions skip white space first and then cross one run of either word
  // characters or punctuation. From 5 in "abc   def", going left skips to 3 and crosses "abc" to
  // 0, while going right skips to 6 and crosses "def" to 9.
  const Case cases[] = {
      {U"abc   def", 3, 0, 9},             // spaces skipped, then the next word
      {U"abc   def", 9, 6, 9},             // at the end
      {U"abc   def", 5, 0, 9},             // inside the spaces
      {U"foo.bar", 7, 4, 7},               // punctuation stops a word
      {U"foo.bar", 3, 0, 4},               // a punctuation run is a unit of its own
      {U"a--b", 3, 1, 4},                  // ... moving left over it
      {U"snake_case x", 10, 0, 12},        // "_" is a word character
      {U"abc123 x", 6, 0, 8},              // digits are Numeric
      {U"héllo wörld", 11, 6, 11},         // Alphabetic beyond ASCII
      {U"日本語\u3000テキスト", 4, 0, 8},  // ideographic space is White_Space
      {U"x \u2167\u00b2", 4, 2, 4},        // Roman numeral (Nl) and superscript (No)
      {U"   ", 2, 0, 3},                   // only white space
      {U"", 0, 0, 0},
      {U"abc", 99, 0, 3},  // past the end clamps
  };
  for (const Case& c : cases) {
    const std::string what = ::text::encode_all(c.text) + " at " + std::to_string(c.p);
    EXPECT_EQ(editing::word_start_before(c.text, c.p), c.start_before) << what;
    EXPECT_EQ(editing::word_end_after(c.text, c.p), c.end_after) << what;
  }
}

TEST(EditingBoundaries, LinesAndColumns) {
  const std::u32string t = U"ab\ncde\n\nf";
  struct Case {
    std::uint64_t p, start, end, line, column;
  };
  for (const Case c : {Case{0, 0, 2, 0, 0}, Case{2, 0, 2, 0, 2}, Case{3, 3, 6, 1, 0}, Case{5, 3, 6, 1, 2},
                       Case{7, 7, 7, 2, 0}, Case{9, 8, 9, 3, 1}, Case{50, 8, 9, 3, 1}}) {
    EXPECT_EQ(editing::line_start(t, c.p), c.start) << c.p;
    EXPECT_EQ(editing::line_end(t, c.p), c.end) << c.p;
    EXPECT_EQ(editing::line_and_column(t, c.p), (editing::LineColumn{c.line, c.column})) << c.p;
  }
}

TEST(EditingBoundaries, VerticalMovesFollowVisualRows) {
  // Hard line 0 is 45 letters wrapped at 30: rows [0, 30) and [30, 45).
  const std::u32string first(45, U'x');
  const auto move = [](const std::u32string& t, std::uint64_t c, int step) {
    return editing::vertical_move(t, c, step, 30.0f, 0);
  };
  {
    // The newline is at 45, so the second hard line starts at 46 and its wrapped row at 46 + 30 =
    // 76. Caret 46 + 35 is already in that last row.
    const std::u32string t = first + U"\n" + std::u32string(50, U'y');
    EXPECT_EQ(move(t, 5, -1), 5u);             // first row of the first line: stays
    EXPECT_EQ(move(t, 40, -1), 10u);           // row 1 column 10 -> row 0 column 10
    EXPECT_EQ(move(t, 10, 1), 40u);            // and back
    EXPECT_EQ(move(t, 40, 1), 46u + 30);       // column 40 of the hard line, cut to the next row's 30
    EXPECT_EQ(move(t, 46 + 35, 1), 46u + 35);  // last row: stays
  }
  {
    // The short line covers carets 46 to 49. Moving down from 40 looks for column 40 and gets 49;
    // moving up from 48, column 2, lands at 32.
    const std::u32string t = first + U"\nabc";
    EXPECT_EQ(move(t, 40, 1), 49u);       // next line shorter than the column: its end
    EXPECT_EQ(move(t, 48, -1), 30u + 2);  // up into the last row of the line above, column 2
  }
  EXPECT_EQ(editing::vertical_move(U"", 0, 1, 10, 0), 0u);
}

TEST(EditingBoundaries, WrappedRowCount) {
  struct Case {
    std::string value;
    float width;
    std::uint64_t rows;
  };
  // A width of 20 leaves 16 cells for text, so 40 letters need 16 + 16 + 8, three rows. A trailing
  // newline opens an empty row that counts too, and empty text still has one row.
  const Case cases[] = {
      {"", 20, 1},   {"a\nb", 20, 2}, {"a\n", 20, 2}, {std::string(40, 'x'), 20, 3},  // wrapped at 16
      {"abc", 2, 3},  // width below 5 wraps at 1
  };
  for (const Case& c : cases) EXPECT_EQ(editing::wrapped_row_count(c.value, c.width, 0), c.rows) << c.value;
}

TEST(EditingKeys, NamedKeysOfAFocusedInput) {
  struct Case {
    const char* name;
    std::string value;
    std::uint64_t caret;
    // The other end of the selection, on either side of the caret. An anchor equal to the caret
    // selects nothing, so Backspace then deletes one character as usual.
    std::optional<std::uint64_t> anchor;
    Key key;
    bool shift;
    bool multiline;
    bool submit;
    // The return value: false leaves the key to others. Backspace at 0 and Delete at the end
    // return false, whereas Right at the end is still taken although nothing moves.
    bool handled;
    std::string after;
    std::uint64_t caret_after;
    std::optional<std::uint64_t> anchor_after;
  };
  const auto none = std::nullopt;
  // Deleting a selection leaves the caret at its lower end: caret 1 and anchor 4 in "abcdef"
  // remove "bcd" and give "aef" with caret 1. A caret past the end is cut to the length first, so
  // 99 in "abc" acts as 3. Down from 1 in "ab\ncd" keeps column 1 and reaches 3 + 1 = 4.
  const Case cases[] = {
      {"backspace mid", "abc", 2, none, Key::Backspace, false, false, false, true, "ac", 1, none},
      {"backspace at 0", "abc", 0, none, Key::Backspace, false, false, false, false, "abc", 0, none},
      {"backspace selection", "abcdef", 1, 4, Key::Backspace, false, false, false, true, "aef", 1, none},
      {"backspace, caret past the end", "abc", 99, none, Key::Backspace, false, false, false, true, "ab", 2,
       none},
      {"backspace counts code points", "h\u00e9\u65e5", 3, none, Key::Backspace, false, false, false, true,
       "h\u00e9", 2, none},
      {"backspace with an empty selection", "abc", 2, 2, Key::Backspace, false, false, false, true, "ac", 1,
       none},
      {"delete mid", "abc", 1, none, Key::Delete, false, false, false, true, "ac", 1, none},
      {"delete at the end", "abc", 3, none, Key::Delete, false, false, false, false, "abc", 3, none},
      {"left collapses a selection", "abcdef", 4, 1, Key::Left, false, false, false, true, "abcdef", 1, none},
      {"right collapses a selection", "abcdef", 1, 4, Key::Right, false, false, false, true, "abcdef", 4,
       none},
      {"shift+left starts a selection", "abc", 2, none, Key::Left, true, false, false, true, "abc", 1, 2},
      {"shift+right keeps the anchor", "abc", 1, 0, Key::Right, true, false, false, true, "abc", 2, 0},
      {"right at the end", "abc", 3, none, Key::Right, false, false, false, true, "abc", 3, none},
      {"home on the second line", "ab\ncd", 4, none, Key::Home, false, true, false, true, "ab\ncd", 3, none},
      {"end on the first line", "ab\ncd", 1, none, Key::End, true, true, false, true, "ab\ncd", 2, 1},
      {"enter, single line", "ab", 1, none, Key::Enter, false, false, false, false, "ab", 1, none},
      {"enter, multi-line", "ab", 1, none, Key::Enter, false, true, false, true, "a\nb", 2, none},
      {"enter, multi-line submitting", "ab", 1, none, Key::Enter, false, true, true, false, "ab", 1, none},
      {"shift+enter, multi-line submitting", "ab", 1, none, Key::Enter, true, true, true, true, "a\nb", 2,
       none},
      {"up, single line", "ab", 1, none, Key::Up, false, false, false, false, "ab", 1, none},
      {"down, multi-line", "ab\ncd", 1, none, Key::Down, false, true, false, true, "ab\ncd", 4, none},
      {"tab", "ab", 1, none, Key::Tab, false, false, false, false, "ab", 1, none},
      {"escape", "ab", 1, none, Key::Escape, false, false, false, false, "ab", 1, none},
      {"page down", "ab", 1, none, Key::PageDown, false, true, false, false, "ab", 1, none},
  };
  for (const Case& c : cases) {
    Input in(c.value, c.multiline);
    in.region().submit_on_enter = c.submit;
    in.at(c.caret, c.anchor);
    EXPECT_EQ(in.key(c.key, c.shift), c.handled) << c.name;
    EXPECT_EQ(in.value(), c.after) << c.name;
    EXPECT_EQ(in.caret(), c.caret_after) << c.name;
    // The anchor is compared even where the value stays the same, since a move without Shift must
    // drop the selection and one with Shift must keep or start it.
    EXPECT_EQ(in.anchor(), c.anchor_after) << c.name;
    // Only a changed value is committed and sent.
    const auto sent = in.messages();
    if (c.after != c.value) {
      EXPECT_EQ(sent, std::vector<std::string>{c.after}) << c.name;
      EXPECT_EQ(in.st.text_values[kId], c.after) << c.name;
    } else {
      EXPECT_TRUE(sent.empty()) << c.name;
    }
  }
}

TEST(EditingKeys, WordKeys) {
  struct Case {
    const char* name;
    std::string value;
    std::uint64_t caret;
    std::optional<std::uint64_t> anchor;
    Key key;
    bool shift;
    bool handled;
    std::string after;
    std::uint64_t caret_after;
    std::optional<std::uint64_t> anchor_after;
  };
  const auto none = std::nullopt;
  // Unlike the plain keys, Ctrl+Backspace at 0 and Ctrl+Delete at the end are still handled. With
  // a selection the word rule does not apply: carets 1 and 5 in "abc def" remove "bc d" and leave
  // "aef".
  const Case cases[] = {
      {"ctrl+delete eats the spaces and the next word", "abc   def", 3, none, Key::Delete, false, true, "abc",
       3, none},
      {"ctrl+backspace", "abc def", 7, none, Key::Backspace, false, true, "abc ", 4, none},
      {"ctrl+backspace at 0", "abc", 0, none, Key::Backspace, false, true, "abc", 0, none},
      {"ctrl+delete at the end", "abc", 3, none, Key::Delete, false, true, "abc", 3, none},
      {"ctrl+delete with a selection", "abc def", 1, 5, Key::Delete, false, true, "aef", 1, none},
      {"ctrl+left", "foo.bar", 7, none, Key::Left, false, true, "foo.bar", 4, none},
      {"ctrl+shift+right", "foo bar", 0, none, Key::Right, true, true, "foo bar", 3, 0},
      {"ctrl+home is no word key", "foo", 1, none, Key::Home, false, false, "foo", 1, none},
  };
  for (const Case& c : cases) {
    Input in(c.value);
    in.at(c.caret, c.anchor);
    EXPECT_EQ(in.word_key(c.key, c.shift), c.handled) << c.name;
    EXPECT_EQ(in.value(), c.after) << c.name;
    EXPECT_EQ(in.caret(), c.caret_after) << c.name;
    EXPECT_EQ(in.anchor(), c.anchor_after) << c.name;
    // A key can be handled without an edit, so the message count follows the value and not the
    // return value.
    EXPECT_EQ(in.messages().size(), c.after != c.value ? 1u : 0u) << c.name;
  }
}

TEST(EditingKeys, NothingWithoutAFocusedTextInput) {
  Input in("abc");
  // The region is still a valid text input; with the focus gone, each kind of event must find no
  // target.
  in.st.focus.reset();
  EXPECT_FALSE(in.type(U'x'));
  EXPECT_FALSE(in.key(Key::Backspace));
  EXPECT_FALSE(in.word_key(Key::Backspace));
  EXPECT_FALSE(in.ctrl(U'a'));
  in.paste("x");
  // Focused, but not on the top layer, or not a text input.
  in.st.focus = kId;
  in.region().layer = 1;
  // Calls type_char directly because the helpers pass 0 as the top layer, and here the region on
  // layer 1 has to lie below layer 2.
  EXPECT_FALSE(editing::type_char(in.st, U'x', in.regions, 2, in.edited, in.out));
  // Back on the top layer, so that the kind set next is the only reason left for refusing the
  // input.
  in.region().layer = 0;
  in.region().kind = RegionKind::Button;
  EXPECT_FALSE(in.type(U'x'));
  EXPECT_EQ(in.value(), "abc");
  EXPECT_TRUE(in.out.empty());
}

TEST(EditingTyping, InsertsReplacesAndDrops) {
  {
    Input in("héllo");
    // Positions count code points, not bytes: 2 lies after "é", which takes two bytes in UTF-8.
    in.at(2);
    EXPECT_TRUE(in.type(U'x'));
    EXPECT_EQ(in.value(), "héxllo");
    EXPECT_EQ(in.caret(), 3u);
  }
  {
    Input in("abcdef");
    in.at(4, 1);  // "bcd" selected
    EXPECT_TRUE(in.type(U'Z'));
    EXPECT_EQ(in.value(), "aZef");
    // The new character goes in at the lower end of the selection, 1, and the caret ends up behind
    // it at 2.
    EXPECT_EQ(in.caret(), 2u);
    EXPECT_EQ(in.anchor(), std::nullopt);
  }
  // Control characters end the event without an edit.
  for (char32_t c : {U'\0', U'\t', U'\r', U'\x7f', U'\x85', U'\x9f'}) {
    Input in("ab");
    // True although nothing was typed: the character is used up here and not offered to anyone
    // else.
    EXPECT_TRUE(in.type(c)) << int(c);
    EXPECT_EQ(in.value(), "ab");
    EXPECT_TRUE(in.out.empty());
  }
  {
    Input in("");  // a lone surrogate is no character: it types U+FFFD
    // Built from a number because C++ does not accept a universal character name for a surrogate.
    EXPECT_TRUE(in.type(char32_t{0xD800}));
    EXPECT_EQ(in.value(), "\uFFFD");
  }
}

TEST(EditingTyping, EventsOfOneCallBuildOnEachOther) {
  // The region keeps the value of the last build; each edit reads `edited`.
  Input in("");
  for (char32_t c : U"héy") {
    // Looping over a string literal also yields its terminating zero, which is skipped here.
    if (c != 0) in.type(c);
  }
  // Moves the caret from 3 to 2, so the "!" lands between "é" and "y". A move sends no message,
  // hence four messages for five events.
  EXPECT_TRUE(in.key(Key::Left));
  EXPECT_TRUE(in.type(U'!'));
  EXPECT_EQ(in.region().value, "");
  EXPECT_EQ(in.value(), "hé!y");
  EXPECT_EQ(in.messages(), (std::vector<std::string>{"h", "hé", "héy", "hé!y"}));
}

TEST(EditingTyping, InvalidUtf8ReadsAsReplacement) {
  // The literal is split because a hex escape takes every hex digit that follows, and "b" would be
  // read as part of it.
  Input in(
      "a\xff\xfe"
      "b");  // two ill-formed bytes, one replacement each
  // The decoded text is "a", two replacement characters and "b", so 3 lies behind the second
  // replacement. Backspace removes that one, and the edited value is written back as valid UTF-8.
  in.at(3);
  EXPECT_TRUE(in.key(Key::Backspace));
  EXPECT_EQ(in.value(), "a\uFFFDb");
  EXPECT_EQ(in.caret(), 2u);
}

TEST(EditingPaste, FiltersControlCharacters) {
  struct Case {
    const char* name;
    std::string value;
    std::uint64_t caret;
    std::optional<std::uint64_t> anchor;
    bool multiline;
    std::string pasted;
    std::string after;
    std::uint64_t caret_after;
  };
  const auto none = std::nullopt;
  // The caret moves by the characters that survive the filter, not by those pasted. In the third
  // case the tab and U+0085 go, "12" is inserted at 1 and the caret ends at 3. In the fifth, the
  // lone lead byte becomes one U+FFFD and the "(" after it is kept, which makes two.
  const Case cases[] = {
      {"CR LF, single line", "", 0, none, false, "a\r\nb", "ab", 2},
      {"CR LF, multi-line", "", 0, none, true, "a\r\nb", "a\nb", 3},
      {"tab and C1 dropped", "xy", 1, none, false, "\t1\u00852", "x12y", 3},
      {"replaces the selection", "abcdef", 1, 5, false, "XY", "aXYf", 3},
      {"ill-formed bytes", "", 0, none, false, "\xc3(", "\uFFFD(", 2},
      {"only control characters: the selection stays", "abc", 1, 2, false, "\r\n\t", "abc", 1},
  };
  for (const Case& c : cases) {
    Input in(c.value, c.multiline);
    in.at(c.caret, c.anchor);
    in.paste(c.pasted);
    EXPECT_EQ(in.value(), c.after) << c.name;
    EXPECT_EQ(in.caret(), c.caret_after) << c.name;
  }
  // The table does not look at the anchor or the messages. A paste that filters down to nothing
  // must leave both ends of the selection in place and send no message.
  Input in("abc");
  in.at(1, 2);
  in.paste("\r");
  EXPECT_EQ(in.anchor(), 2u);
  EXPECT_TRUE(in.out.empty());
}

TEST(EditingClipboard, SelectAllThenCut) {
  Clip clip;
  Input in("héllo wörld");
  // A caret in the middle shows that select-all covers the whole text and not only the part on one
  // side.
  in.at(3);
  EXPECT_TRUE(in.ctrl(U'a'));
  EXPECT_TRUE(in.out.empty());  // selecting commits nothing
  EXPECT_TRUE(in.ctrl(U'x'));
  EXPECT_EQ(clip.fake->text, "héllo wörld");
  EXPECT_EQ(in.value(), "");
  EXPECT_EQ(in.caret(), 0u);
  // One message for two shortcuts, and an emptied input still reports its new value.
  EXPECT_EQ(in.messages(), std::vector<std::string>{""});
}

TEST(EditingClipboard, CopyPasteAndFailures) {
  Clip clip;
  {
    Input in("abcdef");
    // Selects [1, 4), which is "bcd"; the character at the upper end is not included.
    in.at(1, 4);
    EXPECT_TRUE(in.ctrl(U'c'));
    EXPECT_EQ(clip.fake->text, "bcd");
    EXPECT_EQ(in.value(), "abcdef");
    EXPECT_EQ(in.anchor(), 4u);  // the selection stays
    // Without a selection c and x are left to the key bindings, and so is
    // an upper-case letter or any other character.
    in.at(2).st.anchors.clear();
    EXPECT_FALSE(in.ctrl(U'c'));
    EXPECT_FALSE(in.ctrl(U'x'));
    EXPECT_FALSE(in.ctrl(U'A'));
    EXPECT_FALSE(in.ctrl(U'k'));
    // Paste filters like a bracketed paste.
    clip.fake->text = "x\r\ny";
    EXPECT_TRUE(in.ctrl(U'v'));
    // The CR and LF are dropped in this single-line input, so "xy" goes in at 2 and the caret ends
    // at 2 + 2 = 4.
    EXPECT_EQ(in.value(), "abxycdef");
    EXPECT_EQ(in.caret(), 4u);
  }
  {
    // A failed read pastes nothing; a failed write still cuts.
    clip.fake->read_error = "clipboard busy";
    clip.fake->write_error = "clipboard busy";
    Input in("abc");
    in.at(0, 3);
    // The shortcut counts as taken even when the read fails. The selection survives it, which is
    // why the cut below still removes the whole text.
    EXPECT_TRUE(in.ctrl(U'v'));
    EXPECT_EQ(in.value(), "abc");
    EXPECT_TRUE(in.ctrl(U'x'));
    EXPECT_EQ(in.value(), "");
  }
  {
    // Ctrl+W: the selection, else the word before the caret.
    Input in("foo bar");
    // No caret was set, and "bar" is what goes: a missing caret counts as being at the end of the
    // text.
    EXPECT_TRUE(in.ctrl(U'w'));
    EXPECT_EQ(in.value(), "foo ");
    EXPECT_TRUE(in.ctrl(U'w'));
    EXPECT_EQ(in.value(), "");
    EXPECT_TRUE(in.ctrl(U'w'));  // nothing left: still the shortcut's
    // Three shortcuts but two messages, because the last one found nothing to delete.
    EXPECT_EQ(in.messages().size(), 2u);
  }
}

TEST(EditingClipboard, MaskedInputNeverWritesTheClipboard) {
  Clip clip;
  clip.fake->text = "before";
  Input in("hunter2");
  in.region().masked = true;
  in.at(0, 7);
  EXPECT_TRUE(in.ctrl(U'c'));  // the shortcut is taken, nothing copied
  EXPECT_TRUE(in.ctrl(U'x'));  // deletes without copying
  EXPECT_EQ(in.value(), "");
  // Counting writes also catches a copy that the text comparison could miss, such as one followed
  // by a second write.
  EXPECT_EQ(clip.fake->writes, 0);
  EXPECT_EQ(clip.fake->text, "before");
  // The cut emptied the input, so the pasted text is its whole value.
  EXPECT_TRUE(in.ctrl(U'v'));  // paste works
  EXPECT_EQ(in.value(), "before");
}

TEST(EditingReplace, TextReplacementEvent) {
  {
    Input in("abc");
    in.at(1, 2);
    // The second argument is the new caret, cut to the length of the filtered text: 99 becomes 2
    // for "xy". The whole value is replaced, not just the selection, and the anchor is dropped.
    EXPECT_TRUE(editing::replace_text(in.st, 99, "x\ny", in.regions, 0, in.edited, in.out));
    EXPECT_EQ(in.value(), "xy");
    EXPECT_EQ(in.caret(), 2u);
    EXPECT_EQ(in.anchor(), std::nullopt);
  }
  {
    Input in("abc", true);
    EXPECT_TRUE(editing::replace_text(in.st, 1, "x\ny", in.regions, 0, in.edited, in.out));
    EXPECT_EQ(in.value(), "x\ny");
    EXPECT_EQ(in.caret(), 1u);
  }
}

TEST(EditingPointer, IndexAtX) {
  const std::u32string t = U"abcdefghijklmnopqrstuvwxyz";
  struct Case {
    std::uint64_t first;
    float x;
    std::uint64_t index;
  };
  // The index is the nearest gap between characters: 0.4 gives 0, 0.6 gives 1 and 2.5 gives 3.
  // When scrolled, the whole first cell belongs to the "…", so 0.9 still gives 12; beyond it the
  // rounded x is added, and 1.6 gives 12 + 2 = 14. A first index past the end gives the text
  // length, 26.
  for (const Case c :
       {Case{0, 0.0f, 0}, Case{0, 0.4f, 0}, Case{0, 0.6f, 1}, Case{0, 2.5f, 3}, Case{0, 99, 26},
        // scrolled: the leading "…" stands for character 12
        Case{12, 0.0f, 12}, Case{12, 0.9f, 12}, Case{12, 1.4f, 13}, Case{12, 1.6f, 14}, Case{30, 5, 26}}) {
    EXPECT_EQ(editing::index_at_x(t, c.first, c.x, 0), c.index) << c.first << " " << c.x;
  }
  // Wide characters take two cells.
  EXPECT_EQ(editing::index_at_x(U"日本語", 0, 2.9f, 0), 1u);
  // The second character covers cells 2 to 4 and its middle is at 3, so 2.9 picks the gap before
  // it and 3.1 the gap after it.
  EXPECT_EQ(editing::index_at_x(U"日本語", 0, 3.1f, 0), 2u);
}

TEST(EditingPointer, IndexAtPointAndCaretPlacement) {
  {
    Input in("abcdefghijklmnopqrstuvwxyz");
    in.region().rect = {10, 5, 12, 2};
    // Text starts two cells inside the rect, here at 12, and the first visible character is number
    // 12. An x of 13.6 is 1.6 cells into the text and gives 14.
    in.region().text_window = {12, 0};
    EXPECT_EQ(editing::index_at_point(in.region(), 9, 5), 12u);  // left of the text
    EXPECT_EQ(editing::index_at_point(in.region(), 13.6f, 5), 14u);
  }
  {
    // Multi-line, 20 wide: rows wrap at 16; the text starts one row down.
    Input in("hello\n" + std::string(20, 'x') + "\nend", true, 20);
    const HitRegion& r = in.region();
    struct Case {
      float x, y;
      std::uint64_t index;
    };
    // The visual rows start at 0, 6, 22 and 27. With the text one row down and two cells in, (5,
    // 3) is row 2, column 3, or 22 + 3 = 25. An x beyond the row gives its end, and a y below the
    // last row gives the end of the text, 30, whatever the x.
    for (const Case c : {Case{0, 0, 0}, Case{5, 1, 3}, Case{50, 1, 5}, Case{2, 2, 6}, Case{5, 3, 6 + 16 + 3},
                         Case{3, 4, 27 + 1}, Case{3, 5, 30}, Case{3, 40, 30}}) {
      EXPECT_EQ(editing::index_at_point(r, c.x, c.y), c.index) << c.x << "," << c.y;
    }
    // Scrolled down by two rows.
    in.region().text_window = {0, 2};
    EXPECT_EQ(editing::index_at_point(in.region(), 5, 1), 6u + 16 + 3);

    // A press alone sets the caret and leaves no selection.
    editing::press_caret(in.st, in.region(), {5, 1});
    EXPECT_EQ(in.caret(), 6u + 16 + 3);
    EXPECT_EQ(in.anchor(), std::nullopt);
    // Takes the press point and the current point: the first gives the anchor, 25, the second the
    // caret. With two rows scrolled away, (3, 2) is row 3, column 1, or 27 + 1 = 28.
    editing::drag_caret(in.st, in.region(), {5, 1}, {3, 2});
    EXPECT_EQ(in.anchor(), 25u);
    EXPECT_EQ(in.caret(), 28u);
  }
}

}  // namespace
