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
#include "ui/element/element.hpp"
#include "ui/theme.hpp"
#include "ui/view.hpp"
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

  El view(ui::View<Msg> v, float width, float height, const ui::Theme& theme) const {
    using ui::element::Size;
    // The screen: a column one cell in from the left, a row between widgets.
    const auto page = [&]<class... C>(C&&... children) {
      return v.column(std::forward<C>(children)...).padding(0, 0, 0, 1).gap(1);
    };
    if (widget == "titlebar") {
      const ui::View<std::uint8_t> bar(v);
      return page(v.row(v.text("window buttons"), v.spacer().width(Size::fill(1)),
                        titlebar::title_bar(bar, theme).map(bar_message).width(Size::fixed(6.5f))),
                  titlebar::TitleBarProps{theme, "Orvex", "captioned title bar"}.view(bar).map(bar_message));
    }
    if (widget == "spinner") {
      return page(form::section_header(v, theme, "Deployments", v.button("refresh", "refresh")),
                  v.row(spinner::ring_spinner<Msg>(v, {theme.surface_8(), theme.accent()})
                            .width(Size::fixed(4))
                            .height(Size::fixed(2)),
                        form::caption<Msg>(v, theme, "waiting for the server"))
                      .gap(1));
    }
    if (widget == "toasts") {
      return v.layers(
          page(v.text("toasts")),
          toast::toast_layer(toasts, ui::View<std::uint64_t>(v), theme).transform([](auto e) {
            return std::move(e).map([](std::uint64_t id) { return "dismiss:" + std::to_string(id); });
          }));
    }
    if (!dialog_open) return page(v.text("dialog closed"));
    return v.layers(
        page(v.text("secrets")),
        dialog::Dialog<Msg>("secret-attach", "Attach a secret", "close")
            .subtitle("The service reads it at its next start")
            .child(form::labelled(
                v, theme, "service",
                v.text_input(field, [](std::string s) { return "field=" + s; }).id("att-service"), 2.0f))
            .error("service and secret are required")
            .action(v.button("cancel", "close").id("att-cancel"))
            .action(v.button("attach", "attach").id("att-add"))
            .view(v, theme, width, height));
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
