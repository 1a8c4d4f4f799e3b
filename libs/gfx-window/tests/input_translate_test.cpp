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
    st.pending = &pending;
    st.window_w = 800;
    st.window_h = 600;
  }
  void send(const SDL_Event& e) { translate_window_event(e, st, zoom); }
  void key(SDL_Keycode sym, uint16_t mod = KMOD_NONE, bool down = true) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    send(e);
  }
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
  void button(uint8_t b, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = b;
    send(e);
  }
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

}  // namespace

TEST(WindowInput, KeysBecomeCharactersOrNamedKeys) {
  Translator t;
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
  t.motion(100, 40);
  t.button(SDL_BUTTON_LEFT, false);
  t.button(SDL_BUTTON_RIGHT, true);
  t.button(SDL_BUTTON_RIGHT, false);
  t.button(SDL_BUTTON_MIDDLE, true);
  t.zoom = 1.0f;
  t.wheel(0, 1);
  t.key(SDLK_LSHIFT, KMOD_LSHIFT);
  t.wheel(0, 1);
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
