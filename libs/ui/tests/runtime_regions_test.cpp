// Hit regions across builds: a build that gets the last build's region list
// back (as the runtime hands it back) registers exactly the regions a build
// on an empty list registers; nothing of an earlier region survives in a
// reused slot, and a shorter build leaves no old regions behind.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "runtime_support.hpp"
#include "ui/element/element.hpp"
#include "ui/runtime/hit.hpp"

namespace {

using namespace ui::element;
using runtime_test::Session;
using ui::FrameArena;
using ui::runtime::hit::HitRegion;
using El = Element<int>;

// Every field of a region, the messages and callbacks by presence.
std::string describe(const HitRegion& r) {
  const auto b = [](bool v) { return v ? '1' : '0'; };
  std::string s = std::to_string(r.id) + " kind " + std::to_string(static_cast<int>(r.kind));
  s += " rect " + std::to_string(r.rect.x) + "," + std::to_string(r.rect.y) + "," + std::to_string(r.rect.w) +
       "," + std::to_string(r.rect.h);
  s += " drag " + (r.drag_payload ? std::to_string(*r.drag_payload) : std::string("-"));
  s += " keys " + std::to_string(r.keys.size()) + " value '" + r.value + "'";
  s += " msgs ";
  for (const MsgBox* m : {&r.on_click, &r.on_secondary_click, &r.on_focus, &r.on_blur, &r.on_click_outside})
    s += b(m->has_value());
  s += " fns ";
  for (bool f :
       {static_cast<bool>(r.on_secondary), static_cast<bool>(r.on_change), static_cast<bool>(r.on_key_event),
        static_cast<bool>(r.on_file_drop), static_cast<bool>(r.on_pointer), static_cast<bool>(r.on_drop),
        static_cast<bool>(r.on_wheel), static_cast<bool>(r.on_scroll)})
    s += b(f);
  s += " window " + std::to_string(r.text_window.first) + "," + std::to_string(r.text_window.second);
  s += " layer " + std::to_string(r.layer) + " content " + std::to_string(r.content.x) + "," +
       std::to_string(r.content.y) + " font " + std::to_string(r.font);
  s += " flags ";
  for (bool f : {r.any_layer, r.focusable, r.focus_ring, r.multiline, r.submit_on_enter, r.masked,
                 r.blur_on_escape, r.hide_scrollbar})
    s += b(f);
  s += " cursor " + std::to_string(r.cursor);
  return s;
}

std::vector<std::string> describe(const std::vector<HitRegion>& regions) {
  std::vector<std::string> out;
  for (const HitRegion& r : regions) out.push_back(describe(r));
  return out;
}

// Elements that fill every part of a region: handlers of every kind, a
// text input, a scroll, layers; `cached` puts a part under a cache key so
// that later builds replay it.
El rich(FrameArena& a, bool cached) {
  auto handled = El::row(a)
                     .id("handled")
                     .focus_ring()
                     .drag_payload(9)
                     .on_key(U'x', 1)
                     .on_click(2)
                     .on_secondary_click(3)
                     .on_focus(4)
                     .on_blur(5)
                     .on_click_outside(6)
                     .on_key_event([](const gfx::input::InputEvent&) { return std::optional<int>(); })
                     .on_file_drop([](std::string_view) { return 7; })
                     .on_secondary([](float, float) { return 8; })
                     .on_pointer([](PointerEvent) { return 9; })
                     .on_drop([](std::uint64_t, DropPhase) { return 10; })
                     .on_wheel([](WheelEvent) { return 11; })
                     .on_scroll([](ScrollInfo) { return 12; })
                     .blur_on_escape()
                     .cursor(Cursor::Pointer)
                     .child(El::text(a, "inside"));
  auto part = El::column(a).child(std::move(handled)).child(El::checkbox(a, "check", true, 14));
  if (cached) part.id("part").cache_key(77);
  return El::layers(a)
      .child(El::column(a)
                 .child(std::move(part))
                 .child(El::text_input(a, "typed", [](std::string) { return 13; }).multiline().mask(U'*'))
                 .child(El::scroll(a, El::text(a, "scrolled")).hide_scrollbar().height(Size::fixed(1)))
                 .child(El::button(a, "go", 15)))
      .child(El::text(a, "top").any_layer());
}

// Plain texts only: regions without handlers of any kind.
El plain(FrameArena& a, int count) {
  auto c = El::column(a);
  for (int i = 0; i < count; ++i) c.child(El::text(a, "t" + std::to_string(i)));
  return c;
}

TEST(RegionReuse, AReusedListRegistersWhatAnEmptyOneDoes) {
  FrameArena a;
  const std::vector<std::function<El()>> views = {
      [&] { return rich(a, false); }, [&] { return plain(a, 12); },   // more regions, every slot reused, then appended
      [&] { return plain(a, 3); },            // fewer: the rest dropped
      [&] { return rich(a, true); },  [&] { return rich(a, true); },  // the cached part replayed into reused slots
      [&] { return plain(a, 2); },    [&] { return rich(a, true); }, [&] { return plain(a, 0); },
  };
  Session reused(30, 12), fresh(30, 12);
  reused.reuse_regions = true;
  for (std::size_t step = 0; step < views.size(); ++step) {
    a.reset();
    const El root = views[step]();
    const auto x = reused.build(root);
    const auto y = fresh.build(root);
    if (step == 0) {
      // The first build fills every part a region has.
      const std::string handled = describe(*ui::runtime::hit::first_with(y.regions, key_id("handled")));
      EXPECT_NE(handled.find("keys 1 value '' msgs 11111 fns 10111111"), std::string::npos) << handled;
      const auto input =
          std::ranges::find(y.regions, ui::runtime::hit::RegionKind::TextInput, &HitRegion::kind);
      ASSERT_NE(input, y.regions.end());
      EXPECT_EQ(input->value, "typed");
      EXPECT_TRUE(input->on_change && input->masked && input->multiline);
    }
    EXPECT_EQ(describe(x.regions), describe(y.regions)) << "step " << step;
    EXPECT_EQ(x.focus, y.focus) << "step " << step;
  }
  EXPECT_GT(reused.cache.hits(), 0u);
}

}  // namespace
