/*
 * Checks the steps between a terminal's bytes and the application one by one, on plain values and
 * without a terminal. On the way in, bytes fed to a Decoder come out as TermEvents, which
 * translate_event turns into zero or more InputEvents. On the way out, diff_cells flags the cells
 * that differ between two frames, and write_cells turns flagged cells into escape sequences and
 * text. A Decoder keeps unfinished bytes between calls, so in tests that feed it in pieces the
 * order of feed and next matters; the helpers start with a fresh one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gfx-terminal/decoder.hpp"
#include "gfx-terminal/tui.hpp"

namespace {

using gfx::Color;
using gfx::cells::Cell;
using gfx::input::InputEvent;
using namespace gfx::tui;
using namespace std::literals;

// Makes one cell per code point without regard to width. A wide character therefore needs an
// explicit U'\0' after it to stand for its right half, and leaving that out builds a malformed row
// on purpose.
std::vector<Cell> row_of(std::u32string_view text) {
  std::vector<Cell> out;
  for (char32_t c : text) {
    Cell cell = Cell::blank(Color::rgb(0, 0, 0));
    cell.ch = c;
    out.push_back(cell);
  }
  return out;
}

// The braces pick the vector's iterator-pair constructor, since pointers cannot be list elements
// of type uint8_t; each int is converted on the way.
std::vector<uint8_t> flags(std::initializer_list<int> v) { return {v.begin(), v.end()}; }

TEST(DiffCells, FlagsChangedCellsAndBothHalvesOfWideCharacters) {
  const auto base = row_of(U"abcdefgh");
  struct Case {
    const char* name;
    std::vector<Cell> previous;
    std::vector<Cell> next;
    std::vector<uint8_t> want;
  };
  auto bg_changed = base;
  bg_changed[3].bg = Color::rgb(0, 0, 1);
  auto nan_size = base;
  // NaN differs from itself, so a cell holding one is flagged even when compared with its own
  // copy.
  nan_size[2].size = std::nanf("");
  // The s suffix keeps the embedded zero; a plain literal would end there. The wide character is
  // at index 5, its right half at 6 and h at 7.
  const auto wide = row_of(U"abcde\u4e2d\0h"s);
  auto wide_tail = wide;
  // Only index 6 changes, yet 5 and 6 must both be flagged, because a terminal cannot be given
  // half a character.
  wide_tail[6].bg = Color::rgb(1, 0, 0);
  const Case cases[] = {
      {"identical", base, base, flags({0, 0, 0, 0, 0, 0, 0, 0})},
      {"one background", base, bg_changed, flags({0, 0, 0, 1, 0, 0, 0, 0})},
      {"NaN never equal", nan_size, nan_size, flags({0, 0, 1, 0, 0, 0, 0, 0})},
      {"new wide character", base, wide, flags({0, 0, 0, 0, 0, 1, 1, 0})},
      {"only its right half changed", wide, wide_tail, flags({0, 0, 0, 0, 0, 1, 1, 0})},
      {"wide character in the last cell", row_of(U"ab"), row_of(U"a\u4e2d"), flags({0, 1})},
      {"wide character in cell 0", row_of(U"ab"), row_of(U"\u4e2d\0"s), flags({1, 1})},
  };
  for (const auto& c : cases) EXPECT_EQ(diff_cells(c.previous, c.next), c.want) << c.name;
  EXPECT_EQ(collect_rows(base, bg_changed, 2, 5), flags({0, 1, 0}));
}

TEST(TerminalColor, ClampsTruncatesAndIgnoresAlpha) {
  // Channels are clamped to 0 to 1 and then truncated, not rounded: 0.5 * 255 = 127.5 gives 127.
  // The alpha of 0 changes nothing.
  EXPECT_EQ(terminal_color(Color::rgba(1.5f, -0.2f, 0.5f, 0)), (Rgb{255, 0, 127}));
  // NaN becomes 0, and 0.999 * 255 = 254.7 gives 254.
  EXPECT_EQ(terminal_color(Color::rgba(std::nanf(""), 1, 0.999f, 1)), (Rgb{0, 255, 254}));
}

TEST(QuitKey, OnlyControlCPressedOrRepeated) {
  EXPECT_TRUE(is_quit_key(char_key(U'c', {.ctrl = true})));
  // A held key counts as well, while its release does not, so one press is not taken for two.
  EXPECT_TRUE(is_quit_key(char_key(U'c', {.ctrl = true}, KeyKind::Repeat)));
  EXPECT_FALSE(is_quit_key(char_key(U'c', {.ctrl = true}, KeyKind::Release)));
  EXPECT_FALSE(is_quit_key(char_key(U'C', {.ctrl = true, .shift = true})));
  EXPECT_FALSE(is_quit_key(char_key(U'c')));
  EXPECT_FALSE(is_quit_key(char_key(U'x', {.ctrl = true})));
}

// ---- decoding ----

std::vector<TermEvent> decode_all(std::string_view bytes, bool final = true) {
  // With `final` true the decoder is told that no more bytes will follow, which lets a lone ESC
  // come out as a key instead of waiting.
  Decoder d;
  d.feed(bytes);
  std::vector<TermEvent> out;
  while (auto e = d.next(final)) out.push_back(*e);
  return out;
}

TEST(Decoder, KeysAndModifiers) {
  struct Case {
    std::string bytes;
    TermEvent want;
  };
  // A control byte plus 0x60 is its letter: 0x18 gives 0x78, x. Enter and Tab are exceptions, not
  // Ctrl+M and Ctrl+I. In escape sequences the modifier number is 1 plus shift 1, alt 2 and ctrl
  // 4, so 5 means ctrl and 3 means alt. In "99;5:3u", 99 is the code of c and the 3 marks a
  // release.
  const Case cases[] = {
      {"a", char_key(U'a')},
      {"\xc3\xa9", char_key(U'\u00e9')},
      {"\x03", char_key(U'c', {.ctrl = true})},
      {"\x18", char_key(U'x', {.ctrl = true})},
      {"\r", key(KeyCode::Enter)},
      {"\t", key(KeyCode::Tab)},
      {"\x7f", key(KeyCode::Backspace)},
      {"\x1b", key(KeyCode::Esc)},
      {"\x1bx", char_key(U'x', {.alt = true})},
      {"\x1b[A", key(KeyCode::Up)},
      {"\x1bOB", key(KeyCode::Down)},
      {"\x1b[1;5C", key(KeyCode::Right, {.ctrl = true})},
      {"\x1b[1;2D", key(KeyCode::Left, {.shift = true})},
      {"\x1b[H", key(KeyCode::Home)},
      {"\x1b[4~", key(KeyCode::End)},
      {"\x1b[5~", key(KeyCode::PageUp)},
      {"\x1b[6;3~", key(KeyCode::PageDown, {.alt = true})},
      {"\x1b[2~", key(KeyCode::Insert)},
      {"\x1b[3~", key(KeyCode::Delete)},
      {"\x1b[Z", key(KeyCode::BackTab, {.shift = true})},
      {"\x1bOP", f_key(1)},
      {"\x1b[15~", f_key(5)},
      {"\x1b[24;5~", f_key(12, {.ctrl = true})},
      {"\x1b[99;5u", char_key(U'c', {.ctrl = true})},
      {"\x1b[99;5:3u", char_key(U'c', {.ctrl = true}, KeyKind::Release)},
      {"\x1b[I", FocusEvent{true}},
      {"\x1b[O", FocusEvent{false}},
  };
  for (const auto& c : cases) {
    const auto got = decode_all(c.bytes);
    // Leaving out the first byte keeps a raw ESC out of the test log. Every case needs at least
    // one byte, or substr(1) would throw.
    ASSERT_EQ(got.size(), 1u) << c.bytes.substr(1);
    EXPECT_EQ(got[0], c.want) << c.bytes.substr(1);
  }
}

TEST(Decoder, MouseReports) {
  struct Case {
    std::string bytes;
    MouseEvent want;
  };
  // Reports count cells from 1 and events from 0, so 5;3 becomes 4, 2. The button number is a sum:
  // 4 for shift, 16 for ctrl, 32 for motion, 64 for the wheel. So 35 is motion with no button (3),
  // and 69 = 64 + 4 + 1 is shift with wheel down. A final M is a press, m a release. The old form
  // in the last case adds 32 to each value: a space is button 0 and "!" is position 1.
  const Case cases[] = {
      {"\x1b[<0;5;3M", {MouseKind::Down, MouseButton::Left, 4, 2, {}}},
      {"\x1b[<0;5;3m", {MouseKind::Up, MouseButton::Left, 4, 2, {}}},
      {"\x1b[<2;1;1M", {MouseKind::Down, MouseButton::Right, 0, 0, {}}},
      {"\x1b[<32;7;2M", {MouseKind::Drag, MouseButton::Left, 6, 1, {}}},
      {"\x1b[<34;7;2M", {MouseKind::Drag, MouseButton::Right, 6, 1, {}}},
      {"\x1b[<35;7;2M", {MouseKind::Moved, MouseButton::Other, 6, 1, {}}},
      {"\x1b[<65;2;2M", {MouseKind::ScrollDown, MouseButton::Other, 1, 1, {}}},
      {"\x1b[<69;2;2M", {MouseKind::ScrollDown, MouseButton::Other, 1, 1, {.shift = true}}},
      {"\x1b[<64;2;2M", {MouseKind::ScrollUp, MouseButton::Other, 1, 1, {}}},
      {"\x1b[<16;1;1M", {MouseKind::Down, MouseButton::Left, 0, 0, {.ctrl = true}}},
      {"\x1b[M !!", {MouseKind::Down, MouseButton::Left, 0, 0, {}}},
  };
  for (const auto& c : cases) {
    const auto got = decode_all(c.bytes);
    ASSERT_EQ(got.size(), 1u) << c.bytes.substr(1);
    EXPECT_EQ(got[0], TermEvent(c.want)) << c.bytes.substr(1);
  }
}

TEST(Decoder, WaitsForTheRestOfASequence) {
  Decoder d;
  d.feed("\x1b[1;");
  // An unfinished sequence gives no event, but its bytes must be kept, or the "5A" fed next would
  // be read as typed letters.
  EXPECT_FALSE(d.next(false));
  d.feed("5A\x1b");
  EXPECT_EQ(d.next(false), TermEvent(key(KeyCode::Up, {.ctrl = true})));
  EXPECT_FALSE(d.next(false)) << "a lone ESC may start a sequence";
  EXPECT_EQ(d.next(true), TermEvent(key(KeyCode::Esc)));
  // The first two of the three bytes of U+4E2D: a cut character waits for its rest and is not
  // replaced by U+FFFD.
  d.feed("\xe4\xb8");
  EXPECT_FALSE(d.next(false));
  d.feed("\xad");
  EXPECT_EQ(d.next(false), TermEvent(char_key(U'\u4e2d')));
  EXPECT_FALSE(d.pending());
}

TEST(Decoder, PasteArrivesWholeAndValid) {
  Decoder d;
  // Inside a paste, the bytes of the Up key are text and not a key press. The invalid byte 0xff
  // comes out as U+FFFD, the bytes ef bf bd below.
  d.feed("\x1b[200~line one\r\n\x1b[A\xff");
  // Unlike a lone ESC, an unfinished paste is not given out even when `final` is true.
  EXPECT_FALSE(d.next(true)) << "a paste waits for its end";
  d.feed("tail\x1b[201~x");
  EXPECT_EQ(d.next(true), TermEvent(PasteEvent{"line one\r\n\x1b[A\xef\xbf\xbdtail"}));
  EXPECT_EQ(d.next(true), TermEvent(char_key(U'x')));
}

TEST(Decoder, LongPasteInPiecesScansOnceAndKeepsWhatCanBeShown) {
  Decoder d;
  d.feed("\x1b[200~");
  const std::string chunk(16384, 'a');
  // 64 chunks of 16 KiB make 1 MiB. Asking after every chunk matters: a decoder that searched from
  // the start each time would go over about 1.2 GB in all.
  const size_t chunks = 6 * 64;  // 6 MiB
  for (size_t i = 0; i < chunks; ++i) {
    d.feed(chunk);
    ASSERT_FALSE(d.next(false));
  }
  d.feed("\x1b[20");
  EXPECT_FALSE(d.next(false)) << "the end marker is cut between two reads";
  d.feed("1~z");
  auto e = d.next(false);
  ASSERT_TRUE(e);
  const auto* paste = std::get_if<PasteEvent>(&*e);
  ASSERT_NE(paste, nullptr);
  // Two limits apply in turn: the decoder keeps at most max_paste_bytes, then the translation
  // keeps max_paste_chars. The text is all ASCII, so its size in bytes is also its count of
  // characters.
  EXPECT_EQ(paste->text.size(), Decoder::max_paste_bytes);
  std::vector<InputEvent> events;
  translate_event(*e, events);
  EXPECT_EQ(events[0].get_if<InputEvent::Paste>()->text.size(), max_paste_chars);
  // The part of the paste beyond the limit is dropped, not typed as keys: the next event is the z
  // after the end marker.
  EXPECT_EQ(d.next(false), TermEvent(char_key(U'z')));
}

TEST(Decoder, GarbageNeverStopsDecoding) {
  // Unknown and malformed sequences vanish; bad UTF-8 becomes U+FFFD.
  const auto got = decode_all("\x1b[?1;2c\x1b[99;9;9;9;9;9;9;9;9;9z\xc3(\x1b[12\x01q");
  // The first two sequences leave nothing. The byte 0xc3 lacks its second byte and becomes U+FFFD,
  // but the "(" after it is kept. The control byte 0x01 breaks off the last sequence and counts as
  // Ctrl+A, after which q is an ordinary key.
  const std::vector<TermEvent> want = {char_key(0xFFFD), char_key(U'('), char_key(U'a', {.ctrl = true}),
                                       char_key(U'q')};
  EXPECT_EQ(got, want);
  std::string junk;
  // 7919 is odd, so the 4096 steps give every byte value 16 times, in the same order on each run.
  for (int i = 0; i < 4096; ++i) junk.push_back(static_cast<char>((i * 7919) % 256));
  Decoder d;
  d.feed(junk);
  while (d.next(true)) {
  }
  EXPECT_FALSE(d.pending());
}

// ---- translation ----

std::vector<InputEvent> translate(const TermEvent& e) {
  // An event the application has no use for leaves this empty, which the table below writes as {}.
  std::vector<InputEvent> out;
  translate_event(e, out);
  return out;
}

TEST(Translate, KeysMouseAndPaste) {
  using gfx::input::Key;
  struct Case {
    const char* name;
    TermEvent in;
    std::vector<InputEvent> want;
  };
  // Releases give nothing, while a repeat counts as a press. Back tab gains shift even when the
  // event carries no modifiers. Of the right button only the press is passed on, and of the middle
  // button nothing. Shift turns a vertical wheel step into a horizontal one with the same sign:
  // down {0, 1} becomes {1, 0}, and up becomes {-1, 0}.
  const Case cases[] = {
      {"ctrl x", char_key(U'x', {.ctrl = true}), {InputEvent::Char{{.ctrl = true}, U'x'}}},
      {"release", char_key(U'x', {}, KeyKind::Release), {}},
      {"null", key(KeyCode::Null), {}},
      {"media", key(KeyCode::Media), {}},
      {"escape", key(KeyCode::Esc), {InputEvent::Key{Key::Escape, 0, {}}}},
      {"back tab", key(KeyCode::BackTab), {InputEvent::Key{Key::Tab, 0, {.shift = true}}}},
      {"f7", f_key(7, {.alt = true}), {InputEvent::Key{Key::F, 7, {.alt = true}}}},
      {"repeat", key(KeyCode::Down, {}, KeyKind::Repeat), {InputEvent::Key{Key::Down, 0, {}}}},
      {"left down",
       MouseEvent{MouseKind::Down, MouseButton::Left, 3, 4, {}},
       {InputEvent::MouseDown{{3, 4}}}},
      {"right down",
       MouseEvent{MouseKind::Down, MouseButton::Right, 3, 4, {}},
       {InputEvent::RightMouseDown{{3, 4}}}},
      {"middle down", MouseEvent{MouseKind::Down, MouseButton::Middle, 3, 4, {}}, {}},
      {"left up", MouseEvent{MouseKind::Up, MouseButton::Left, 1, 2, {}}, {InputEvent::MouseUp{{1, 2}}}},
      {"right up", MouseEvent{MouseKind::Up, MouseButton::Right, 1, 2, {}}, {}},
      {"left drag",
       MouseEvent{MouseKind::Drag, MouseButton::Left, 5, 6, {}},
       {InputEvent::MouseMove{{5, 6}}}},
      {"right drag", MouseEvent{MouseKind::Drag, MouseButton::Right, 5, 6, {}}, {}},
      {"move", MouseEvent{MouseKind::Moved, MouseButton::Other, 5, 6, {}}, {InputEvent::MouseMove{{5, 6}}}},
      {"wheel down",
       MouseEvent{MouseKind::ScrollDown, MouseButton::Other, 1, 1, {}},
       {InputEvent::Wheel{false, {1, 1}, {0, 1}}}},
      {"shift wheel down",
       MouseEvent{MouseKind::ScrollDown, MouseButton::Other, 1, 1, {.shift = true}},
       {InputEvent::Wheel{false, {1, 1}, {1, 0}}}},
      {"shift wheel up",
       MouseEvent{MouseKind::ScrollUp, MouseButton::Other, 1, 1, {.shift = true}},
       {InputEvent::Wheel{false, {1, 1}, {-1, 0}}}},
      {"wheel left",
       MouseEvent{MouseKind::ScrollLeft, MouseButton::Other, 0, 0, {}},
       {InputEvent::Wheel{false, {0, 0}, {-1, 0}}}},
      {"focus", FocusEvent{false}, {}},
      {"resize", ResizeEvent{80, 24}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(translate(c.in), c.want) << c.name;
}

TEST(Translate, PasteIsCutAtTwoToTheTwentyCharacters) {
  std::string exact;
  for (size_t i = 0; i < max_paste_chars / 2; ++i) exact += "a\xc3\xa9";  // two characters, three bytes
  const auto whole = translate(PasteEvent{exact});
  ASSERT_EQ(whole.size(), 1u);
  // The text has exactly the permitted number of characters but half as many bytes again, so a
  // limit counted in bytes would cut it.
  EXPECT_EQ(whole[0].get_if<InputEvent::Paste>()->text.size(), exact.size());
  // One character too many is dropped with both its bytes; cutting between them would leave
  // invalid UTF-8.
  const auto cut = translate(PasteEvent{exact + "\xc3\xa9"});
  EXPECT_EQ(cut[0].get_if<InputEvent::Paste>()->text, exact);
}

// ---- writing ----

TEST(Printable, ControlCharactersNeverReachTheTerminal) {
  EXPECT_EQ(printable(U'a'), U'a');
  EXPECT_EQ(printable(U'\u4e2d'), U'\u4e2d');
  // Samples of the control characters below 0x20, of DEL and of 0x80 to 0x9f. Each becomes one
  // space and not nothing, so the cell still fills its column.
  for (char32_t c : {0x00, 0x07, 0x09, 0x0a, 0x0d, 0x1b, 0x1f, 0x7f, 0x80, 0x9b, 0x9f}) {
    EXPECT_EQ(printable(c), U' ') << uint32_t(c);
  }
  // These take no column by themselves, so sending them alone would shift the rest of the row to
  // the left.
  EXPECT_EQ(printable(0x200B), U' ') << "zero width";
  EXPECT_EQ(printable(0x0301), U' ') << "combining";
  // Surrogates and values above 0x10FFFF have no valid UTF-8 form.
  EXPECT_EQ(printable(0xD800), 0xFFFDu);
  EXPECT_EQ(printable(0x110000), 0xFFFDu);
}

std::string written(const std::vector<Cell>& cells, const std::vector<uint8_t>& dirty, uint32_t columns) {
  std::string out;
  write_cells(out, cells, dirty, columns);
  return out;
}

TEST(WriteCells, RunsStylesAndColours) {
  auto cells = row_of(U"abcdefgh");  // 4 columns, 2 rows
  cells[1].bold = 1;
  cells[2].bold = 1;
  cells[2].fg = Color::rgb(1, 0, 0);
  // With no cell flagged, not even the opening reset is written.
  EXPECT_EQ(written(cells, flags({0, 0, 0, 0, 0, 0, 0, 0}), 4), "");
  // Indexes 1 and 2 are neighbours and share one cursor move; c repeats only the foreground, since
  // bold and background carry over. Index 6 is row 2, column 3. Turning bold off there takes a
  // full reset, which also loses the colours, so both are sent again, and h then needs nothing but
  // itself.
  EXPECT_EQ(written(cells, flags({0, 1, 1, 0, 0, 0, 1, 1}), 4),
            "\x1b[0m"
            "\x1b[1;2H\x1b[0m\x1b[1m\x1b[38;2;255;255;255m\x1b[48;2;0;0;0mb"
            "\x1b[38;2;255;0;0mc"
            "\x1b[2;3H\x1b[0m\x1b[38;2;255;255;255m\x1b[48;2;0;0;0mg"
            "h");
}

TEST(WriteCells, WideCharactersAndUnsafeText) {
  struct Case {
    const char* name;
    std::u32string text;
    uint32_t columns;
    std::string want;
  };
  const std::string intro = "\x1b[0m\x1b[1;1H\x1b[38;2;255;255;255m\x1b[48;2;0;0;0m";
  // The right half of a wide character writes nothing, because the terminal fills both columns
  // itself. A half without its character, or a character without room or without its half, becomes
  // a space so that later columns stay in place. With ESC replaced by a space, "[2J" is plain
  // text; U+009B is the one-character form of ESC and "[".
  const Case cases[] = {
      {"wide with its half", U"a\u4e2d\0b"s, 4,
       intro + "a\xe4\xb8\xad"
               "b"},
      {"stray half", U"a\0b"s, 3, intro + "a b"},
      {"wide at the last column", U"ab\u4e2d", 3, intro + "ab "},
      {"wide without its half", U"\u4e2dx", 2, intro + " x"},
      {"escape and newline", U"a\x1b[2Jb\n", 7, intro + "a [2Jb "},
      {"C1 control", U"\u009b31m", 4, intro + " 31m"},
  };
  for (const auto& c : cases) {
    const auto cells = row_of(c.text);
    // Every cell is flagged, and `columns` equals the length of the text, so each case is one full
    // row.
    EXPECT_EQ(written(cells, std::vector<uint8_t>(cells.size(), 1), c.columns), c.want) << c.name;
  }
}

}  // namespace
