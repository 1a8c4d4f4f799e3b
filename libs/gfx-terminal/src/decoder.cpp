// Terminal input bytes to events.

#include "gfx-terminal/decoder.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "text/utf8.hpp"

namespace gfx::tui {
namespace {

constexpr char kEsc = '\x1b';
// Six bytes; take_paste holds back up to five of them when a read ends inside the marker.
constexpr std::string_view kPasteEnd = "\x1b[201~";
// Longest CSI sequence accepted; longer ones are dropped as garbage.
constexpr size_t kMaxCsi = 64;

// The byte count of the UTF-8 sequence a lead byte starts (1 for bytes that
// cannot start one: the decoder turns those into U+FFFD).
size_t utf8_length(unsigned char b) {
  // With 1 for a bad lead byte, the callers never wait for more input on its account.
  const size_t n = text::sequence_length(b);
  return n == 0 ? 1 : n;
}

// xterm modifier parameter: 1 + (shift 1, alt 2, ctrl 4, super 8).
Modifiers modifiers_of(uint32_t param) {
  // 6 gives m = 5, which is shift and ctrl. Both 0 and 1 give no modifiers.
  const uint32_t m = param > 0 ? param - 1 : 0;
  return {.ctrl = (m & 4) != 0, .alt = (m & 2) != 0, .shift = (m & 1) != 0, .super = (m & 8) != 0};
}

// The sub-parameter after the modifiers: "1;5:3" is a release. An absent one reads as 0 and counts
// as a press.
KeyKind kind_of(uint32_t sub) {
  if (sub == 2) return KeyKind::Repeat;
  if (sub == 3) return KeyKind::Release;
  return KeyKind::Press;
}

// A single byte typed on its own (or after ESC, with alt).
KeyEvent control_or_char(char32_t c, Modifiers mods) {
  switch (c) {
    case 0x0D:
      return key(KeyCode::Enter, mods);
    case 0x09:
      return key(KeyCode::Tab, mods);
    case 0x7F:
      return key(KeyCode::Backspace, mods);
    case 0x1B:
      return key(KeyCode::Esc, mods);
    case 0x00:
      mods.ctrl = true;
      return char_key(U' ', mods);
    default:
      break;
  }
  if (c >= 0x01 && c <= 0x1A) {
    mods.ctrl = true;
    // 0x03 gives 'c' with ctrl, the form in which Ctrl+C arrives in raw mode.
    return char_key(c - 0x01 + U'a', mods);
  }
  if (c >= 0x1C && c <= 0x1F) {
    mods.ctrl = true;
    // 0x1C to 0x1F become Ctrl+4 to Ctrl+7.
    return char_key(c - 0x1C + U'4', mods);
  }
  return char_key(c, mods);
}

// Parameters of a CSI sequence: up to eight numbers separated by ';', each
// with an optional ':' sub-parameter (the first one kept).
struct Params {
  std::array<uint32_t, 8> v{};
  std::array<uint32_t, 8> sub{};
  size_t n = 0;
  char prefix = 0;  // '<', '?', '>' or '=' before the numbers
  // An omitted parameter and an explicit 0 both give the fallback, so ";5" still has its first
  // number defaulted.
  uint32_t at(size_t i, uint32_t fallback) const { return i < n && v[i] != 0 ? v[i] : fallback; }
};

// Fills p from the bytes between "ESC [" and the final byte; false means the sequence is to be
// dropped. "1;5:3" gives v = {1, 5}, sub = {0, 3} and n = 2. An empty body, or a prefix alone,
// leaves n at 0.
bool parse_params(std::string_view body, Params& p) {
  size_t i = 0;
  if (!body.empty() && (body[0] == '<' || body[0] == '?' || body[0] == '>' || body[0] == '='))
    p.prefix = body[i++];
  if (i == body.size()) return true;
  p.n = 1;
  bool in_sub = false;
  for (; i < body.size(); ++i) {
    const char c = body[i];
    if (c >= '0' && c <= '9') {
      uint32_t& slot = in_sub ? p.sub[p.n - 1] : p.v[p.n - 1];
      // Tested before the multiplication, so a slot ends at 1000009 at most and cannot overflow.
      if (slot > 100000) return false;
      slot = slot * 10 + static_cast<uint32_t>(c - '0');
    } else if (c == ';') {
      // A ninth parameter rejects the whole sequence rather than being ignored.
      if (p.n == p.v.size()) return false;
      ++p.n;
      in_sub = false;
    } else if (c == ':') {
      in_sub = true;
    } else {
      return false;
    }
  }
  return true;
}

// Gives the key without modifiers or kind; decode_csi sets both afterwards.
std::optional<KeyEvent> tilde_key(uint32_t code) {
  switch (code) {
    case 1:
    case 7:
      return key(KeyCode::Home);
    case 2:
      return key(KeyCode::Insert);
    case 3:
      return key(KeyCode::Delete);
    case 4:
    case 8:
      return key(KeyCode::End);
    case 5:
      return key(KeyCode::PageUp);
    case 6:
      return key(KeyCode::PageDown);
    default:
      break;
  }
  // F1..F20 as xterm numbers them, with the gaps at 16, 22, 27 and 30.
  static constexpr std::array<uint8_t, 35> fn = {0,  0,  0,  0, 0,  0,  0, 0,  0,  0,  0, 1,
                                                 2,  3,  4,  5, 0,  6,  7, 8,  9,  10, 0, 11,
                                                 12, 13, 14, 0, 15, 16, 0, 17, 18, 19, 20};
  // Code 15 gives F5 and 24 gives F12; a 0 in the table marks a number without a key.
  if (code < fn.size() && fn[code] != 0) return f_key(fn[code]);
  return std::nullopt;
}

// Serves both forms of these keys, "ESC O" with a letter and "ESC [" with optional parameters
// before the letter.
std::optional<KeyEvent> letter_key(char final_byte) {
  switch (final_byte) {
    case 'A':
      return key(KeyCode::Up);
    case 'B':
      return key(KeyCode::Down);
    case 'C':
      return key(KeyCode::Right);
    case 'D':
      return key(KeyCode::Left);
    case 'H':
      return key(KeyCode::Home);
    case 'F':
      return key(KeyCode::End);
    case 'E':
      return key(KeyCode::KeypadBegin);
    case 'P':
      return f_key(1);
    case 'Q':
      return f_key(2);
    case 'R':
      return f_key(3);
    case 'S':
      return f_key(4);
    default:
      return std::nullopt;
  }
}

// An SGR (or X10) mouse report: button byte cb, one-based column and row.
MouseEvent mouse_event(uint32_t cb, uint32_t x, uint32_t y, bool release) {
  MouseEvent m;
  // Cells count from 0 in the event; a reported 0 stays 0 instead of wrapping around.
  m.column = x > 0 ? x - 1 : 0;
  m.row = y > 0 ? y - 1 : 0;
  m.mods = {.ctrl = (cb & 16) != 0, .alt = (cb & 8) != 0, .shift = (cb & 4) != 0};
  const uint32_t low = cb & 3;
  static constexpr MouseButton buttons[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right,
                                            MouseButton::Other};
  m.button = (cb & 128) != 0 ? MouseButton::Other : buttons[low];
  // The wheel bit is tested first, since the low bits then name a direction and not a button: 65
  // is ScrollDown, and 80 is ScrollUp with ctrl.
  if ((cb & 64) != 0 && (cb & 128) == 0) {
    static constexpr MouseKind wheel[] = {MouseKind::ScrollUp, MouseKind::ScrollDown, MouseKind::ScrollLeft,
                                          MouseKind::ScrollRight};
    m.kind = wheel[low];
    m.button = MouseButton::Other;
  } else if ((cb & 32) != 0) {
    // Low bits of 3 mean no button is held: 35 is plain motion, 32 a drag with the left button.
    m.kind = low == 3 ? MouseKind::Moved : MouseKind::Drag;
  } else if (release || low == 3) {
    // The legacy report has no release flag and uses low bits of 3 instead, so the button that
    // went up is unknown there and reads as Other.
    m.kind = MouseKind::Up;
  } else {
    m.kind = MouseKind::Down;
  }
  return m;
}

}  // namespace

void Decoder::feed(std::string_view bytes) {
  // Consumed bytes are removed only when nothing is left, or when they exceed 4096 and half the
  // buffer, so that small reads do not shift the rest each time. With pos_ at 5000, a buffer of
  // 8000 is compacted and one of 12000 is not.
  if (pos_ > 0 && pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  } else if (pos_ > 4096 && pos_ * 2 > buf_.size()) {
    buf_.erase(0, pos_);
    pos_ = 0;
  }
  buf_.append(bytes);
}

// Returns one event per call, passing over skipped sequences on the way. An incomplete sequence
// stays in the buffer for the next feed, unless final is set: then decode must settle on what is
// there, which is how a lone ESC becomes the Esc key.
std::optional<TermEvent> Decoder::next(bool final) {
  while (pos_ < buf_.size()) {
    if (pasting_) {
      // An open paste waits for its end marker even when final is set. The repair runs on the
      // collected text, so a character split between two feeds is whole again by then.
      if (auto paste = take_paste()) return PasteEvent{text::repair(*paste)};
      return std::nullopt;
    }
    TermEvent ev;
    size_t used = 0;
    const Step step = decode(final, ev, used);
    if (step == Step::Incomplete) return std::nullopt;
    pos_ += used;
    if (step == Step::PasteStart) {
      pasting_ = true;
      paste_.clear();
      continue;
    }
    if (step == Step::Event) return ev;
  }
  return std::nullopt;
}

// Moves paste text from the buffer, scanning each byte once; the whole
// text once its end marker has arrived. Bytes past max_paste_bytes are
// dropped: the paste is cut to fewer characters later anyway.
std::optional<std::string> Decoder::take_paste() {
  const std::string_view rest = std::string_view(buf_).substr(pos_);
  const size_t end = rest.find(kPasteEnd);
  const auto keep = [&](std::string_view part) {
    if (paste_.size() < max_paste_bytes) paste_.append(part.substr(0, max_paste_bytes - paste_.size()));
  };
  if (end == std::string_view::npos) {
    // The last bytes may begin the end marker: they wait for the rest.
    const size_t take = rest.size() > kPasteEnd.size() - 1 ? rest.size() - (kPasteEnd.size() - 1) : 0;
    // Of 20 bytes without a marker, 15 are moved and 5 stay. Nothing is lost if the marker's first
    // bytes were among them.
    keep(rest.substr(0, take));
    pos_ += take;
    return std::nullopt;
  }
  keep(rest.substr(0, end));
  // Advances past the marker too, even when keep dropped text over the limit; otherwise the marker
  // would be decoded as input.
  pos_ += end + kPasteEnd.size();
  pasting_ = false;
  return std::exchange(paste_, {});
}

// Decodes the one item at pos_ without changing any state; next applies used and the step. The
// buffer must hold at least one unread byte, which the loop in next ensures.
Decoder::Step Decoder::decode(bool final, TermEvent& out, size_t& used) const {
  const std::string_view rest = std::string_view(buf_).substr(pos_);
  const auto b = static_cast<unsigned char>(rest[0]);
  if (b == 0x1B) return decode_escape(final, out, used);
  if (b < 0x80) {
    used = 1;
    out = control_or_char(b, {});
    return Step::Event;
  }
  const size_t need = utf8_length(b);
  if (rest.size() < need) {
    // Stop at a byte that cannot continue the sequence: it is bad already.
    bool bad = false;
    // E2 82 waits for its third byte, while E2 41 is decoded at once because 41 cannot continue
    // it.
    for (size_t k = 1; k < rest.size(); ++k) bad |= (static_cast<unsigned char>(rest[k]) & 0xC0) != 0x80;
    if (!final && !bad) return Step::Incomplete;
  }
  size_t i = 0;
  const char32_t c = text::next(rest, i);
  used = i;
  out = char_key(c);
  return Step::Event;
}

Decoder::Step Decoder::decode_escape(bool final, TermEvent& out, size_t& used) const {
  const std::string_view rest = std::string_view(buf_).substr(pos_);
  if (rest.size() == 1) {
    // A lone ESC may be the key or the start of a sequence; only final decides for the key.
    if (!final) return Step::Incomplete;
    used = 1;
    out = key(KeyCode::Esc);
    return Step::Event;
  }
  const char c = rest[1];
  if (c == '[') return decode_csi(final, out, used);
  if (c == 'O') {
    if (rest.size() < 3) {
      if (!final) return Step::Incomplete;
      used = 2;
      out = char_key(U'O', {.alt = true});
      return Step::Event;
    }
    // Set before the lookup, so that an unknown letter is dropped together with its "ESC O".
    used = 3;
    if (auto k = letter_key(rest[2])) {
      out = *k;
      return Step::Event;
    }
    return Step::Skip;
  }
  if (c == kEsc) {
    // Only the first ESC is used, as the second may open a sequence: ESC ESC [ A gives Esc, then
    // Up.
    used = 1;
    out = key(KeyCode::Esc);
    return Step::Event;
  }
  // Alt with the key that follows.
  const auto b = static_cast<unsigned char>(c);
  if (b < 0x80) {
    used = 2;
    // ESC followed by 0x03 gives Ctrl+Alt+C, as the control byte adds ctrl to the alt passed in.
    out = control_or_char(b, {.alt = true});
    return Step::Event;
  }
  const size_t need = utf8_length(b);
  if (rest.size() < 1 + need && !final) return Step::Incomplete;
  // Starts behind the ESC, so the index after decoding counts it as well.
  size_t i = 1;
  const char32_t ch = text::next(rest, i);
  used = i;
  out = char_key(ch, {.alt = true});
  return Step::Event;
}

Decoder::Step Decoder::decode_csi(bool final, TermEvent& out, size_t& used) const {
  const std::string_view rest = std::string_view(buf_).substr(pos_);
  // ESC [ then parameter bytes 0x30..0x3F, intermediates 0x20..0x2F, and a
  // final byte 0x40..0x7E. The legacy mouse report ESC [ M takes three raw
  // bytes after it.
  size_t i = 2;
  while (i < rest.size() && i < kMaxCsi) {
    const auto b = static_cast<unsigned char>(rest[i]);
    if (b >= 0x40 && b <= 0x7E) break;
    if (b < 0x20 || b > 0x3F) {
      // The offending byte is left unread, so an ESC that cuts a sequence short still starts its
      // own. At least "ESC [" is used up, so next always moves on.
      used = i;  // garbage: drop what came so far, decode the byte on its own
      return Step::Skip;
    }
    ++i;
  }
  if (i >= kMaxCsi) {
    used = i;
    return Step::Skip;
  }
  if (i == rest.size()) {
    if (!final) return Step::Incomplete;
    // Just "ESC [" is taken as Alt+[; parameter bytes that came after it are decoded as keys of
    // their own.
    used = 2;
    out = char_key(U'[', {.alt = true});
    return Step::Event;
  }
  const char fin = rest[i];
  const std::string_view body = rest.substr(2, i - 2);
  used = i + 1;

  // The empty body tells the legacy report from an SGR one, which also ends in 'M' but has
  // parameters.
  if (fin == 'M' && body.empty()) {
    if (rest.size() < 6) {
      if (!final) return Step::Incomplete;
      used = rest.size();
      return Step::Skip;
    }
    used = 6;
    const auto at = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(rest[k])); };
    // Each value is sent with 32 added; a smaller byte would wrap around in the subtractions
    // below. The bytes 32, 33, 33 are a left press in the top-left cell.
    if (at(3) < 32 || at(4) < 32 || at(5) < 32) return Step::Skip;
    const uint32_t cb = at(3) - 32;
    out = mouse_event(cb, at(4) - 32, at(5) - 32, false);
    return Step::Event;
  }

  Params p;
  if (!parse_params(body, p)) return Step::Skip;

  if (p.prefix == '<') {
    if ((fin != 'M' && fin != 'm') || p.n < 3) return Step::Skip;
    // "<0;10;5M" is a left press at column 9, row 4; the same with 'm' is its release.
    out = mouse_event(p.v[0], p.v[1], p.v[2], fin == 'm');
    return Step::Event;
  }
  // Other prefixes do not mark keys here, so these sequences are dropped whole.
  if (p.prefix != 0) return Step::Skip;

  // Has to precede the key lookup, where 200 is unknown and the paste text would then be read as
  // typing.
  if (fin == '~' && p.at(0, 0) == 200) return Step::PasteStart;
  if (fin == 'I' && body.empty()) {
    out = FocusEvent{true};
    return Step::Event;
  }
  if (fin == 'O' && body.empty()) {
    out = FocusEvent{false};
    return Step::Event;
  }
  if (fin == 'Z') {
    KeyEvent k = key(KeyCode::BackTab, modifiers_of(p.at(1, 1)));
    // BackTab carries shift even when the sequence has no modifier parameter.
    k.mods.shift = true;
    out = k;
    return Step::Event;
  }
  if (fin == 'u') {
    // The number is a character code: "99;5u" is Ctrl+C, "13;2u" Shift+Enter. Codes of named keys
    // are tested before the character ranges.
    const uint32_t code = p.at(0, 0);
    const Modifiers mods = modifiers_of(p.at(1, 1));
    const KeyKind kind = kind_of(p.n > 1 ? p.sub[1] : 0);
    KeyEvent k;
    if (code == 13) {
      k = key(KeyCode::Enter, mods, kind);
    } else if (code == 9) {
      k = key(KeyCode::Tab, mods, kind);
    } else if (code == 127 || code == 8) {
      k = key(KeyCode::Backspace, mods, kind);
    } else if (code == 27) {
      k = key(KeyCode::Esc, mods, kind);
    } else if (code >= 0x20 && code < 0xE000 && !(code >= 0x7F && code <= 0x9F) && !(code >= 0xD800)) {
      k = char_key(code, mods, kind);
    } else if (code >= 0xE000 && code <= 0xF8FF) {
      return Step::Skip;  // functional keys of the extended protocol: none we use
    } else if (code >= 0xF900 && code <= 0x10FFFF) {
      k = char_key(code, mods, kind);
    } else {
      // Reached by the remaining control codes and by surrogates, which are no characters.
      return Step::Skip;
    }
    out = k;
    return Step::Event;
  }
  std::optional<KeyEvent> k;
  uint32_t mod_param = 1;
  uint32_t kind_param = 0;
  if (fin == '~') {
    k = tilde_key(p.at(0, 0));
    mod_param = p.at(1, 1);
    kind_param = p.n > 1 ? p.sub[1] : 0;
  } else {
    k = letter_key(fin);
    // "1;5C" is Ctrl+Right; a bare "C" falls back to 1, no modifiers.
    mod_param = p.at(1, 1);
    kind_param = p.n > 1 ? p.sub[1] : 0;
  }
  // The length is already set, so an unknown sequence disappears as a whole.
  if (!k) return Step::Skip;
  k->mods = modifiers_of(mod_param);
  k->kind = kind_of(kind_param);
  out = *k;
  return Step::Event;
}

}  // namespace gfx::tui
