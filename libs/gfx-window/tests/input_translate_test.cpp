/*
 * Feeds hand-built SDL events to translate_window_event and compares the input events it queues
 * with an exact expected list, without opening a window. Translator holds the queue, the input
 * state and the zoom, so modifiers, pointer position and composition carry over from one event to
 * the next within a test. Order therefore matters: a key event comes before the text it produces,
 * and a move before the press that uses its position. The last test replays whole typing scripts
 * through run_typing, each on a fresh Translator.
 */
#include "gfx-window/input_translate.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace gfx;
using namespace gfx::window::app;
using input::InputEvent;
using input::Key;
using input::Modifiers;

namespace {

struct Translator {
  std::vector<InputEvent> pending;
  InputState st;
  float zoom = 1.0f;  // zoom step 4: cells of 8 by 16 pixels

  Translator() {
    // The state points at this object's own vector, so a copied or moved Translator would still
    // queue into the old one. Keep it as a local and copy only pending out.
    st.pending = &pending;
    st.window_w = 800;
    st.window_h = 600;
  }
  // Zoom is passed on each call, so a test can change it between two events.
  void send(const SDL_Event& e) { translate_window_event(e, st, zoom); }
  void key(SDL_Keycode sym, uint16_t mod = KMOD_NONE, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    send(e);
  }
  // Composition text and committed text sit in different members of the event union, so the type
  // decides which is filled. The event starts zeroed and one byte less than the buffer is copied,
  // which keeps the terminator; longer text is cut.
  void text(const char* t, uint32_t type = SDL_TEXTINPUT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT)
      std::strncpy(e.text.text, t, sizeof e.text.text - 1);
    else
      std::strncpy(e.edit.text, t, sizeof e.edit.text - 1);
    send(e);
  }
  void motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    send(e);
  }
  // Carries no coordinates of its own: the expected positions come from the last motion, which the
  // state remembers.
  void button(uint8_t b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = b;
    send(e);
  }
  // The integer fields drop the fraction, as a coarse wheel report would, while the precise fields
  // keep it.
  void wheel(float x, float y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.x = int(x);
    e.wheel.y = int(y);
    e.wheel.preciseX = x;
    e.wheel.preciseY = y;
    send(e);
  }
};

const Modifiers kNone{};
const Modifiers kShift{.shift = true};
const Modifiers kCtrl{.ctrl = true};
const Modifiers kAlt{.alt = true};

}  // namespace

// Eleven events go in and seven come out. The first key press, F13, Pause and the release leave
// nothing, AC_BACK becomes Escape, and the logo key sets both ctrl and super.
TEST(WindowInput, KeysBecomeCharactersOrNamedKeys) {
  Translator t;
  // No event for the Shift key itself is sent: the Shift on 'A' is taken from the modifier field
  // of this key press.
  t.key(SDLK_a, KMOD_LSHIFT);  // typing goes through the text event
  t.text("A");
  t.key(SDLK_a, KMOD_LCTRL | KMOD_LSHIFT);  // with Control: the key's own character
  t.key(SDLK_SPACE, KMOD_LCTRL);
  t.key(SDLK_F13);
  t.key(SDLK_PAUSE);
  t.key(SDLK_AC_BACK);
  t.key(SDLK_F5);
  t.key(SDLK_TAB, KMOD_LSHIFT);
  t.key(SDLK_RETURN, KMOD_NONE, false);  // releases are dropped
  t.key(SDLK_c, KMOD_LGUI);              // the logo key is a command modifier
  std::vector<InputEvent> want = {
      InputEvent::Char{kShift, U'A'},
      InputEvent::Char{Modifiers{.ctrl = true, .shift = true}, U'a'},
      InputEvent::Char{kCtrl, U' '},
      InputEvent::Key{Key::Escape, 0, kNone},
      InputEvent::Key{Key::F, 5, kNone},
      InputEvent::Key{Key::Tab, 0, kShift},
      InputEvent::Char{Modifiers{.ctrl = true, .super = true}, U'c'},
  };
  EXPECT_EQ(t.pending, want);
}

TEST(WindowInput, TextWithControlIsNotDoubled) {
  Translator t;
  t.key(SDLK_q, KMOD_LALT);
  t.text("q");  // some systems still send the text
  ASSERT_EQ(t.pending.size(), 1u);
  EXPECT_EQ(t.pending[0], (InputEvent::Char{Modifiers{.alt = true}, U'q'}));
}

// While a composition is open, key presses queue nothing, but their modifiers still count
// afterwards.
TEST(WindowInput, InputMethodCompositionAndCommit) {
  Translator t;
  t.text("ni", SDL_TEXTEDITING);
  EXPECT_TRUE(t.st.ime_composing);
  t.key(SDLK_n);  // keys belong to the input method meanwhile
  t.key(SDLK_RETURN);
  t.key(SDLK_LSHIFT, KMOD_LSHIFT);
  t.text("你好");
  EXPECT_FALSE(t.st.ime_composing);
  // Two characters, without modifiers even though Shift is held.
  EXPECT_EQ(t.pending,
            (std::vector<InputEvent>{InputEvent::Char{kNone, U'你'}, InputEvent::Char{kNone, U'好'}}));

  // Alt pressed during the composition is still held at the commit, so the text is dropped as that
  // of a command.
  Translator alt;
  alt.text("x", SDL_TEXTEDITING);
  alt.key(SDLK_LALT, KMOD_LALT);
  alt.text("é");
  EXPECT_TRUE(alt.pending.empty());
}

TEST(WindowInput, TextDecodesScalars) {
  std::vector<InputEvent> out;
  text_to_events(out, "\xC3\xA9", kShift);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0], (InputEvent::Char{kShift, char32_t(233)}));
  out.clear();
  // Four events: 'a', then one for each of the three bytes that form no character. The cut-off
  // sequence E2 82 thus counts as two.
  text_to_events(out, "a\xFF\xE2\x82", kNone);  // broken bytes are replaced, never dropped silently
  EXPECT_EQ(out.size(), 4u);
  EXPECT_EQ(out[1], (InputEvent::Char{kNone, U'\uFFFD'}));
  out.clear();
  text_to_events(out, "", kNone);
  EXPECT_TRUE(out.empty());
}

TEST(WindowInput, PointerButtonsAndWheel) {
  Translator t;
  t.button(SDL_BUTTON_LEFT, true);  // before any move: at (0, 0)
  t.zoom = 1.25f;                   // step 5: cells of 10 by 20
  // 100 / 10 = 10 columns and 40 / 20 = 2 rows.
  t.motion(100, 40);
  t.button(SDL_BUTTON_LEFT, false);
  t.button(SDL_BUTTON_RIGHT, true);
  t.button(SDL_BUTTON_RIGHT, false);
  t.button(SDL_BUTTON_MIDDLE, true);
  // The pointer stays at (10, 2) in the wheel events below, though pixel (100, 40) would now be
  // (12.5, 2.5): the position is kept in cells and changes with the next move, not with the zoom.
  t.zoom = 1.0f;
  // One notch up scrolls by -3 vertically; with Shift held the same notch becomes -3 horizontally.
  t.wheel(0, 1);
  t.key(SDLK_LSHIFT, KMOD_LSHIFT);
  t.wheel(0, 1);
  // Leaving the window is reported as a move to (-1, -1), and a press without a new move stays
  // there.
  SDL_Event leave{};
  leave.type = SDL_WINDOWEVENT;
  leave.window.event = SDL_WINDOWEVENT_LEAVE;
  t.send(leave);
  t.button(SDL_BUTTON_LEFT, true);
  std::vector<InputEvent> want = {
      InputEvent::MouseDown{{0, 0}},
      InputEvent::MouseMove{{10, 2}},
      InputEvent::MouseUp{{10, 2}},
      InputEvent::RightMouseDown{{10, 2}},
      InputEvent::Wheel{false, {10, 2}, {0, -3}},
      InputEvent::Wheel{false, {10, 2}, {-3, 0}},
      InputEvent::MouseMove{{-1, -1}},
      InputEvent::MouseDown{{-1, -1}},
  };
  EXPECT_EQ(t.pending, want);
}

TEST(WindowInput, TouchAndDrops) {
  Translator t;
  SDL_Event f{};
  f.type = SDL_FINGERDOWN;
  // Finger positions are fractions of the window: 0.5 * 800 / 8 = 50 columns and 0.5 * 600 / 16 =
  // 18.75 rows, with the fraction kept.
  f.tfinger.x = 0.5f;  // of an 800 by 600 window
  f.tfinger.y = 0.5f;
  t.send(f);
  f.type = SDL_FINGERUP;
  t.send(f);
  // Mouse events that SDL makes up for a touch are not counted twice.
  SDL_Event m{};
  m.type = SDL_MOUSEBUTTONDOWN;
  m.button.which = SDL_TOUCH_MOUSEID;
  m.button.button = SDL_BUTTON_LEFT;
  t.send(m);
  // An array on the stack, since the event wants a writable char pointer. The translation must not
  // free it, and the expected event compares the text, not the pointer.
  char path[] = "/tmp/a b.txt";
  SDL_Event d{};
  d.type = SDL_DROPFILE;
  d.drop.file = path;
  t.send(d);
  std::vector<InputEvent> want = {
      InputEvent::MouseDown{{50, 18.75f}},
      InputEvent::MouseUp{{50, 18.75f}},
      InputEvent::FileDropped{"/tmp/a b.txt"},
  };
  EXPECT_EQ(t.pending, want);
}

namespace {

// One SDL event of a typing script: a key pressed (repeat: held down),
// released, a text, or an input-method composition.
struct TypingStep {
  // Down, Repeat and Up use sym and mod; Text and Compose use only text.
  enum Kind { Down, Repeat, Up, Text, Compose } kind;
  SDL_Keycode sym = SDLK_UNKNOWN;
  uint16_t mod = KMOD_NONE;
  const char* text = "";
};

TypingStep press(SDL_Keycode sym, uint16_t mod = KMOD_NONE) { return {TypingStep::Down, sym, mod}; }
TypingStep hold(SDL_Keycode sym, uint16_t mod = KMOD_NONE) { return {TypingStep::Repeat, sym, mod}; }
TypingStep release(SDL_Keycode sym, uint16_t mod = KMOD_NONE) { return {TypingStep::Up, sym, mod}; }
TypingStep typed(const char* t) { return {TypingStep::Text, SDLK_UNKNOWN, KMOD_NONE, t}; }
TypingStep composing(const char* t) { return {TypingStep::Compose, SDLK_UNKNOWN, KMOD_NONE, t}; }

// One Translator serves all steps, so a modifier or composition from an early step affects later
// ones. Key events are built here because Translator::key cannot mark a repeat.
std::vector<InputEvent> run_typing(const std::vector<TypingStep>& steps) {
  Translator t;
  for (const TypingStep& s : steps) {
    if (s.kind == TypingStep::Text || s.kind == TypingStep::Compose) {
      t.text(s.text, s.kind == TypingStep::Text ? SDL_TEXTINPUT : SDL_TEXTEDITING);
      continue;
    }
    SDL_Event e{};
    e.type = s.kind == TypingStep::Up ? SDL_KEYUP : SDL_KEYDOWN;
    e.key.repeat = s.kind == TypingStep::Repeat;
    e.key.keysym.sym = s.sym;
    e.key.keysym.mod = s.mod;
    t.send(e);
  }
  return t.pending;
}

// One event per code point, all with the same modifiers, so U"xxx" expects three separate events.
std::vector<InputEvent> typed_chars(std::u32string_view want, Modifiers mods = {}) {
  std::vector<InputEvent> out;
  for (char32_t c : want) out.emplace_back(InputEvent::Char{mods, c});
  return out;
}

}  // namespace

// Key and text events in the orders SDL delivers them, and what reaches
// the application: each typed character once, command keys as keys only.
TEST(WindowInput, TypedTextArrivesOnce) {
  const uint16_t shift = KMOD_LSHIFT;
  const Modifiers ctrl_shift{.ctrl = true, .shift = true};
  struct Case {
    const char* name;
    std::vector<TypingStep> steps;
    std::vector<InputEvent> want;
  };
  // The Right Alt cases are the subtle ones. The final w, with no text after it, must already be
  // queued as Alt+w, so text that does follow a key must be able to replace the command: q then
  // "@" leaves just '@' without Alt, while q then "q" leaves Alt+q. Shift survives the
  // replacement, as '⅛' shows. With Left Alt, or with Control added, even "@" is dropped and the
  // command stays.
  const Case cases[] = {
      {"space", {press(SDLK_SPACE), typed(" "), release(SDLK_SPACE)}, typed_chars(U" ")},
      {"a phrase with spaces",
       {press(SDLK_w), typed("w"), release(SDLK_w), press(SDLK_SPACE), typed(" "), release(SDLK_SPACE),
        press(SDLK_f), typed("f"), release(SDLK_f)},
       typed_chars(U"w f")},
      {"shifted letters, digits and space",
       {press(SDLK_LSHIFT, shift), press(SDLK_a, shift), typed("A"), press(SDLK_1, shift), typed("!"),
        press(SDLK_SPACE, shift), typed(" "), release(SDLK_LSHIFT)},
       typed_chars(U"A! ", kShift)},
      {"key repeat",
       {press(SDLK_x), typed("x"), hold(SDLK_x), typed("x"), hold(SDLK_x), typed("x"), release(SDLK_x),
        press(SDLK_SPACE), typed(" "), hold(SDLK_SPACE), typed(" "), release(SDLK_SPACE)},
       typed_chars(U"xxx  ")},
      {"keypad digit", {press(SDLK_KP_1), typed("1"), release(SDLK_KP_1)}, typed_chars(U"1")},
      {"dead key then letter", {press(SDLK_UNKNOWN), press(SDLK_e), typed("é")}, typed_chars(U"é")},
      {"input-method commit after composing",
       {composing("n"), press(SDLK_n), composing("ni"), press(SDLK_SPACE), composing(""), typed("你"),
        press(SDLK_SPACE), typed(" ")},
       typed_chars(U"你 ")},
      {"input-method commit without composing", {typed("日本")}, typed_chars(U"日本")},
      {"command keys type nothing",
       {press(SDLK_RETURN), typed("\r"), press(SDLK_TAB), typed("\t"), press(SDLK_BACKSPACE), typed("\x7f"),
        press(SDLK_LEFT), hold(SDLK_LEFT)},
       {InputEvent::Key{Key::Enter, 0, kNone}, InputEvent::Key{Key::Tab, 0, kNone},
        InputEvent::Key{Key::Backspace, 0, kNone}, InputEvent::Key{Key::Left, 0, kNone},
        InputEvent::Key{Key::Left, 0, kNone}}},
      {"Control with a letter or Space is a command, its text dropped",
       {press(SDLK_LCTRL, KMOD_LCTRL), press(SDLK_k, KMOD_LCTRL), typed("k"), press(SDLK_SPACE, KMOD_LCTRL),
        typed(" "), press(SDLK_v, KMOD_LCTRL | shift), release(SDLK_LCTRL)},
       {InputEvent::Char{kCtrl, U'k'}, InputEvent::Char{kCtrl, U' '}, InputEvent::Char{ctrl_shift, U'v'}}},
      {"Right Alt as AltGr types the layout's character",
       {press(SDLK_RALT, KMOD_RALT), press(SDLK_q, KMOD_RALT), typed("@"), press(SDLK_e, KMOD_RALT),
        typed("€"), press(SDLK_7, KMOD_RALT | shift), typed("⅛")},
       {InputEvent::Char{kNone, U'@'}, InputEvent::Char{kNone, U'€'}, InputEvent::Char{kShift, U'⅛'}}},
      {"Right Alt as Alt, and Left Alt, stay commands",
       {press(SDLK_q, KMOD_RALT), typed("q"), press(SDLK_q, KMOD_RALT | shift), typed("Q"),
        press(SDLK_q, KMOD_LALT), typed("@"), press(SDLK_q, KMOD_RALT | KMOD_LCTRL), typed("@"),
        press(SDLK_w, KMOD_RALT)},
       {InputEvent::Char{kAlt, U'q'}, InputEvent::Char{Modifiers{.alt = true, .shift = true}, U'q'},
        InputEvent::Char{kAlt, U'q'}, InputEvent::Char{Modifiers{.ctrl = true, .alt = true}, U'q'},
        InputEvent::Char{kAlt, U'w'}}},
  };
  // A mismatch names its case and the remaining cases still run.
  for (const Case& c : cases) EXPECT_EQ(run_typing(c.steps), c.want) << c.name;
}
