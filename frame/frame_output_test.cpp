// The presenter's output: whole byte streams for the cases that matter, and
// many random frame pairs applied to a model terminal, which must then show
// exactly the frame.
#include "frame/frame_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "frame/vt_model.h"
#include "test_support/readable.h"

namespace console {
namespace {

using test_support::readable;
using testing::VtModel;

// Runs of three or more blanks as <n>, so that a stream reads on one line.
std::string squeezed(const std::string& text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t j = i;
    while (j < text.size() && text[j] == ' ') ++j;
    if (j - i >= 3) {
      char run[32];
      std::snprintf(run, sizeof run, "<%zu>", j - i);
      out += run;
      i = j;
    } else if (j > i) {
      out.append(j - i, ' ');
      i = j;
    } else {
      out += text[i++];
    }
  }
  return out;
}

std::string repeated(const std::string& text, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += text;
  return out;
}

// A screen of blanks in attribute 07 with some text.
Frame frame_with(std::initializer_list<std::pair<std::pair<int, int>, std::string_view>> texts,
                 std::uint8_t attr = 0x07, std::uint8_t fill = 0x07) {
  Frame f;
  f.screen.fill(fill);
  for (const auto& [at, text] : texts) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      f.screen.set(at.first + static_cast<int>(i), at.second, static_cast<std::uint8_t>(text[i]),
                   attr);
    }
  }
  return f;
}

// The frame with its page rows (2 to 24) moved by `shift` rows: up for a
// shift above 0. The row that the move leaves keeps what it showed.
Frame page_moved(const Frame& f, int shift) {
  Frame out = f;
  for (int r = 2; r <= 24; ++r) {
    const int from = r + shift;
    if (from < 2 || from > 24) continue;
    for (int c = 1; c <= 80; ++c)
      out.screen.set(c, r, f.screen.ch(c, from), f.screen.attr(c, from));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Random frames against the model terminal
// ---------------------------------------------------------------------------

struct OutputSetup {
  const char* what;
  TerminalCaps caps;
  Glyphs glyphs;
  Display display;
  int rows;
  int cols;
  bool newline_returns = false;
};

TerminalCaps without_held_wrap() {
  TerminalCaps caps = builtin_caps(256);
  caps.eat_newline_glitch = false;
  return caps;
}
// Wraps at once, with one way into the bottom right cell: ansi's insert of
// a character, insert mode, or the automatic margins turned off.
TerminalCaps corner_by(std::string TerminalCaps::*first, const char* on,
                       std::string TerminalCaps::*second = nullptr, const char* off = "") {
  TerminalCaps caps = without_held_wrap();
  caps.*first = on;
  if (second != nullptr) caps.*second = off;
  return caps;
}
TerminalCaps corner_by_insert() { return corner_by(&TerminalCaps::insert_character, "\x1b[@"); }
TerminalCaps corner_by_insert_mode() {
  return corner_by(&TerminalCaps::enter_insert_mode, "\x1b[4h", &TerminalCaps::exit_insert_mode,
                   "\x1b[4l");
}
TerminalCaps corner_by_margins() {
  return corner_by(&TerminalCaps::exit_am_mode, "\x1b[?7l", &TerminalCaps::enter_am_mode,
                   "\x1b[?7h");
}
TerminalCaps plain_caps() {
  // No bce, separate attribute strings, no insert/delete line.
  TerminalCaps caps = builtin_caps(8);
  caps.back_colour_erase = false;
  caps.ecma48_sgr = false;
  caps.insert_line.clear();
  caps.delete_line.clear();
  return caps;
}
TerminalCaps without_short_moves() {
  // Only cursor addressing, CR and LF to move, and no erase of characters.
  TerminalCaps caps = builtin_caps(256);
  caps.parm_right_cursor = nullptr;
  caps.cursor_right.clear();
  caps.column_address = nullptr;
  caps.row_address = nullptr;
  caps.erase_chars = nullptr;
  return caps;
}
// Without a scroll region: the line operations scroll, or, without them
// too, nothing does.
TerminalCaps without_region(bool lines) {
  TerminalCaps caps = lines ? builtin_caps(256) : plain_caps();
  caps.change_scroll_region = nullptr;
  return caps;
}
TerminalCaps without_clear() {
  TerminalCaps caps = builtin_caps(256);
  caps.clear_screen.clear();
  return caps;
}
TerminalCaps visible_cursor_caps() {
  TerminalCaps caps = builtin_caps(16);
  caps.cursor_invisible.clear();
  caps.clr_eol.clear();
  return caps;
}

// Attributes and characters that the pager and its messages use, and some
// that only a loaded document could.
constexpr std::uint8_t kAttrs[] = {0x07, 0x0F, 0x1B, 0x70, 0x00, 0x01,
                                   0x09, 0x4E, 0x8F, 0xF0, 0x08, 0x17};
constexpr std::uint8_t kChars[] = {' ',  'a',  'Z',  0xCD, 0xDB, 0xB3, 0x00,
                                   0x01, 0x0D, 0x7F, 0xE9, ' ',  ' ',  '.'};

class RandomFrames {
 public:
  explicit RandomFrames(unsigned seed) : rng_(seed) {}

  Frame next(const Frame& last) {
    Frame f = last;
    switch (pick(6)) {
      case 0: page(f); break;
      case 1:
      case 2: scroll(f, pick(2) == 0 ? 1 : -1); break;
      case 3:
        for (int i = pick(12); i >= 0; --i)
          f.screen.set(1 + pick(80), 1 + pick(25), any_char(), any_attr());
        break;
      case 4: line(f, 25, any_attr()); break;
      default: break;
    }
    // The pager parks the cursor on the block cell; other programs leave
    // it anywhere.
    const bool parked = pick(2) == 0;
    f.cursor_col = parked ? 80 : 1 + pick(80);
    f.cursor_row = parked ? 25 : 1 + pick(25);
    return f;
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
  std::uint8_t any_attr() { return kAttrs[pick(static_cast<int>(std::size(kAttrs)))]; }
  std::uint8_t any_char() { return kChars[pick(static_cast<int>(std::size(kChars)))]; }

  void line(Frame& f, int row, std::uint8_t attr) {
    const int len = pick(81);
    for (int col = 1; col <= 80; ++col) f.screen.set(col, row, col <= len ? any_char() : ' ', attr);
    if (pick(3) == 0) f.screen.set(80, row, ' ', any_attr());
  }
  void page(Frame& f) {
    const std::uint8_t body = any_attr();
    for (int row = 1; row <= 25; ++row) line(f, row, row == 1 || row == 25 ? 0x1B : body);
  }
  void scroll(Frame& f, int shift) {
    VideoBuffer v = f.screen;
    for (int row = 2; row <= 24; ++row) {
      const int from = row + shift;
      if (from < 2 || from > 24) continue;
      for (int col = 1; col <= 80; ++col)
        v.set(col, row, f.screen.ch(col, from), f.screen.attr(col, from));
    }
    f.screen = v;
    line(f, shift > 0 ? 24 : 2, f.screen.attr(1, 12));
  }

  std::mt19937 rng_;
};

TEST(FrameOutputModel, RandomFramesLeaveTheTerminalShowingEachFrame) {
  const OutputSetup setups[] = {
      {"xterm-256color 80x25", builtin_caps(256), Glyphs::kUtf8, Display::kColour, 25, 80},
      {"xterm-256color 80x24", builtin_caps(256), Glyphs::kUtf8, Display::kColour, 24, 80},
      {"16 colours, centred 101x31", builtin_caps(16), Glyphs::kUtf8, Display::kColour, 31, 101},
      {"8 colours, ASCII, 81x26", builtin_caps(8), Glyphs::kAscii, Display::kColour, 26, 81},
      {"monochrome 80x25", builtin_caps(0), Glyphs::kUtf8, Display::kMonochrome, 25, 80},
      {"monochrome by choice, centred", builtin_caps(256), Glyphs::kUtf8, Display::kMonochrome, 27,
       90},
      {"wrap at once 80x25", without_held_wrap(), Glyphs::kUtf8, Display::kColour, 25, 80},
      {"wrap at once 80x24", without_held_wrap(), Glyphs::kUtf8, Display::kColour, 24, 80},
      {"wrap at once, ich 80x25", corner_by_insert(), Glyphs::kUtf8, Display::kColour, 25, 80},
      {"wrap at once, smir 80x24", corner_by_insert_mode(), Glyphs::kUtf8, Display::kColour, 24,
       80},
      {"wrap at once, rmam 80x25", corner_by_margins(), Glyphs::kAscii, Display::kColour, 25, 80},
      {"no bce, separate SGR, no il/dl 80x25", plain_caps(), Glyphs::kUtf8, Display::kColour, 25,
       80},
      {"no bce centred 84x28", plain_caps(), Glyphs::kUtf8, Display::kColour, 28, 84},
      {"visible cursor, no el 80x25", visible_cursor_caps(), Glyphs::kUtf8, Display::kColour, 25,
       80},
      {"visible cursor centred", visible_cursor_caps(), Glyphs::kUtf8, Display::kColour, 30, 120},
      {"no clear 80x25", without_clear(), Glyphs::kUtf8, Display::kColour, 25, 80},
      {"no scroll region 80x24", without_region(true), Glyphs::kUtf8, Display::kColour, 24, 80},
      {"no way to scroll, centred", without_region(false), Glyphs::kUtf8, Display::kColour, 27, 86},
      {"no cuf, hpa, vpa or ech 80x25", without_short_moves(), Glyphs::kUtf8, Display::kColour, 25,
       80},
      {"no cuf, hpa, vpa or ech, centred", without_short_moves(), Glyphs::kUtf8, Display::kColour,
       28, 90},
      {"line feed as CR LF 80x25", builtin_caps(256), Glyphs::kUtf8, Display::kColour, 25, 80,
       true},
      {"line feed as CR LF, centred", plain_caps(), Glyphs::kUtf8, Display::kColour, 29, 100, true},
      {"notice 79x25", builtin_caps(256), Glyphs::kUtf8, Display::kColour, 25, 79},
      {"notice 20x5", builtin_caps(256), Glyphs::kUtf8, Display::kColour, 5, 20},
  };
  for (const OutputSetup& s : setups) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
      FrameOutput output(s.caps, s.glyphs, s.display);
      VtModel vt(s.rows, s.cols,
                 {s.caps.eat_newline_glitch, s.caps.back_colour_erase, s.newline_returns});
      RandomFrames random(seed);
      Frame f = frame_with({});
      f.term_rows = s.rows;
      f.term_cols = s.cols;
      for (int step = 0; step < 80; ++step) {
        f = random.next(f);
        if (step == 40) output.forget();
        const std::string bytes = output.update(f);
        vt.feed(bytes);
        const std::string context = std::string(s.what) + ", seed " + std::to_string(seed) +
                                    ", step " + std::to_string(step) + ": " + readable(bytes);
        ASSERT_TRUE(vt.errors().empty()) << context << "\n" << vt.errors().front();
        ASSERT_EQ(vt.screen_scrolls(), 0) << context;
        const std::string wrong = testing::first_difference(vt, f, s.caps, s.glyphs, s.display);
        ASSERT_EQ(wrong, "") << context << "\n" << vt.text();
      }
    }
  }
}

// The whole screen of a model terminal: each cell as it shows, and the
// cursor.
std::string model_screen(const VtModel& vt) {
  std::string out = vt.text();
  for (int row = 0; row < vt.rows(); ++row) {
    for (int col = 0; col < vt.cols(); ++col) {
      const ShownCell& c = vt.at(row, col);
      const Look l = c.is_blank() ? c.look.blank() : c.look;
      out +=
          std::to_string(l.fg) + "/" + std::to_string(l.bg) + "/" + std::to_string(l.flags) + " ";
    }
    out += '\n';
  }
  return out;
}

// Expects the model terminal to show `f` as a fresh output's repaint of it
// leaves a cleared one, and nothing else to be wrong.
void expect_as_repainted(const VtModel& vt, const Frame& f, const OutputSetup& s,
                         const std::string& bytes) {
  FrameOutput fresh(s.caps, s.glyphs, s.display);
  VtModel repainted(f.term_rows, f.term_cols,
                    {s.caps.eat_newline_glitch, s.caps.back_colour_erase, false});
  repainted.feed(fresh.update(f));
  EXPECT_TRUE(vt.errors().empty()) << (vt.errors().empty() ? "" : vt.errors().front());
  EXPECT_EQ(vt.screen_scrolls(), 0);
  EXPECT_EQ(model_screen(vt), model_screen(repainted)) << readable(bytes);
}

// The output sends only what changed since the last frame: the rows that
// changed, a scroll found from the video buffer's own shift, nothing for a
// key that changed nothing, and everything after a resize. Each frame must
// leave the terminal as a fresh output's full repaint of that frame leaves a
// cleared one.
struct ChangeStep {
  const char* what;
  Frame frame;
  bool sends;
};

// A page of words, scrolled up and down, a status cell changed, the same
// key again, and new sizes.
std::vector<ChangeStep> change_steps() {
  Frame page = frame_with({});
  for (int r = 1; r <= 25; ++r) {
    const std::string t = "line " + std::to_string(r) + " of the page, with words";
    for (std::size_t i = 0; i < t.size(); ++i)
      page.screen.set(1 + static_cast<int>(i), r, static_cast<std::uint8_t>(t[i]),
                      r == 1 || r == 25 ? 0x1B : 0x0F);
  }
  page.screen.set(80, 25, 0xDB, 0x70);
  Frame scrolled = page_moved(page, 1);
  for (int c = 1; c <= 80; ++c) scrolled.screen.set(c, 24, c <= 8 ? 'n' : ' ', 0x0F);
  Frame back = page_moved(scrolled, -1);
  for (int c = 1; c <= 80; ++c) back.screen.set(c, 2, c <= 3 ? 'u' : ' ', 0x07);
  Frame status = back;
  status.screen.set(2, 25, 'X', 0x1B);
  Frame resized = status;
  resized.term_rows = 24;
  Frame grown = status;
  grown.term_rows = 30;
  grown.term_cols = 100;
  return {
      {"the first frame", page, true},
      {"a one-line scroll up", scrolled, true},
      {"the same frame again", scrolled, false},
      {"a one-line scroll down", back, true},
      {"one cell of the status row", status, true},
      {"an unchanged key", status, false},
      {"80x24", resized, true},
      {"the same at 80x24", resized, false},
      {"100x30", grown, true},
  };
}

TEST(FrameOutputChanges, EachFrameShowsAsAFullRepaintOfItWould) {
  const std::vector<ChangeStep> steps = change_steps();
  for (const OutputSetup& s : {
           OutputSetup{"xterm-256color", builtin_caps(256), Glyphs::kUtf8, Display::kColour, 25,
                       80},
           OutputSetup{"no bce, separate SGR, no il/dl", plain_caps(), Glyphs::kUtf8,
                       Display::kColour, 25, 80},
           OutputSetup{"wrap at once, ich", corner_by_insert(), Glyphs::kAscii, Display::kColour,
                       25, 80},
       }) {
    FrameOutput output(s.caps, s.glyphs, s.display);
    std::unique_ptr<VtModel> vt;
    for (const auto& step : steps) {
      SCOPED_TRACE(std::string(s.what) + ": " + step.what);
      const Frame& f = step.frame;
      if (!vt || vt->rows() != f.term_rows || vt->cols() != f.term_cols) {
        // A terminal of the new size, its old cells gone: the output
        // repaints everything after a resize.
        vt = std::make_unique<VtModel>(
            f.term_rows, f.term_cols,
            VtModel::Options{s.caps.eat_newline_glitch, s.caps.back_colour_erase, false});
        vt->feed("\x1b[H\x1b[2J");
      }
      const std::string bytes = output.update(f);
      EXPECT_EQ(!bytes.empty(), step.sends) << readable(bytes);
      vt->feed(bytes);
      expect_as_repainted(*vt, f, s, bytes);
    }
  }
}

TEST(FrameOutputChanges, ScrollsOverRowsThatAreAlikeShowAsAFullRepaint) {
  // The output moves the rows of a scroll by their numbers and looks up
  // only the row that comes in. Rows of a block that are alike (blank lines,
  // rules) stay the same in place as they move, and the row that comes in
  // may be the same as the one that was there: each frame must still show
  // as a full repaint of it would.
  const auto text_row = [](Frame& f, int row, const std::string& t, std::uint8_t attr) {
    for (int c = 1; c <= 80; ++c) {
      const auto i = static_cast<std::size_t>(c - 1);
      f.screen.set(c, row, i < t.size() ? static_cast<std::uint8_t>(t[i]) : ' ', attr);
    }
  };
  Frame page = frame_with({});
  text_row(page, 1, "title", 0x1B);
  for (int r = 2; r <= 24; ++r) {
    // Words, blank lines and rules, each kind in runs of rows.
    const int kind = (r / 3) % 3;
    text_row(page, r, kind == 0 ? "words " + std::to_string(r) : kind == 1 ? "" : "ÍÍÍ", 0x0F);
  }
  text_row(page, 25, "status", 0x70);
  std::vector<Frame> frames{page};
  for (int i = 0; i < 12; ++i) {
    Frame f = page_moved(frames.back(), i % 4 == 3 ? -1 : 1);
    // The row that comes in: alike with the one it replaces every other
    // time, a new line of words otherwise.
    const int row = i % 4 == 3 ? 2 : 24;
    if (i % 2 == 0) text_row(f, row, "in " + std::to_string(i), 0x0F);
    frames.push_back(f);
  }
  for (const OutputSetup& s : {
           OutputSetup{"xterm-256color", builtin_caps(256), Glyphs::kUtf8, Display::kColour, 25,
                       80},
           OutputSetup{"no bce, separate SGR, no il/dl", plain_caps(), Glyphs::kUtf8,
                       Display::kColour, 24, 80},
       }) {
    FrameOutput output(s.caps, s.glyphs, s.display);
    VtModel vt(s.rows, s.cols, {s.caps.eat_newline_glitch, s.caps.back_colour_erase, false});
    for (std::size_t i = 0; i < frames.size(); ++i) {
      SCOPED_TRACE(std::string(s.what) + ", frame " + std::to_string(i));
      Frame f = frames[i];
      f.term_rows = s.rows;
      f.term_cols = s.cols;
      const std::string bytes = output.update(f);
      vt.feed(bytes);
      expect_as_repainted(vt, f, s, bytes);
    }
  }
}

struct RegionStep {
  const char* what;
  Frame frame;
  bool stop_before;  // the terminal kept the region over a stop
  bool region_stays;
};

// Pages, line scrolls both ways, a stop, the notice and 80x24.
std::vector<RegionStep> kept_region_steps() {
  Frame page = frame_with({});
  const auto fill_page = [](Frame& f, std::uint8_t body, const std::string& word) {
    for (int r = 1; r <= 25; ++r) {
      const std::string t = word + " " + std::to_string(r) + " ======== of the page";
      for (int c = 1; c <= 80; ++c) {
        const auto i = static_cast<std::size_t>(c - 1);
        f.screen.set(c, r, i < t.size() ? static_cast<std::uint8_t>(t[i]) : ' ',
                     r == 1 || r == 25 ? 0x1B : body);
      }
    }
  };
  fill_page(page, 0x0F, "line");
  const auto scrolled = [](const Frame& f, int shift, const char* text) {
    Frame out = page_moved(f, shift);
    const int row = shift > 0 ? 24 : 2;
    const std::string t = text;
    for (int c = 1; c <= 80; ++c) {
      const auto i = static_cast<std::size_t>(c - 1);
      out.screen.set(c, row, i < t.size() ? static_cast<std::uint8_t>(t[i]) : 0xCD, 0x0F);
    }
    return out;
  };
  const Frame down1 = scrolled(page, 1, "new 1 ");
  const Frame down2 = scrolled(down1, 1, "new 2 ");
  const Frame up1 = scrolled(down2, -1, "back 1 ");
  Frame next_page = up1;
  fill_page(next_page, 0x1E, "next");
  const Frame down3 = scrolled(next_page, 1, "new 3 ");
  Frame small = down3;
  small.term_rows = 20;
  small.term_cols = 60;
  Frame short_page = down3;
  short_page.term_rows = 24;
  const Frame short_down = [&] {
    Frame f = scrolled(down3, 1, "new 4 ");
    f.term_rows = 24;
    return f;
  }();
  Frame short_up = scrolled(short_down, -1, "back 2 ");
  return {
      {"the first page", page, false, false},
      {"one line down", down1, false, true},
      {"one line down again", down2, false, true},
      {"one line up", up1, false, true},
      {"a new page", next_page, false, true},
      {"one line down", down3, false, true},
      {"the same after a stop", down3, true, false},
      {"one line down", scrolled(down3, 1, "new 5 "), false, true},
      {"the notice", small, false, false},
      {"80x24", short_page, false, false},
      {"one line down at 80x24", short_down, false, true},
      {"one line up at 80x24", short_up, false, true},
  };
}

TEST(FrameOutputChanges, AKeptScrollRegionLeavesEachFrameAsAFullRepaint) {
  // A one-line scroll leaves its scroll region set for the next one. Every
  // frame after it (a scroll either way, a new page, a repaint after a stop
  // that left the region, a resize, the notice) must leave the terminal as a
  // full repaint of that frame leaves a cleared one; a repaint of the whole
  // screen and the notice give the region back first.
  const std::vector<RegionStep> steps = kept_region_steps();
  for (const OutputSetup& s : {
           OutputSetup{"xterm-256color", builtin_caps(256), Glyphs::kUtf8, Display::kColour, 25,
                       80},
           OutputSetup{"16 colours, ASCII", builtin_caps(16), Glyphs::kAscii, Display::kColour, 25,
                       80},
           OutputSetup{"no bce, separate SGR, no il/dl", plain_caps(), Glyphs::kUtf8,
                       Display::kColour, 25, 80},
       }) {
    FrameOutput output(s.caps, s.glyphs, s.display);
    std::unique_ptr<VtModel> vt;
    int region_scrolls = 0;
    for (const auto& step : steps) {
      SCOPED_TRACE(std::string(s.what) + ": " + step.what);
      const Frame& f = step.frame;
      if (!vt || vt->rows() != f.term_rows || vt->cols() != f.term_cols) {
        // A terminal of the new size that kept the old region where it can.
        const bool had_region = vt && !vt->whole_region();
        vt = std::make_unique<VtModel>(
            f.term_rows, f.term_cols,
            VtModel::Options{s.caps.eat_newline_glitch, s.caps.back_colour_erase, false});
        vt->feed("\x1b[H\x1b[2J");
        if (had_region) vt->feed("\x1b[2;" + std::to_string(f.term_rows - 1) + "r");
      }
      if (step.stop_before) output.forget();
      const std::string bytes = output.update(f);
      if (step.region_stays && bytes.find("\x1b[2;24r") == std::string::npos &&
          bytes.find("\x1b[1;23r") == std::string::npos) {
        ++region_scrolls;
      }
      vt->feed(bytes);
      expect_as_repainted(*vt, f, s, bytes);
      EXPECT_EQ(vt->whole_region(), !step.region_stays) << readable(bytes);
    }
    // Most scrolls found the region set already.
    EXPECT_GE(region_scrolls, 5);
  }
}

// Expects the bytes of a step, runs of n blanks written <n>.
void show(const char* what, const std::string& bytes, const char* want) {
  EXPECT_EQ(squeezed(readable(bytes)), want) << what;
}

// A text of ASCII letters from column `col` of row `row` on, in attribute
// 07 (light grey on black: the built-in basics' "\E[37;40m").
Frame with_text(Frame f, int col, int row, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    f.screen.set(col + static_cast<int>(i), row, static_cast<std::uint8_t>(text[i]), 0x07);
  return f;
}

TEST(FrameOutputStreams, ThePaintersLocalChoices) {
  // Each choice as the bytes of the last of a few frames on the built-in
  // xterm basics at 80x25; runs of n blanks are written <n>.
  Frame rows = frame_with({});
  for (int r = 2; r <= 24; ++r) rows = with_text(rows, 1, r, "row " + std::to_string(r));
  const auto scrolled = [](const Frame& f, int shift, std::string_view text) {
    Frame out = page_moved(f, shift);
    for (int c = 1; c <= 80; ++c) out.screen.set(c, shift > 0 ? 24 : 2, ' ', 0x07);
    return with_text(out, 1, shift > 0 ? 24 : 2, text);
  };
  const Frame up = scrolled(rows, 1, "new");
  Frame page = with_text(frame_with({}, 0x07, 0x1F), 1, 1, "title");
  page.screen.set(1, 12, 'x', 0x1F);
  const Frame words = with_text(frame_with({}), 1, 3, "abcdefghijklmnop");
  const Frame moves = with_text(
      with_text(with_text(with_text(frame_with({}), 1, 3, "ab  cd"), 20, 3, "ef"), 1, 4, "gh"), 10,
      20, "ij");
  const struct {
    const char* what;
    std::vector<Frame> frames;
    const char* bytes;
  } cases[] = {
      {"a line scroll up sets the page rows' region, then a line feed at its bottom",
       {rows, up},
       "\\E[2;24r\\E[24d\\n\\rnew"},
      {"the next one finds the region kept, and the cursor at its bottom",
       {rows, up, scrolled(up, 1, "next")},
       "\\n\\rnext"},
      {"a line scroll down: a reverse index at its top", {rows, up, rows}, "\\E[2d\\EM\\rrow 2"},
      {"a new page: a clear in its commonest background",
       {rows, page},
       "\\E[44m\\E[H\\E[2J\\E[40mtitle\\E[12;1H\\E[97;44mx"},
      {"a row painted over: only the cell that changed, reached along the row (hpa)",
       {words, with_text(words, 3, 3, "X")},
       "\\E[3GX"},
      {"a shorter row: painted over, its tail erased",
       {words, with_text(frame_with({}), 1, 3, "abc")},
       "\\E[4G\\E[K"},
      {"a row erased first, where most of its changes are blanks",
       {words, with_text(with_text(with_text(frame_with({}), 1, 3, "a"), 5, 3, "e"), 9, 3, "i")},
       "\\E[2G\\E[K<3>e<3>i"},
      {"the moves: CR LF, a few blanks again, cuf, CR LF, cup",
       {frame_with({}), moves},
       "\\r\\n\\n\\E[37mab  cd\\E[13Cef\\r\\ngh\\E[20;10Hij"},
  };
  for (const auto& c : cases) {
    const TerminalCaps caps = builtin_caps(256);
    FrameOutput out(caps, Glyphs::kUtf8, Display::kColour);
    VtModel vt(25, 80, {true, true, false});
    std::string bytes;
    for (const Frame& f : c.frames) {
      bytes = out.update(f);
      vt.feed(bytes);
    }
    EXPECT_EQ(squeezed(readable(bytes)), c.bytes) << c.what;
    EXPECT_EQ(testing::first_difference(vt, c.frames.back(), caps, Glyphs::kUtf8, Display::kColour),
              "")
        << c.what;
  }
}

TEST(FrameOutputStreams, AFirstFrameAndAChange) {
  // A small first frame: title bar, text, status bar with the block cell.
  const TerminalCaps caps = builtin_caps(256);
  FrameOutput out(caps, Glyphs::kUtf8, Display::kColour);
  Frame f = frame_with({{{1, 3}, "Hello"}});
  for (int c = 1; c <= 79; ++c) f.screen.set(c, 1, c <= 3 ? 'T' : ' ', 0x1B);
  for (int c = 1; c <= 79; ++c) f.screen.set(c, 25, c <= 2 ? 'S' : ' ', 0x1B);
  f.screen.set(80, 25, 0xDB, 0x70);
  show("first", out.update(f),
       "\\E[0;40m\\E[H\\E[2J\\E[96;44mTTT<76>\\r\\n\\n\\E[37;40mHello\\E[25;1H\\E[96;44mSS"
       "<77>\\E[30;47m█");
  show("same", out.update(f), "");
  Frame g = f;
  for (int c = 1; c <= 5; ++c) g.screen.set(c, 3, ' ', 0x07);
  g.screen.set(1, 10, 0xCD, 0x0F);
  show("change", out.update(g), "\\E[3;1H\\E[40m\\E[K\\E[10;1H\\E[97m═");
}

TEST(FrameOutputStreams, ANewPageThatKeepsItsBars) {
  // A new page that keeps its bars: only the cells that differ, the rest
  // of a shorter line erased, an unchanged row skipped.
  const TerminalCaps caps = builtin_caps(256);
  FrameOutput out(caps, Glyphs::kUtf8, Display::kColour);
  Frame f = frame_with({});
  for (int r = 2; r <= 24; ++r) f = with_text(f, 1, r, "row " + std::to_string(r));
  out.update(f);
  Frame page = frame_with({{{1, 2}, "page two"}, {{1, 3}, "row"}, {{1, 4}, "row 4 is longer"}});
  show("page", out.update(page),
       ("\\E[2;1Hpage two\\r\\n\\E[4C\\E[K\\r\\n\\E[6Cis longer" + repeated("\\r\\n\\E[K", 20))
           .c_str());
}

TEST(FrameOutputStreams, Monochrome) {
  const TerminalCaps caps = builtin_caps(0);
  FrameOutput out(caps, Glyphs::kUtf8, Display::kMonochrome);
  Frame f = frame_with({{{1, 1}, "ab"}}, 0x70);
  f.screen.set(3, 1, 'u', 0x01);
  f.screen.set(4, 1, 'B', 0x0F);
  f.screen.set(5, 1, 'x', 0x00);
  f.screen.set(6, 1, 'k', 0x87);
  show("mono", out.update(f), "\\E[m\\E[H\\E[2J\\E[7mab\\E[0;4mu\\E[0;1mB \\E[0;5mk");
}

TEST(FrameOutputStreams, EightColoursInAscii) {
  const TerminalCaps caps = builtin_caps(8);
  FrameOutput out(caps, Glyphs::kAscii, Display::kColour);
  Frame f = frame_with({{{1, 1}, "\xC9\xCD\xBB"}}, 0x0F);
  f.screen.set(4, 1, 'r', 0x4C);
  f.screen.set(5, 1, 0, 0x07);
  show("8 ascii", out.update(f), "\\E[0;40m\\E[H\\E[2J\\E[1;37m+-+\\E[31;41mr");
}

TEST(FrameOutputStreams, CentredAt80x24HugeAndTheNotice) {
  const TerminalCaps caps = builtin_caps(256);
  FrameOutput out(caps, Glyphs::kUtf8, Display::kColour);
  Frame f = frame_with({{{1, 1}, "A"}, {{80, 25}, "Z"}});
  f.term_rows = 27;
  f.term_cols = 83;
  show("centred", out.update(f),
       ("\\E[m\\E[H\\E[2J\\r\\n\\E[C\\E[37;40mA\\E[79X" + repeated("\\r\\n\\E[C\\E[80X", 23) +
        "\\r\\n\\E[C<79>Z")
           .c_str());
  f.term_rows = 24;
  f.term_cols = 80;
  show("80x24", out.update(f), "\\E[0;40m\\E[H\\E[2J\\E[24;80H\\E[37mZ");
  f.term_rows = 65535;
  f.term_cols = 65535;
  show("huge", out.update(f),
       ("\\E[m\\E[H\\E[2J\\E[32756;32728H\\E[37;40mA\\E[79X" +
        repeated("\\r\\n\\E[32727C\\E[80X", 23) + "\\r\\n\\E[32727C<79>Z")
           .c_str());
  f.term_rows = 10;
  f.term_cols = 30;
  show("notice", out.update(f),
       "\\E[m\\E[H\\E[2J\\E[4;3Hlisero needs a terminal of\\E[5;3H80x24 or more; this one "
       "is\\E[6;13H30x10.\\E[7;5HOr try lisero --print");
  show("notice again", out.update(f), "");
  f.term_rows = 0;
  f.term_cols = 0;
  show("0x0", out.update(f), "\\E[m\\E[H\\E[2J");
}

TEST(FrameOutputStreams, ATerminalThatWrapsAtOnce) {
  Frame bar = frame_with({{{1, 25}, "S"}}, 0x1B);
  for (int c = 2; c <= 80; ++c) bar.screen.set(c, 25, ' ', 0x1B);
  // A terminal that wraps at once never gets a glyph in its bottom right
  // cell; a blank one it gets by an erase.
  const TerminalCaps caps = without_held_wrap();
  FrameOutput out(caps, Glyphs::kUtf8, Display::kColour);
  show("blank corner", out.update(bar), "\\E[0;40m\\E[H\\E[2J\\E[25;1H\\E[96;44mS\\E[K");
  Frame block = bar;
  block.screen.set(80, 25, 0xDB, 0x70);
  show("block corner", out.update(block), "");
  block.screen.set(79, 25, 'x', 0x70);
  show("next to the corner", out.update(block), "\\E[77C\\E[30;47mx");
  show("back to blank", out.update(bar), "\\E[79G\\E[44m\\E[K");
}

TEST(FrameOutputStreams, TheCornerByAnInsertOrWithTheMarginsOff) {
  Frame bar = frame_with({{{1, 25}, "S"}}, 0x1B);
  for (int c = 2; c <= 80; ++c) bar.screen.set(c, 25, ' ', 0x1B);
  // Where it can insert a character or turn its margins off, the block
  // goes there too: one cell to the left first and pushed into the
  // corner, or written with the margins off.
  Frame block = bar;
  block.screen.set(80, 25, 0xDB, 0x70);
  const struct {
    const char* what;
    TerminalCaps caps;
    const char* corner;
  } ways[] = {
      {"ich", corner_by_insert(), "<78>\\E[79G\\E[30;47m█\\E[79G\\E[@\\E[44m "},
      {"smir", corner_by_insert_mode(), "<78>\\E[79G\\E[30;47m█\\E[79G\\E[4h\\E[44m \\E[4l"},
      {"rmam", corner_by_margins(), "\\E[?7l\\E[30;47m█\\E[?7h"},
  };
  for (const auto& way : ways) {
    const TerminalCaps caps = way.caps;
    FrameOutput out(caps, Glyphs::kUtf8, Display::kColour);
    VtModel vt(25, 80, {false, true, false});
    const std::string bytes = out.update(block);
    vt.feed(bytes);
    EXPECT_EQ(testing::first_difference(vt, block, way.caps, Glyphs::kUtf8, Display::kColour), "")
        << way.what << ": " << readable(bytes);
    EXPECT_EQ(vt.screen_scrolls(), 0) << way.what;
    EXPECT_TRUE(vt.errors().empty()) << way.what;
    EXPECT_NE(squeezed(readable(bytes)).find(way.corner), std::string::npos)
        << way.what << ": " << squeezed(readable(bytes));
  }
}

TEST(FrameOutputStreams, TheNoticesCornerToo) {
  Frame bar = frame_with({{{1, 25}, "S"}}, 0x1B);
  for (int c = 2; c <= 80; ++c) bar.screen.set(c, 25, ' ', 0x1B);
  // Nor the notice's last glyph, when its line ends in that cell.
  const TerminalCaps caps = without_held_wrap();
  FrameOutput out(caps, Glyphs::kUtf8, Display::kColour);
  Frame f = bar;
  f.term_rows = 10;
  f.term_cols = 6;
  const std::string bytes = out.update(f);
  EXPECT_EQ(readable(bytes.substr(bytes.size() - 12)), "\\E[10;1Hone i") << readable(bytes);
}

TEST(FrameOutputStreams, ACursorThatCannotBeHidden) {
  Frame bar = frame_with({{{1, 25}, "S"}}, 0x1B);
  for (int c = 2; c <= 80; ++c) bar.screen.set(c, 25, ' ', 0x1B);
  // Without cursor hiding the cursor ends on the frame's cursor cell.
  const TerminalCaps caps = visible_cursor_caps();
  FrameOutput out(caps, Glyphs::kUtf8, Display::kColour);
  Frame f = bar;
  f.cursor_col = 10;
  f.cursor_row = 3;
  show("cursor", out.update(f), "\\E[0;40m\\E[H\\E[2J\\E[25;1H\\E[96;44mS\\E[79X\\E[3;10H");
  f.cursor_col = 11;
  // One column to the right is shorter than an address.
  show("cursor moved", out.update(f), "\\E[C");
  // On the block cell, where the pager hides it, a cursor that shows
  // would cover the block: it goes to the end of the first row, which
  // the bars leave blank, or beside the screen where there is room.
  f.cursor_col = 80;
  f.cursor_row = 25;
  show("cursor on the block cell", out.update(f), "\\E[1;80H");
  f.term_cols = 82;
  const std::string centred = out.update(f);
  EXPECT_TRUE(centred.ends_with("\x1b[79X\x1b[79C")) << readable(centred);
  f.term_cols = 80;
  f.term_rows = 26;
  const std::string below = out.update(f);
  EXPECT_TRUE(below.ends_with("\x1b[79X\r\n\x1b[79C")) << readable(below);
}

TEST(FrameOutputStreams, WithoutTheShortMoves) {
  Frame bar = frame_with({{{1, 25}, "S"}}, 0x1B);
  for (int c = 2; c <= 80; ++c) bar.screen.set(c, 25, ' ', 0x1B);
  // Without the moves along a row, to a row or to a column and without
  // the erase of characters: cursor addressing, and blanks written.
  const TerminalCaps caps = without_short_moves();
  FrameOutput out(caps, Glyphs::kUtf8, Display::kColour);
  Frame f = frame_with({{{1, 3}, "ab"}, {{20, 3}, "cd"}, {{70, 3}, "ef"}});
  show("no cuf, first", out.update(f),
       "\\E[0;40m\\E[H\\E[2J\\r\\n\\n\\E[37mab\\E[3;20Hcd\\E[3;70Hef");
  Frame g = frame_with({{{1, 3}, "ab"}, {{20, 3}, "cd"}});
  for (int c = 5; c <= 12; ++c) g.screen.set(c, 3, 'x', 0x1B);
  show("no cuf, change", out.update(g), "\\E[3;5H\\E[96;44mxxxxxxxx\\E[3;70H\\E[40m\\E[K");
}

TEST(FrameOutputStreams, ANewSizeAndForgetRepaint) {
  Frame bar = frame_with({{{1, 25}, "S"}}, 0x1B);
  for (int c = 2; c <= 80; ++c) bar.screen.set(c, 25, ' ', 0x1B);
  // A new size, and forget(), repaint everything.
  const TerminalCaps caps = builtin_caps(256);
  FrameOutput out(caps, Glyphs::kUtf8, Display::kColour);
  Frame f = frame_with({{{1, 1}, "A"}});
  out.update(f);
  show("again", out.update(f), "");
  f.term_cols = 81;
  show("resized", out.update(f),
       ("\\E[m\\E[H\\E[2J\\E[37;40mA\\E[79X" + repeated("\\r\\n\\E[80X", 24)).c_str());
  out.forget();
  show("forgotten", out.update(f),
       ("\\E[m\\E[H\\E[2J\\E[37;40mA\\E[79X" + repeated("\\r\\n\\E[80X", 24)).c_str());
}

}  // namespace
}  // namespace console
