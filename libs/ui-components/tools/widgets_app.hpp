#pragma once
// A gallery of the widget library's small widgets, one screen each, for the
// end-to-end tests in a terminal and in a window: "titlebar" (the window
// buttons and the captioned bar), "toasts" (one card of each level),
// "dialog" (a dialog with a labelled field, an error and two actions over a
// page) and "spinner" (a ring spinner beside a section header and a
// caption). The widgets' own messages (toast ids, title-bar codes) are
// mapped into the gallery's text messages. The toasts are never ticked, so
// they stay until closed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gfx/input.hpp"
#include "ui/arena.hpp"
#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui_components/dialog.hpp"
#include "ui_components/form.hpp"
#include "ui_components/spinner.hpp"
#include "ui_components/titlebar.hpp"
#include "ui_components/titlebar_view.hpp"
#include "ui_components/toast.hpp"
#include "ui_components/toast_layer.hpp"

namespace ui_components::demo {

struct WidgetsApp {
  using Msg = std::string;
  using El = ui::element::Element<Msg>;

  std::string widget;
  toast::Toasts toasts;
  titlebar::WindowCommands window_commands;
  bool dialog_open = true;
  std::string field = "orvex-api";
  std::uint64_t gen = 0;

  explicit WidgetsApp(std::string shown) : widget(std::move(shown)) {
    toasts.push(toast::ToastLevel::Info, "Reloading configuration");
    toasts.push(toast::ToastLevel::Success, "value copied to the clipboard");
    toasts.push(toast::ToastLevel::Error, "service and secret are required");
  }

  bool update(Msg m) {
    ++gen;
    if (m.starts_with("dismiss:")) toasts.dismiss(std::stoull(m.substr(8)));
    if (m.starts_with("bar:")) return window_commands.push(static_cast<std::uint8_t>(std::stoi(m.substr(4))));
    if (m == "close") dialog_open = false;
    if (m.starts_with("field=")) field = m.substr(6);
    return false;
  }

  El view(ui::FrameArena& a, float width, float height, const ui::Theme& theme) const {
    using ui::element::Size;
    El page = El::column(a).padding(0, 0, 0, 1).gap(1);
    if (widget == "titlebar") {
      page.child(El::row(a)
                     .child(El::text(a, "window buttons"))
                     .child(El::spacer(a).width(Size::fill(1)))
                     .child(titlebar::title_bar(a, theme).map(bar_message).width(Size::fixed(6.5f))));
      page.child(titlebar::TitleBarProps{theme, "Orvex", "captioned title bar"}.view(a).map(bar_message));
      return page;
    }
    if (widget == "spinner") {
      page.child(form::section_header(a, theme, "Deployments", El::button(a, "refresh", "refresh")));
      page.child(El::row(a)
                     .gap(1)
                     .child(spinner::ring_spinner<Msg>(a, {theme.surface_8(), theme.accent()})
                                .width(Size::fixed(4))
                                .height(Size::fixed(2)))
                     .child(form::caption<Msg>(a, theme, "waiting for the server")));
      return page;
    }
    if (widget == "toasts") {
      page.child(El::text(a, "toasts"));
      return El::layers(a)
          .child(std::move(page))
          .child(toast::toast_layer(toasts, a, theme).transform([](auto e) {
            return std::move(e).map([](std::uint64_t id) { return "dismiss:" + std::to_string(id); });
          }));
    }
    page.child(El::text(a, dialog_open ? "secrets" : "dialog closed"));
    if (!dialog_open) return page;
    auto input = El::text_input(a, field, [](std::string s) { return "field=" + s; }).id("att-service");
    return El::layers(a)
        .child(std::move(page))
        .child(dialog::Dialog<Msg>("secret-attach", "Attach a secret", "close")
                   .subtitle("The service reads it at its next start")
                   .child(form::labelled(a, theme, "service", std::move(input), 2.0f))
                   .error("service and secret are required")
                   .action(El::button(a, "cancel", "close").id("att-cancel"))
                   .action(El::button(a, "attach", "attach").id("att-add"))
                   .view(a, theme, width, height));
  }

  bool tick(float) { return false; }
  void set_active(const gfx::input::FrameInput&) {}
  std::uint64_t generation() const { return gen; }
  ui::Theme theme() const { return {}; }
  std::vector<gfx::input::WindowCommand> take_window_commands() { return window_commands.take(); }

 private:
  static Msg bar_message(std::uint8_t code) { return "bar:" + std::to_string(code); }
};

}  // namespace ui_components::demo
