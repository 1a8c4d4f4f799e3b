#pragma once
// The full-window view of a video player, built from a read-only
// description of the player's state: a loading view, an error view, or the
// current frame with optional subtitles, a seek-feedback badge, a centre
// play button and, while the controls ("chrome") are shown, a top bar (back,
// title, play state), a seek bar, transport buttons, the time and key hints.
//
// The view keeps no state and plays nothing: its handlers send PlayerMsg
// values, and the embedding application decides what they do and keeps the
// times the view reads (`shown_at`, `last_activity`, on the clock of `now`):
//
//   const ui::View<player::PlayerMsg> pv(v);
//   column.child(player::player_view(pv, theme, player.describe(), w, h, now).map(wrap_player));
//
// Keys on the whole view: Escape back, space play/pause, Left and Right
// seek 10 s, "f" chrome, "c" subtitles, "n" next, Ctrl+Q. Pointer movement
// sends Activity at most about once a second (always while the chrome is
// hidden, over the video). The seek-feedback badge shows for 0.7 s and
// fades out by 1.2 s after `shown_at`.
//
// Edges: negative times read 0:00; a duration of 0 or none gives an inert
// seek bar at 0 (none also reads "--:--"); a seek press maps the position on
// the bar to the duration, clamped to the bar's ends and saturating at the
// 64-bit limits (NaN seeks to 0); the played part of the bar stays within
// 0 and its full length for positions before 0 or past the end. Titles
// longer than the room the top bar leaves end in "…".
//
// Element ids: "player-back" (top bar, loading and error views),
// "player-back-2" and "player-retry" (error view), "player-center-toggle",
// "player-back10", "player-toggle", "player-fwd10", "player-next".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"

namespace ui_components::player {

struct PlayerMsg {
  struct TogglePause {};
  struct SeekBy {
    std::int64_t ms = 0;
  };
  struct SeekTo {
    std::int64_t ms = 0;
  };
  struct ToggleChrome {};
  struct ToggleSubtitles {};
  struct Activity {};
  struct VideoPressed {};
  struct VideoReleased {
    float fraction = 0;  // horizontal position over the area's width
  };
  struct Retry {};
  struct Next {};
  struct Back {};
  struct CtrlQPressed {};
  std::variant<TogglePause, SeekBy, SeekTo, ToggleChrome, ToggleSubtitles, Activity, VideoPressed,
               VideoReleased, Retry, Next, Back, CtrlQPressed>
      kind;
};

using PlayerElement = ui::element::Element<PlayerMsg>;

// The description handed to the view; texts are borrowed.
struct PlayerView {
  struct Loading {
    std::string_view title;
    std::string_view detail;
    float elapsed_secs = 0;
  };
  struct Failed {
    std::string_view title;
    std::string_view message;
    bool can_retry = false;
  };
  // The seek-feedback badge: how far the last seek went and when.
  struct Osd {
    std::int64_t delta_ms = 0;
    float shown_at = 0;
  };
  struct Playing {
    std::optional<std::int64_t> duration_ms;
    std::optional<Osd> osd;
    std::string_view title;
    const ui::element::Bitmap* frame = nullptr;  // none yet: "…"
    std::int64_t position_ms = 0;
    std::optional<std::string_view> info;
    std::optional<std::string_view> subtitle;
    float last_activity = 0;
    bool paused = false;
    bool seeking = false;
    bool chrome_visible = false;
    bool has_next = false;
  };
  std::variant<Loading, Failed, Playing> state;
};

// The whole view for an area of `width` x `height` cells at time `now`.
PlayerElement player_view(ui::View<PlayerMsg> v, const ui::Theme& theme, const PlayerView& view, float width,
                          float height, float now);

// ---- pieces -----------------------------------------------------------------

// The chevron and "Back", sending Back; id "player-back".
PlayerElement back_button(ui::View<PlayerMsg> v);
// The same form with another icon, label, message and id.
PlayerElement icon_label_button(ui::View<PlayerMsg> v, std::string_view icon, std::string_view label,
                                PlayerMsg message, std::string_view id);
// Under touch density a rounded box `icon_size` wide and `button_size` high
// around the icon; otherwise the icon alone, 1.5 x 1.
PlayerElement transport_button(ui::View<PlayerMsg> v, float radius, std::string_view icon, PlayerMsg message,
                               std::string_view id, float button_size, float icon_size);
// The large play button on a dark box, sending TogglePause.
PlayerElement center_toggle(ui::View<PlayerMsg> v, const ui::Theme& theme);
// A one-row bar with the back button above `content`.
PlayerElement with_back_bar(ui::View<PlayerMsg> v, PlayerElement content);
// The bar `width` cells wide: the played part (`fraction` of it, kept within
// 0 and 1), the knob, the rest.
PlayerElement seek_bar(ui::View<PlayerMsg> v, const ui::Theme& theme, float width, double fraction);
// Adds the player's key bindings to `element`.
PlayerElement player_keys(PlayerElement element);

// ---- conversions --------------------------------------------------------------

// "m:ss", or "h:mm:ss" from one hour on; negative times read 0:00.
std::string format_time(std::int64_t ms);
// The seek target of a press `x` cells along a bar `width` wide:
// duration x clamp(x / width, 0, 1), saturating at the 64-bit limits, NaN 0.
std::int64_t seek_target(std::int64_t duration_ms, float x, float width);
// The badge's opacity `age` seconds after its seek: 1 until 0.7, 0 from 1.2.
float osd_opacity(float age);
// The key hint for an area `width` cells wide.
std::string_view key_hint(float width, bool has_next);
// The title cut to the room the top bar leaves beside a status text of
// `status_bytes` bytes: max(width - 22 - status_bytes, 8) characters.
std::string fit_title(std::string_view title, float width, std::size_t status_bytes);

}  // namespace ui_components::player
