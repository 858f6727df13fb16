// The pager's frames through the presenter's output: what the default
// document costs in terminal bytes on an xterm-like terminal, first screen
// and the common keys, against the budgets the output was built to.
//
// The budgets are the output's own figures, kept in pager_output_budgets.txt
// beside this file. After a deliberate change of the output, one command
// records the new figures there:
//
//   LISERO_RECORD_BUDGETS=1 build/lisero_unit_tests --gtest_filter='PagerOutput.*'
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "charset/cp437.h"
#include "frame/frame_output.h"
#include "test_support/console_fixture.h"
#include "test_support/keys.h"
#include "test_support/readable.h"
#include "viewer/pager.h"

namespace viewer {
namespace {

// The UTF-8 bytes of the glyph text a screen shows: on each row, from its
// first glyph that is not a blank to its last, the blanks in between
// included. Apart from the colours and the moves, no output can do with
// less.
std::size_t glyph_text_bytes(const console::VideoBuffer& screen) {
  std::size_t n = 0;
  for (int row = 1; row <= console::ROWS; ++row) {
    std::size_t row_bytes = 0;
    std::size_t up_to_last_glyph = 0;
    for (int col = 1; col <= console::COLS; ++col) {
      const std::uint8_t ch = screen.ch(col, row);
      const char32_t u = cp437::to_unicode(ch);
      const bool blank = ch == 0 || u == U' ' || u < 0x20 || u == 0x7F;
      if (blank && row_bytes == 0) continue;
      row_bytes += blank || u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
      if (!blank) up_to_last_glyph = row_bytes;
    }
    n += up_to_last_glyph;
  }
  return n;
}

class PagerOutput : public test_support::ConsoleTest {
 protected:
  // The frames the user sees after each key, as the pager waits for the
  // next (keys typed ahead would be taken without a frame in between).
  std::vector<console::Frame> frames(std::initializer_list<std::string_view> names) {
    std::vector<console::Frame> out;
    for (std::size_t n = 0; n <= names.size(); ++n) {
      restart();
      for (std::size_t i = 0; i < n; ++i) device.push(test_support::named_key(names.begin()[i]));
      run_program(device);
      console::Frame frame;
      frame.screen = device.last_shown;
      frame.cursor_col = device.shown_col;
      frame.cursor_row = device.shown_row;
      out.push_back(frame);
    }
    return out;
  }
};

// The budgets file: one step a line, its name, a colon and its bytes.
const char* const kBudgetsFile = LISERO_SOURCE_DIR "/viewer/pager_output_budgets.txt";

std::map<std::string, std::size_t> read_budgets() {
  std::map<std::string, std::size_t> budgets;
  std::ifstream in(kBudgetsFile);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(':');
    if (line.empty() || line[0] == '#' || colon == std::string::npos) continue;
    budgets[line.substr(0, colon)] = std::stoul(line.substr(colon + 1));
  }
  return budgets;
}

TEST_F(PagerOutput, DefaultDocumentStaysWithinItsByteBudgets) {
  // The steps of the benchmark (bench/README.md), so that the figures here
  // and there tell the same story.
  const char* what[] = {"first screen", "PgDn", "Down", "Up", "End", "Home"};
  const std::vector<console::Frame> shown = frames({"PgDn", "Down", "Up", "End", "Home"});
  const console::TerminalCaps caps = console::builtin_caps(256);
  console::FrameOutput output(caps, console::Glyphs::kUtf8, console::Display::kColour);
  const bool record = std::getenv("LISERO_RECORD_BUDGETS") != nullptr;
  std::map<std::string, std::size_t> budgets = read_budgets();
  std::string recorded =
      "# The pager's bytes on the built-in xterm basics, as pager_output_test.cpp\n"
      "# recorded them: LISERO_RECORD_BUDGETS=1 build/lisero_unit_tests "
      "--gtest_filter='PagerOutput.*'\n";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const console::Frame& frame = shown[i];
    const std::string sent = output.update(frame);
    const std::size_t bytes = sent.size();
    // DUMP_OUTPUT=1 shows each frame's bytes and their count.
    if (std::getenv("DUMP_OUTPUT")) {
      std::printf("%s\n", test_support::readable(sent).c_str());
      std::printf("%-12s %5zu bytes (budget %zu, glyph text %zu)\n", what[i], bytes,
                  budgets[what[i]], glyph_text_bytes(frame.screen));
    }
    recorded += std::string(what[i]) + ": " + std::to_string(bytes) + "\n";
    if (!record) {
      ASSERT_TRUE(budgets.contains(what[i])) << what[i] << " has no budget in " << kBudgetsFile;
      EXPECT_LE(bytes, budgets[what[i]]) << what[i];
    }
    if (i == 0) {
      EXPECT_LE(static_cast<double>(bytes),
                1.15 * static_cast<double>(glyph_text_bytes(frame.screen)));
    }
  }
  if (record) {
    std::ofstream out(kBudgetsFile, std::ios::trunc);
    out << recorded;
    ASSERT_TRUE(out.good()) << "cannot write " << kBudgetsFile;
  }
}

}  // namespace
}  // namespace viewer
