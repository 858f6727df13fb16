// Fuzz target: the presenter's output. Any terminal (its size, wrap, erase
// and attribute capabilities, cursor hiding, line operations, scroll
// region), any sequence of frames, resizes and forgets: after every update
// the model terminal shows exactly the frame, knows every byte it was
// sent, and never scrolled as a whole.
//
// Input: two bytes choose the capabilities, two the size; the rest is a
// stream of operations on the frame, each a byte (its low four bits the
// kind) followed by its operands, every one of which ends in an update. The
// kinds that change a few rows, as keys do, come more often than those that
// repaint everything (a new size, a forget, a new screen): the painter's
// choices lie in the first, and the second cost a whole screen each. An input
// ends after 32 updates.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "frame/frame_output.h"
#include "frame/vt_model.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  std::uint8_t next() { return at < size ? data[at++] : 0; }
};

console::TerminalCaps caps_of(std::uint8_t a, std::uint8_t b) {
  const int colours[] = {0, 8, 16, 256};
  console::TerminalCaps caps = console::builtin_caps(colours[a & 3]);
  caps.eat_newline_glitch = (a & 4) != 0;
  caps.back_colour_erase = (a & 8) != 0;
  caps.ecma48_sgr = (a & 16) != 0;
  if ((a & 32) != 0) caps.cursor_invisible.clear();
  if ((a & 64) != 0) caps.clr_eol.clear();
  if ((b & 1) != 0) caps.insert_line.clear();
  if ((b & 2) != 0) caps.delete_line.clear();
  if ((b & 4) != 0) caps.change_scroll_region = nullptr;
  if ((b & 8) != 0) caps.scroll_forward.clear();
  if ((b & 16) != 0) caps.scroll_reverse.clear();
  if ((b & 32) != 0) {
    caps.parm_right_cursor = nullptr;
    caps.cursor_right.clear();
  }
  if ((b & 64) != 0) {
    caps.column_address = nullptr;
    caps.row_address = nullptr;
  }
  if ((b & 128) != 0) caps.erase_chars = nullptr;
  if ((a & 128) != 0) {
    // A way into the bottom right cell of a terminal that wraps at once.
    if ((a & 1) != 0) {
      caps.insert_character = "\x1b[@";
    } else if ((a & 2) != 0) {
      caps.exit_am_mode = "\x1b[?7l";
      caps.enter_am_mode = "\x1b[?7h";
    } else {
      caps.enter_insert_mode = "\x1b[4h";
      caps.exit_insert_mode = "\x1b[4l";
    }
  }
  return caps;
}

// Sizes around the ones that matter: too small, 80x24, 80x25, a little and a
// lot larger.
int size_of(std::uint8_t v, int base) {
  switch (v & 7) {
    case 0: return v >> 3;
    case 1:
    case 2: return base;
    case 3: return base + 1;
    case 4: return base - 1;
    default: return base + 2 + (v >> 3) % 6;
  }
}

// Stops with what went wrong and the bytes of the update that did it.
void fail(const char* what, const std::string& detail, const std::string& bytes) {
  std::fprintf(stderr, "%s: %s\nafter: ", what, detail.c_str());
  for (const char c : bytes) {
    if (c == '\x1b') {
      std::fputs("\\E", stderr);
    } else if (c == '\r' || c == '\n') {
      std::fputs(c == '\r' ? "\\r" : "\\n", stderr);
    } else {
      std::fputc(c, stderr);
    }
  }
  std::fputc('\n', stderr);
  std::abort();
}

enum class Op : std::uint8_t { kCell, kRun, kUp, kDown, kCursor, kResize, kForget, kFill };
constexpr Op kOps[16] = {Op::kCell,   Op::kCell,   Op::kCell,   Op::kRun,  Op::kRun,    Op::kRun,
                         Op::kUp,     Op::kUp,     Op::kDown,   Op::kDown, Op::kCursor, Op::kCursor,
                         Op::kCursor, Op::kResize, Op::kForget, Op::kFill};

// The rows from top to bottom of the screen one line up (shift 1) or down;
// the row that no other moves into keeps what it showed.
void move_rows(console::VideoBuffer& screen, int top, int bottom, int shift) {
  if (top >= bottom) return;
  std::uint8_t* const at = screen.bytes.data();
  const auto row = [at](int r) { return at + console::VideoBuffer::offset(1, r); };
  const auto length = static_cast<std::size_t>(row(bottom) - row(top));
  std::memmove(shift > 0 ? row(top) : row(top + 1), shift > 0 ? row(top + 1) : row(top), length);
}

// Every cell a blank in attribute `attr`, from a screen made once for each
// attribute: the fill is a copy, not a loop the fuzzer's hooks watch.
void fill(console::VideoBuffer& screen, std::uint8_t attr) {
  static std::array<std::unique_ptr<console::VideoBuffer>, 256> filled;
  auto& made = filled[attr];
  if (!made) {
    made = std::make_unique<console::VideoBuffer>();
    made->fill(attr);
  }
  screen = *made;
}

// One operation on the frame (or the output); false for a new size, for
// which the model terminal starts anew.
bool apply(Op op, Input& in, console::Frame& frame, console::FrameOutput& output) {
  switch (op) {
    case Op::kCell: {
      const int col = 1 + in.next() % 80;
      const int row = 1 + in.next() % 25;
      frame.screen.set(col, row, in.next(), in.next());
      break;
    }
    case Op::kRun: {  // one character in one attribute, along a row
      const int row = 1 + in.next() % 25;
      const int from = 1 + in.next() % 80;
      const int len = in.next() % 81;
      const std::uint8_t ch = in.next();
      const std::uint8_t attr = in.next();
      for (int col = from; col <= 80 && col < from + len; ++col)
        frame.screen.set(col, row, ch, attr);
      break;
    }
    case Op::kUp:
    case Op::kDown: {
      const int top = 1 + in.next() % 25;
      move_rows(frame.screen, top, std::min(25, top + in.next() % 25), op == Op::kUp ? 1 : -1);
      break;
    }
    case Op::kResize: {
      const int rows = size_of(in.next(), 25);
      const int cols = size_of(in.next(), 80);
      if (rows == frame.term_rows && cols == frame.term_cols) break;
      frame.term_rows = rows;
      frame.term_cols = cols;
      return false;
    }
    case Op::kForget: output.forget(); break;
    case Op::kCursor:
      frame.cursor_col = in.next() % 90 - 5;
      frame.cursor_row = in.next() % 30 - 2;
      break;
    case Op::kFill: fill(frame.screen, in.next()); break;
  }
  return true;
}

}  // namespace

// The updates of one input: enough for any state the output keeps from
// frame to frame (its region, pen, cursor and the corner not known), and a
// bound on what one input costs as the fuzzer lengthens its inputs.
constexpr int kMaxUpdates = 32;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace console;
  if (size < 4) return 0;
  Input in{data, size};
  const std::uint8_t a = in.next();
  const std::uint8_t b = in.next();
  const TerminalCaps caps = caps_of(a, b);
  const Glyphs glyphs = (b & 32) != 0 ? Glyphs::kUtf8 : Glyphs::kAscii;
  const Display display = (b & 64) != 0 ? Display::kMonochrome : Display::kColour;
  Frame frame;
  fill(frame.screen, 0x07);
  frame.term_rows = size_of(in.next(), 25);
  frame.term_cols = size_of(in.next(), 80);
  FrameOutput output(caps, glyphs, display);
  const testing::VtModel::Options options{caps.eat_newline_glitch, caps.back_colour_erase,
                                          (b & 128) != 0};
  auto vt = std::make_unique<testing::VtModel>(frame.term_rows, frame.term_cols, options);
  int updates = 0;
  for (; in.more() && updates < kMaxUpdates; ++updates) {
    // The model of a new size starts blank; the output must repaint by itself.
    if (!apply(kOps[in.next() & 15], in, frame, output))
      vt = std::make_unique<testing::VtModel>(frame.term_rows, frame.term_cols, options);
    const std::string bytes = output.update(frame);
    vt->feed(bytes);
    if (!vt->errors().empty()) fail("unknown bytes", vt->errors().front(), bytes);
    if (vt->screen_scrolls() != 0) fail("the terminal scrolled", "", bytes);
    // The rows that neither the bytes nor the frame changed show what the
    // last check found right; the whole screen is compared at the end.
    const std::string wrong =
        testing::first_difference(*vt, frame, caps, glyphs, display, testing::CheckRows::kTouched);
    if (!wrong.empty()) fail("wrong picture", wrong, bytes);
    vt->untouch();
  }
  if (updates == 0) return 0;
  const std::string wrong = testing::first_difference(*vt, frame, caps, glyphs, display);
  if (!wrong.empty()) fail("wrong picture at the end", wrong, "");
  return 0;
}
