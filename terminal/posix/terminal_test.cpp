// The terminal device on pseudo-terminals: it reads its keys and holds the
// line modes on the descriptor it is given for them, and shows its frames
// on, and takes its size from, the one it is given for its output.
#include "terminal/posix/terminal_on.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "frame/terminal_caps.h"
#include "frame/vt_model.h"

namespace console {
namespace {

// One pseudo-terminal, its size set as given.
struct Pty {
  int master = -1;
  int slave = -1;
  Pty(unsigned short rows, unsigned short cols) {
    winsize size{};
    size.ws_row = rows;
    size.ws_col = cols;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) master = slave = -1;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  // What the program wrote, as far as it has come by now.
  std::string read_all() const {
    std::string got;
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 200) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }
  bool canonical() const {
    termios modes{};
    tcgetattr(slave, &modes);
    return (modes.c_lflag & ICANON) != 0;
  }
};

void put_text(VideoBuffer& screen, int row, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    screen.set(static_cast<int>(i) + 1, row, static_cast<std::uint8_t>(text[i]), 0x07);
  }
}

TEST(TerminalDevice, WorksOnTheDescriptorsItIsGiven) {
  // The keys' terminal has the screen's size, the output's has one row
  // less, which shows the 80x25 screen from its second row on: a size taken
  // from anywhere but the output would show the first.
  Pty keys(25, 80);
  Pty screen(24, 80);
  ASSERT_GE(keys.master, 0);
  ASSERT_GE(screen.master, 0);
  termios raw{};
  tcgetattr(screen.slave, &raw);
  cfmakeraw(&raw);
  tcsetattr(screen.slave, TCSANOW, &raw);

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
