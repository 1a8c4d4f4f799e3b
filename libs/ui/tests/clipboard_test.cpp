// The clipboard door over a fake clipboard: round trips, errors and fresh
// handles, switching clipboards, poisoning; and the platform stub.

#include "ui/clipboard.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "test_support/clipboard.hpp"
#include "ui/platform.hpp"

namespace {

using clipboard_test::FakeClipboard;

TEST(Clipboard, RoundTripsAndReopensAfterAnError) {
  auto fake = std::make_shared<FakeClipboard>();
  gfx::clipboard::Scope scope(fake);

  // Nothing on it yet: the clipboard's own error, and the handle is gone.
  auto empty = ui::clipboard::get_text();
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "no text on the clipboard");
  // Baseline taken after the failed read, so the checks below count only the handles opened from
  // here on.
  const int opened = fake->opened;

  ASSERT_TRUE(ui::clipboard::set_text("caf\u00e9 \u2713"));
  EXPECT_EQ(ui::clipboard::get_text().value_or("(error)"), "caf\u00e9 \u2713");
  EXPECT_EQ(fake->opened, opened + 2) << "the read opened a new handle, the first write its own";
  // Handles are kept while nothing fails.
  ASSERT_TRUE(ui::clipboard::set_text("again"));
  EXPECT_EQ(ui::clipboard::get_text().value_or("(error)"), "again");
  // Same count as before: the second write and read each reused the handle that their side already
  // held.
  EXPECT_EQ(fake->opened, opened + 2);

  fake->write_error = "clipboard busy";
  EXPECT_EQ(ui::clipboard::set_text("lost").error(), "clipboard busy");
  fake->write_error.reset();
  ASSERT_TRUE(ui::clipboard::set_text("kept"));
  // Only the failed write gave up its handle, so the retry opens one more: 2 + 1 = 3. The read
  // side is not touched.
  EXPECT_EQ(fake->opened, opened + 3);
  EXPECT_EQ(fake->text, "kept");

  EXPECT_FALSE(ui::clipboard::get_image());
}

TEST(Clipboard, FollowsTheInstalledClipboard) {
  // No Scope is alive at this point, so reads and writes both fail before any clipboard is
  // reached.
  EXPECT_EQ(ui::clipboard::get_text().error(), "no clipboard");
  EXPECT_EQ(ui::clipboard::set_text("x").error(), "no clipboard");
  auto first = std::make_shared<FakeClipboard>();
  auto second = std::make_shared<FakeClipboard>();
  {
    gfx::clipboard::Scope a(first);
    ASSERT_TRUE(ui::clipboard::set_text("one"));
    {
      gfx::clipboard::Scope b(second);
      ASSERT_TRUE(ui::clipboard::set_text("two"));
    }
    // The end of the inner Scope brings the first clipboard back. A handle still held from the
    // second one would read "two" here.
    EXPECT_EQ(ui::clipboard::get_text().value_or("(error)"), "one");
  }
  // The local shared_ptr keeps the fake alive after its Scope has ended, so its text can still be
  // checked.
  EXPECT_EQ(second->text, "two");
  EXPECT_EQ(ui::clipboard::get_text().error(), "no clipboard");
}

// A clipboard whose reads fail by unwinding.
class Throwing : public gfx::clipboard::Backend {
 public:
  // H is declared further down, which works because a member function body sees the complete
  // class.
  std::unique_ptr<gfx::clipboard::Handle> open() override { return std::make_unique<H>(); }

 private:
  struct H : gfx::clipboard::Handle {
    // Throws instead of returning std::unexpected, so the call is left by unwinding and not by the
    // ordinary error path.
    std::expected<std::string, std::string> get_text() override { throw std::runtime_error("broken"); }
    // Writes succeed, so the death test can tell a poisoned read slot from a write slot that still
    // works.
    std::expected<void, std::string> set_text(std::string_view) override { return {}; }
    std::expected<gfx::clipboard::Image, std::string> get_image() override {
      return std::unexpected(std::string("none"));
    }
  };
};

TEST(ClipboardDeathTest, AReadThatUnwindsPoisonsOnlyItsOwnSlot) {
  // In a child process: the poisoned slot would stay poisoned for the rest
  // of this one.
  EXPECT_EXIT(
      {
        gfx::clipboard::Scope scope(std::make_shared<Throwing>());
        try {
          (void)ui::clipboard::get_text();
        } catch (const std::runtime_error&) {
        }
        const bool poisoned = ui::clipboard::get_text().error() == "clipboard poisoned";
        const bool writes = ui::clipboard::set_text("fine").has_value();
        std::exit(poisoned && writes ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Platform, InstallingAnApkIsOnlyForAndroid) {
  EXPECT_EQ(ui::platform::install_apk("any.apk").error(), "APK installs are only available on Android");
  // An empty path gives the same error as a named one: the answer does not depend on the argument.
  EXPECT_EQ(ui::platform::install_apk("").error(), "APK installs are only available on Android");
}

}  // namespace
