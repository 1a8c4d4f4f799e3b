// The terminal's clipboard: OSC 52 sequences queued in order, never read.

#include "gfx-terminal/clipboard.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Osc52Clipboard, QueuesSetSequencesAndCannotBeRead) {
  EXPECT_EQ(gfx::tui::osc52_sequence("hi"), "\x1b]52;c;aGk=\x07");
  // Escape sequences in the text travel encoded.
  EXPECT_EQ(gfx::tui::osc52_sequence("\x1b[2J"), "\x1b]52;c;G1sySg==\x07");
  EXPECT_EQ(gfx::tui::osc52_sequence(""), "\x1b]52;c;\x07");

  gfx::tui::Osc52Clipboard clipboard;
  auto a = clipboard.open();
  auto b = clipboard.open();
  ASSERT_TRUE(a->set_text("one"));
  ASSERT_TRUE(b->set_text("two"));
  EXPECT_EQ(clipboard.take(), gfx::tui::osc52_sequence("one") + gfx::tui::osc52_sequence("two"));
  EXPECT_EQ(clipboard.take(), "");
  EXPECT_EQ(a->get_text().error(), "the terminal's clipboard cannot be read");
  EXPECT_FALSE(a->get_image());
}

}  // namespace
