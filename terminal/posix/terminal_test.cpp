// The terminal device on pseudo-terminals: it reads its keys and holds the
// line modes on the descriptor it is given for them, and shows its frames
// on, and takes its size from, the one it is given for its output.
#include "terminal/posix/terminal_on.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "frame/terminal_caps.h"
#include "frame/vt_model.h"
#include "test_support/pty.h"

namespace console {
namespace {

using test_support::Pty;

void put_text(VideoBuffer& screen, int row, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.set(static_cast<int>(i) + 1, row, static_cast<std::uint8_t>(text[i]), 0x07);
  }
}

TEST(TerminalDevice, WorksOnTheDescriptorsItIsGiven) {
  // The keys' terminal has the screen's size, the output's has one row
  // less, which shows the 80x25 screen from its second row on: a size taken
  // from anywhere but the output would show the first.
  const Pty keys(25, 80);
  const Pty screen(24, 80, test_support::PtyMode::Raw);
  ASSERT_TRUE(keys.ok());
  ASSERT_TRUE(screen.ok());

  std::string why_not;
  TerminalDescription description{builtin_caps(8), {}, true};
  std::unique_ptr<Terminal> terminal =
      open_terminal_on(keys.slave, screen.slave, description, Glyphs::kUtf8, why_not);
  ASSERT_NE(terminal, nullptr) << why_not;
  EXPECT_FALSE(keys.canonical());

  VideoBuffer shown{};
  shown.fill(0x07);
  put_text(shown, 1, "first row");
  put_text(shown, 2, "second row");
  terminal->show(shown, 1, 25);
  const std::string bytes = screen.read_all();
  EXPECT_EQ(bytes.rfind(description.caps.enter_ca_mode, 0), 0u) << bytes;
  testing::VtModel model(24, 80, {});
  model.feed(bytes);
  EXPECT_EQ(model.text().substr(0, 10), "second row") << model.text();
  EXPECT_EQ(keys.read_all(), "");

  ASSERT_EQ(write(keys.master, "k", 1), 1);
  terminal->wait_for_input();
  ASSERT_TRUE(terminal->key_waiting());
  EXPECT_EQ(terminal->take_key(), plain('k'));

  terminal->close();
  EXPECT_TRUE(keys.canonical());
  const std::string leave = screen.read_all();
  EXPECT_NE(leave.find(description.caps.exit_ca_mode), std::string::npos) << leave;
  // A scroll region that the frames kept is given back to the whole screen.
  EXPECT_NE(leave.find(description.caps.change_scroll_region(0, 23)), std::string::npos) << leave;
  EXPECT_EQ(keys.read_all(), "");
}

}  // namespace
}  // namespace console
