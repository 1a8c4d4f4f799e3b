/*
 * Builds the element tree of a video player for one of three states: loading, failed or playing.
 * The tree is made from a snapshot of the state plus the current time, and clicks, keys and
 * pointer events come back as messages, so nothing here changes playback itself. While playing,
 * the picture is the lowest layer, with subtitles, a seek notice, the controls and a seeking
 * indicator stacked over it. Pointer handlers capture the size and times of the view they were
 * built for. The remaining functions are shared buttons and small calculations for time text, seek
 * positions, fading and title length.
 */
#include "ui_components/player.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "gfx/input.hpp"
#include "gfx/num.hpp"
#include "text/utf8.hpp"
#include "ui_components/density.hpp"
#include "ui_components/element.hpp"
#include "ui_components/spinner.hpp"

namespace ui_components::player {

namespace {

using E = PlayerElement;
using ui::element::Align;
using ui::element::PointerEvent;
using ui::element::Size;

constexpr std::string_view kBackIcon = "M15 19l-7-7 7-7";
constexpr std::string_view kPlayIcon = "M5 3l14 9-14 9V3z";
constexpr std::string_view kPauseIcon = "M6 4h4v16H6zM14 4h4v16h-4z";
constexpr std::string_view kBack10Icon = "M1 4v6h6M3.51 15a9 9 0 1 0 2.13-9.36L1 10";
constexpr std::string_view kFwd10Icon = "M23 4v6h-6M20.49 15a9 9 0 1 1-2.12-9.36L23 10";
constexpr std::string_view kNextIcon = "M5 4l10 8-10 8V4zM19 5v14";
constexpr std::string_view kErrorIcon = "M12 2A10 10 0 1012 22 10 10 0 0012 2zM15 9l-6 6M9 9l6 6";
constexpr std::string_view kRetryIcon =
    "M23 4v6h-6M1 20v-6h6M20.49 9A9 9 0 005.64 5.64L1 10m22 4l-4.64 4.36A9 9 0 013.51 15";

PlayerMsg msg(auto kind) { return PlayerMsg{std::move(kind)}; }

gfx::Color black(float alpha) { return gfx::Color::rgba(0, 0, 0, alpha); }

E icon(ui::View<PlayerMsg> v, std::string_view path, float stroke, float w, float h) {
  return element::icon<PlayerMsg>(v, path, stroke).width(Size::fixed(w)).height(Size::fixed(h));
}

E spinner(ui::View<PlayerMsg> v, const ui::Theme& theme, float w, float h) {
  return spinner::ring_spinner<PlayerMsg>(v, {theme.inactive(), theme.accent()})
      .width(Size::fixed(w))
      .height(Size::fixed(h));
}

// A column of the whole area with `content` placed by `main` and `cross`.
E full(ui::View<PlayerMsg> v, float w, float h, Align main, Align cross, E content) {
  return v.column(std::move(content))
      .width(Size::fixed(w))
      .height(Size::fixed(h))
      .main_align(main)
      .cross_align(cross);
}

// Activity on pointer movement, at most about once a second.
std::optional<PlayerMsg> throttled_activity(const PointerEvent& e, float now, float last_activity) {
  // Both times are fixed when the view is built, so the limit relies on a later view bringing a
  // newer last_activity. Movement 0.8 after the last activity gives nothing; at 1.5 it gives
  // Activity.
  if (e.phase == PointerEvent::Hover && now - last_activity > 1) return msg(PlayerMsg::Activity{});
  return std::nullopt;
}

E loading_view(ui::View<PlayerMsg> v, const ui::Theme& theme, const PlayerView::Loading& s) {
  return with_back_bar(v, v.column(spinner(v, theme, 4, 2), v.text(s.title).bold().height(Size::fixed(1)),
                                   v.text(s.detail).text_color(theme.accent()).height(Size::fixed(1)),
                                   v.text(fmt::format("{:.0f}s elapsed", s.elapsed_secs))
                                       .text_color(theme.muted())
                                       .height(Size::fixed(1)))
                              .gap(1)
                              .main_align(Align::Center)
                              .cross_align(Align::Center));
}

E failed_view(ui::View<PlayerMsg> v, const ui::Theme& theme, const PlayerView::Failed& s) {
  // Stays empty when a retry is not possible, so the row of buttons is left out; the back bar
  // above still offers a way out.
  std::optional<E> actions;
  if (s.can_retry) {
    // The back bar on this screen already uses the id "player-back", so the second Back button
    // needs its own.
    actions = v.row(icon_label_button(v, kRetryIcon, "Retry", msg(PlayerMsg::Retry{}), "player-retry"),
                    icon_label_button(v, kBackIcon, "Back", msg(PlayerMsg::Back{}), "player-back-2"))
                  .gap(2);
  }
  return with_back_bar(v, v.column(icon(v, kErrorIcon, 1.8f, 1.5f, 1).text_color(theme.danger()),
                                   v.text(s.title).bold().height(Size::fixed(1)),
                                   v.wrapped_text(s.message).text_color(theme.muted()).width(Size::fixed(60)),
                                   std::move(actions))
                              .gap(1)
                              .main_align(Align::Center)
                              .cross_align(Align::Center));
}

// Stacks a title bar, a middle area that takes the spare height, and a bottom block with the seek
// bar and buttons. The middle area handles presses itself, since this layer lies over the picture.
E chrome(ui::View<PlayerMsg> v, const ui::Theme& theme, const PlayerView::Playing& p, float w, float h,
         float now) {
  const float last = p.last_activity;
  const std::string_view word = p.paused ? "paused" : "playing";
  const std::string status = p.info ? fmt::format("{} \u00b7 {}", word, *p.info) : std::string(word);

  // The status length is in bytes, so the two-byte dot counts twice and the title gets slightly
  // less room than it could have.
  auto top = v.row(back_button(v), v.text(fit_title(p.title, w, status.size())).bold(),
                   v.spacer().width(Size::fill(1)).height(Size::fill(1)),
                   v.row(icon(v, p.paused ? kPauseIcon : kPlayIcon, 1.2f, 1, 1).text_color(theme.accent()),
                         v.text(status).text_color(theme.accent()))
                       .gap(0.5f)
                       .cross_align(Align::Center))
                 .height(Size::fixed(1))
                 .padding(0, 1, 0, 1)
                 .gap(2)
                 .background(black(0.6f));

  // The play button appears here only while paused; otherwise a spacer holds the area open.
  auto middle =
      v.column(p.paused ? center_toggle(v, theme) : v.spacer().width(Size::fixed(1)).height(Size::fill(1)))
          .width(Size::fill(1))
          .height(Size::fill(1))
          .main_align(Align::Center)
          .cross_align(Align::Center)
          .on_pointer([w, now, last](PointerEvent e) -> std::optional<PlayerMsg> {
            if (e.phase == PointerEvent::Press) return msg(PlayerMsg::VideoPressed{});
            // The outer column pads 2 on the left and right, so this area is w - 4 wide. With w at
            // 100, a release at x 48 reports 0.5.
            if (e.phase == PointerEvent::Release) return msg(PlayerMsg::VideoReleased{e.x / (w - 4)});
            return throttled_activity(e, now, last);
          });

  const bool touch = density::is_touch();
  const auto seek_area = [&]() -> E {
    // Without a known, non-zero duration there is no position to seek to and the fraction would
    // divide by zero, so the bar is drawn empty and gets no seek handler.
    if (!p.duration_ms || *p.duration_ms == 0)
      return v.column(seek_bar(v, theme, w - 6, 0)).main_align(Align::Center).height(Size::fixed(2));
    const std::int64_t duration = *p.duration_ms;
    // The width loses 4 to the outer padding and 2 to the padding around the seek bar. The minimum
    // of 1 also keeps seek_target from dividing by zero.
    const float bar = gfx::num::max(w - 6, 1);
    // A position past the end is held at a full bar; 30000 of 120000 gives 0.25.
    const double fraction = std::min(1.0, static_cast<double>(p.position_ms) / static_cast<double>(duration));
    return v.column(seek_bar(v, theme, bar, fraction))
        .main_align(Align::Center)
        .height(Size::fixed(touch ? 2.5f : 2.0f))
        .cursor(ui::element::Cursor::Pointer)
        .on_pointer([duration, bar, now, last](PointerEvent e) -> std::optional<PlayerMsg> {
          // Dragging sends a new target for each event, so the position follows the pointer before
          // it is released.
          if (e.phase == PointerEvent::Press || e.phase == PointerEvent::Drag)
            return msg(PlayerMsg::SeekTo{seek_target(duration, e.x, bar)});
          return throttled_activity(e, now, last);
        });
  };

  // Narrow views ask for taller buttons; the same limit of 60 decides below whether the key hint
  // is shown.
  const float size = density::min_touch(w < 60 ? 1.5f : 1.0f);
  const float icon_size = touch ? 4.0f : 2.5f;
  // An empty optional adds no child, so the button is missing altogether when there is no next
  // item.
  std::optional<E> next;
  if (p.has_next) {
    next =
        transport_button(v, theme.radius, kNextIcon, msg(PlayerMsg::Next{}), "player-next", size, icon_size);
  }
  std::optional<E> hint;
  if (w >= 60) hint = v.text(key_hint(w, p.has_next)).text_color(theme.muted());
  const std::string duration = p.duration_ms ? format_time(*p.duration_ms) : std::string("--:--");
  // The toggle shows what a click will do, a play icon while paused, whereas the icon in the title
  // bar shows the present state. Each skip button moves by 10000 ms, the same step as the arrow
  // keys.
  auto controls =
      v.row(transport_button(v, theme.radius, kBack10Icon, msg(PlayerMsg::SeekBy{-10000}), "player-back10",
                             size, icon_size),
            transport_button(v, theme.radius, p.paused ? kPlayIcon : kPauseIcon,
                             msg(PlayerMsg::TogglePause{}), "player-toggle", size, icon_size),
            transport_button(v, theme.radius, kFwd10Icon, msg(PlayerMsg::SeekBy{10000}), "player-fwd10", size,
                             icon_size),
            std::move(next),
            v.text(fmt::format("{} / {}", format_time(p.position_ms), duration)).text_color(theme.muted()),
            v.spacer().width(Size::fill(1)).height(Size::fill(1)), std::move(hint))
          .height(Size::fixed(size))
          .gap(1)
          .cross_align(Align::Center);

  auto bottom =
      v.column(v.column(seek_area()).padding(0, 1, 0, 1), v.column(std::move(controls)).padding(0, 1, 0, 1));

  return player_keys(
      v.column(std::move(top), std::move(middle), std::move(bottom))
          .width(Size::fixed(w))
          .height(Size::fixed(h))
          .padding(1, 2, 1, 2)
          .on_pointer([now, last](PointerEvent e) { return throttled_activity(e, now, last); }));
}

// Children are added from bottom to top, so the order of the blocks below decides what covers
// what: subtitles, seek notice, controls, then the seeking indicator.
E playing_view(ui::View<PlayerMsg> v, const ui::Theme& theme, const PlayerView::Playing& p, float w, float h,
               float now) {
  const bool hidden = !p.chrome_visible;
  const float last = p.last_activity;
  // Until a frame arrives, a centred ellipsis fills the same area, so the pointer handler works
  // from the start.
  auto layers = v.layers(v.column(p.frame ? v.image(*p.frame).width(Size::fill(1)).height(Size::fill(1))
                                          : v.column(v.text("\u2026").text_color(theme.muted()))
                                                .width(Size::fill(1))
                                                .height(Size::fill(1))
                                                .main_align(Align::Center)
                                                .cross_align(Align::Center))
                             .width(Size::fixed(w))
                             .height(Size::fixed(h))
                             .on_pointer([w, now, last, hidden](PointerEvent e) -> std::optional<PlayerMsg> {
                               switch (e.phase) {
                                 case PointerEvent::Press:
                                   return msg(PlayerMsg::VideoPressed{});
                                 case PointerEvent::Release:
                                   // This layer has no padding, so the fraction is taken over the
                                   // full width, unlike the w - 4 used in chrome.
                                   return msg(PlayerMsg::VideoReleased{e.x / w});
                                 case PointerEvent::Hover:
                                   // With the controls hidden, movement is reported at once
                                   // instead of waiting out the one-second limit.
                                   if (hidden) return msg(PlayerMsg::Activity{});
                                   return throttled_activity(e, now, last);
                                 default:
                                   return std::nullopt;
                               }
                             }));

  if (p.subtitle) {
    // The 8 matches the side padding of 4 and 4 below. A width of 60 gives a box of 52, and 200
    // gives the maximum of 80.
    const float box = std::max(std::min(w - 8, 80.0f), 20.0f);
    // The bottom padding grows from 2 to 5 while the controls are visible, to lift the text over
    // them. In a wide view without touch they take about 4: a seek bar of 2, buttons of 1 and
    // padding of 1.
    layers.child(full(v, w, h, Align::End, Align::Center,
                      v.column(v.wrapped_text(*p.subtitle).bold())
                          .width(Size::fixed(box))
                          .padding(0, 1, 0, 1)
                          .background(black(0.7f)))
                     .padding(0, 4, p.chrome_visible ? 5 : 2, 4)
                     .any_layer());
  }

  // The limit of 1.2 is the age at which osd_opacity reaches zero, so the notice is dropped once
  // it has faded. Change the two together.
  if (p.osd && now - p.osd->shown_at <= 1.2f) {
    const std::int64_t delta = p.osd->delta_ms;
    // Divided before the sign is turned, so the most negative delta cannot overflow.
    const std::string label =
        delta >= 0 ? fmt::format("+{}s", delta / 1000) : fmt::format("-{}s", -(delta / 1000));
    layers.child(
        full(v, w, h, Align::Center, Align::Center,
             v.row(icon(v, delta >= 0 ? kFwd10Icon : kBack10Icon, 1.6f, 1.4f, 1).text_color(theme.accent()),
                   v.text(label).bold().text_color(theme.accent()))
                 .padding(1, 2, 1, 2)
                 .gap(0.5f)
                 .cross_align(Align::Center)
                 .background(black(0.7f)))
            .opacity(osd_opacity(now - p.osd->shown_at))
            .any_layer());
  }

  // Visible controls bring their own centre button while paused, so this one is added only when
  // they are hidden. That keeps a single element with its id in the tree.
  if (p.paused && hidden) {
    layers.child(full(v, w, h, Align::Center, Align::Center, center_toggle(v, theme)).any_layer());
  } else if (p.chrome_visible) {
    layers.child(chrome(v, theme, p, w, h, now));
  }

  // Added last and placed at the top right, so it stays in view over the controls.
  if (p.seeking) {
    layers.child(full(v, w, h, Align::Start, Align::End,
                      v.row(spinner(v, theme, 1.6f, 0.8f), v.text("seeking\u2026").text_color(theme.accent()))
                          .padding(0, 1, 0, 1)
                          .gap(0.5f)
                          .cross_align(Align::Center)
                          .background(black(0.7f)))
                     .padding(2, 2, 0, 0)
                     .any_layer());
  }
  return layers;
}

}  // namespace

PlayerElement player_view(ui::View<PlayerMsg> v, const ui::Theme& theme, const PlayerView& view, float width,
                          float height, float now) {
  // The last branch takes the playing state, the only one that needs the size and the time.
  E content = std::visit(
      [&](const auto& s) -> E {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, PlayerView::Loading>) {
          return loading_view(v, theme, s);
        } else if constexpr (std::is_same_v<S, PlayerView::Failed>) {
          return failed_view(v, theme, s);
        } else {
          return playing_view(v, theme, s, width, height, now);
        }
      },
      view.state);
  // The keys are bound on the outermost column, so Escape also leaves the loading and failed
  // screens.
  return player_keys(v.column(std::move(content).height(Size::fill(1))).background(black(1)));
}

PlayerElement back_button(ui::View<PlayerMsg> v) {
  return icon_label_button(v, kBackIcon, "Back", msg(PlayerMsg::Back{}), "player-back");
}

PlayerElement icon_label_button(ui::View<PlayerMsg> v, std::string_view icon_path, std::string_view label,
                                PlayerMsg message, std::string_view id) {
  return v.row(icon(v, icon_path, 1.2f, 1, 1), v.text(label))
      .padding(0, 1, 0, 1)
      .gap(0.5f)
      .cross_align(Align::Center)
      .on_click(std::move(message))
      .id(id);
}

// With touch, the icon sits in a larger clickable box and is 0.6 narrower than it: an icon_size of
// 4 gives an icon 3.4 wide. Without touch, the icon itself is the button at a fixed 1.5 by 1, and
// the radius and both sizes have no effect.
PlayerElement transport_button(ui::View<PlayerMsg> v, float radius, std::string_view icon_path,
                               PlayerMsg message, std::string_view id, float button_size, float icon_size) {
  if (density::is_touch()) {
    return v.column(icon(v, icon_path, 2.4f, icon_size - 0.6f, 1))
        .width(Size::fixed(icon_size))
        .height(Size::fixed(button_size))
        .main_align(Align::Center)
        .cross_align(Align::Center)
        .radius(radius)
        .on_click(std::move(message))
        .id(id);
  }
  return icon(v, icon_path, 1.8f, 1.5f, 1).on_click(std::move(message)).id(id);
}

// The icon is always the play one, because both callers show this button only while paused.
PlayerElement center_toggle(ui::View<PlayerMsg> v, const ui::Theme& theme) {
  return v.column(icon(v, kPlayIcon, 4.0f, 5, 2).text_color(theme.accent()))
      .width(Size::fixed(7))
      .height(Size::fixed(4))
      .main_align(Align::Center)
      .cross_align(Align::Center)
      .background(black(0.55f))
      .radius(1)
      .on_click(msg(PlayerMsg::TogglePause{}))
      .id("player-center-toggle");
}

// The bar takes a height of 1 and the content is stretched over what is left.
PlayerElement with_back_bar(ui::View<PlayerMsg> v, PlayerElement content) {
  return v.column(v.row(back_button(v)).height(Size::fixed(1)).padding(0, 1, 0, 1),
                  std::move(content).height(Size::fill(1)));
}

PlayerElement seek_bar(ui::View<PlayerMsg> v, const ui::Theme& theme, float width, double fraction) {
  // NaN is replaced first, since std::clamp would return it unchanged.
  const double f = std::clamp(std::isnan(fraction) ? 0.0 : fraction, 0.0, 1.0);
  // Three pieces in a row: the played part, a round knob and the rest. Taking the knob's 0.7 off
  // the width before scaling keeps it inside the bar at the end. A width of 20.7 at 0.5 gives 10,
  // then 0.7, then 10.
  return v
      .row(v.column()
               .width(Size::fixed(gfx::num::max(width - 0.7f, 0) * static_cast<float>(f)))
               .height(Size::fixed(0.25f))
               .background(theme.accent())
               .radius(0.125f),
           v.column()
               .width(Size::fixed(0.7f))
               .height(Size::fixed(0.7f))
               .background(theme.accent())
               .radius(0.35f),
           v.column()
               .width(Size::fill(1))
               .height(Size::fixed(0.25f))
               .background(theme.inactive())
               .radius(0.125f))
      .width(Size::fixed(width))
      .cross_align(Align::Center);
}

PlayerElement player_keys(PlayerElement element) {
  using Key = gfx::input::Key;
  return std::move(element)
      .on_key(Key::Escape, msg(PlayerMsg::Back{}))
      .on_key(U' ', msg(PlayerMsg::TogglePause{}))
      .on_key(Key::Left, msg(PlayerMsg::SeekBy{-10000}))
      .on_key(Key::Right, msg(PlayerMsg::SeekBy{10000}))
      .on_key(U'f', msg(PlayerMsg::ToggleChrome{}))
      .on_key(U'c', msg(PlayerMsg::ToggleSubtitles{}))
      .on_key(U'n', msg(PlayerMsg::Next{}))
      .on_key(ui::element::KeyBinding::ctrl_char(U'q'), msg(PlayerMsg::CtrlQPressed{}));
}

// Negative times count as zero and part seconds are cut off. Hours appear only from one hour on,
// and the leading number is not padded: 65000 gives "1:05" and 3725000 gives "1:02:05".
std::string format_time(std::int64_t ms) {
  const std::int64_t t = std::max<std::int64_t>(ms, 0);
  const std::int64_t secs = t / 1000;
  const std::int64_t m = (secs % 3600) / 60, s = secs % 60;
  if (t >= 3'600'000) return fmt::format("{}:{:02}:{:02}", t / 3'600'000, m, s);
  return fmt::format("{}:{:02}", m, s);
}

// Clamping lets a drag run past either end of the bar and still land on the start or the full
// duration. With 120000 ms, x 30 and width 60 the result is 60000. The width must not be zero.
std::int64_t seek_target(std::int64_t duration_ms, float x, float width) {
  const double fraction = gfx::num::clamp(x / width, 0.0f, 1.0f);
  return gfx::num::sat_cast<std::int64_t>(static_cast<double>(duration_ms) * fraction);
}

// Full strength up to an age of 0.7, then a linear fade over 0.5: 0.95 gives 0.5, and 1.2 gives 0.
float osd_opacity(float age) { return gfx::num::clamp(1 - (age - 0.7f) / 0.5f, 0.0f, 1.0f); }

// The caller in chrome asks for a hint only from a width of 60, so there the short text serves
// widths from 60 up to 70.
std::string_view key_hint(float width, bool has_next) {
  if (width < 70) return "space pause \u00b7 esc back";
  return has_next ? "space pause \u00b7 arrow keys seek \u00b7 n next \u00b7 f chrome \u00b7 c subs \u00b7 "
                    "esc back"
                  : "space pause \u00b7 arrow keys seek \u00b7 f chrome \u00b7 c subs \u00b7 esc back";
}

// Shortens the title to the room left beside the status, which is never taken as less than 8. A
// width of 80 with the status "playing" leaves 80 - 4 - 10 - 7 - 8 = 51, so a title of 60
// characters keeps 50 and gains an ellipsis.
std::string fit_title(std::string_view title, float width, std::size_t status_bytes) {
  const float room = gfx::num::max(width - 4 - 10 - static_cast<float>(status_bytes) - 8, 8.0f);
  const auto budget = gfx::num::sat_cast<std::size_t>(room);
  if (text::scalar_count(title) <= budget) return std::string(title);
  // The subtraction below is unsigned and would wrap around for a budget of zero.
  if (budget == 0) return "\u2026";
  // The budget counts characters while substr counts bytes; scalar_prefix converts between them,
  // so a multi-byte character is not split.
  return std::string(title.substr(0, text::scalar_prefix(title, budget - 1))) + "\u2026";
}

}  // namespace ui_components::player
