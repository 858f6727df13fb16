#include "console/console.h"

#include <algorithm>

#include "console/run_end.h"
#include "console/screen.h"

namespace console {

VideoBuffer VIDEO = [] {
  VideoBuffer v;
  v.fill(0x07);
  return v;
}();
std::uint8_t TEXTATTR = 0x07;
Cell WINDMIN{1, 1};
Cell WINDMAX{COLS, ROWS};

namespace {

Device* active = nullptr;
// The cursor, in screen coordinates.
Cell cursor{1, 1};
// The scan code that READKEY hands out on the call after the 0 of an
// extended key.
int pending_scan = -1;
// The keys still to read that waited when the last tone ended, and whether
// the key read last was one of them.
std::size_t heard_tone = 0;
bool key_heard_tone = false;

void blank_row(int row) {
  for (int x = WINDMIN.x; x <= WINDMAX.x; ++x) VIDEO.set(x, row, ' ', TEXTATTR);
}

void copy_row(int from, int to) {
  for (int x = WINDMIN.x; x <= WINDMAX.x; ++x)
    VIDEO.set(x, to, VIDEO.ch(x, from), VIDEO.attr(x, from));
}

void scroll_up() {
  for (int y = WINDMIN.y; y < WINDMAX.y; ++y) copy_row(y + 1, y);
  blank_row(WINDMAX.y);
}

void line_feed() {
  if (cursor.y < WINDMAX.y) {
    ++cursor.y;
  } else {
    scroll_up();
  }
}

void put(std::uint8_t b) {
  switch (b) {
    case 7: active->bell(); return;
    case 8:
      if (cursor.x > WINDMIN.x) --cursor.x;
      return;
    case 10: line_feed(); return;
    case 13: cursor.x = WINDMIN.x; return;
    default:
      VIDEO.set(cursor.x, cursor.y, b, TEXTATTR);
      if (cursor.x < WINDMAX.x) {
        ++cursor.x;
      } else {
        cursor.x = WINDMIN.x;
        line_feed();
      }
  }
}

// BEL, BS, LF and CR, as one test against a mask of the four.
bool control(std::uint8_t b) { return b < 14 && ((0x2580u >> b) & 1u) != 0; }

void write_raw(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // The plain characters that fit before the window's last column go
    // straight into the row; the controls and the last column's character,
    // after which the cursor wraps, go through put().
    const auto room = static_cast<std::size_t>(std::max(WINDMAX.x - cursor.x, 0));
    const std::size_t end = std::min(text.size(), i + room);
    std::uint8_t* cell =
        VIDEO.bytes.data() + static_cast<std::size_t>(VideoBuffer::offset(cursor.x, cursor.y));
    const std::uint8_t attr = TEXTATTR;
    const std::size_t from = i;
    // The run of plain characters is found first and then copied in one
    // loop without a test, which the compiler turns into wide moves.
    while (i < end && !control(static_cast<std::uint8_t>(text[i]))) ++i;
    const auto* plain = reinterpret_cast<const std::uint8_t*>(text.data()) + from;
    for (std::size_t k = 0; k < i - from; ++k) {
      cell[2 * k] = plain[k];
      cell[2 * k + 1] = attr;
    }
    cursor.x += static_cast<int>(i - from);
    if (i < text.size() && i == from) put(static_cast<std::uint8_t>(text[i++]));
  }
}

// Ctrl-Break: the waiting keys go, "^C" and a line end appear at the
// cursor, and the run ends with code 255 without giving the screen back.
void check_break() {
  if (!active->break_pending()) return;
  active->discard_keys();
  pending_scan = -1;
  heard_tone = 0;
  write_raw("^C\r\n");
  end_run(255, "^C\r\n");
}

}  // namespace

void start(Device& d) {
  active = &d;
  WINDMIN = {1, 1};
  WINDMAX = {COLS, ROWS};
  pending_scan = -1;
  heard_tone = 0;
  key_heard_tone = false;
}

Device& device() { return *active; }

std::uint8_t* MEM(std::uint16_t seg) {
  // Both segments name the one buffer; the display mode decides which of the
  // two the program uses.
  (void)seg;
  return VIDEO.bytes.data();
}

void WINDOW(int x1, int y1, int x2, int y2) {
  if (x1 > x2 || y1 > y2 || x1 < 1 || y1 < 1 || x2 > COLS || y2 > ROWS) return;
  WINDMIN = {x1, y1};
  WINDMAX = {x2, y2};
  cursor = WINDMIN;
}

void CLRSCR() {
  for (int y = WINDMIN.y; y <= WINDMAX.y; ++y) blank_row(y);
  cursor = WINDMIN;
}

void GOTOXY(int x, int y) {
  const int sx = WINDMIN.x + x - 1;
  const int sy = WINDMIN.y + y - 1;
  if (x < 1 || y < 1 || sx > WINDMAX.x || sy > WINDMAX.y) return;
  cursor = {sx, sy};
}

int WHEREX() { return cursor.x - WINDMIN.x + 1; }
int WHEREY() { return cursor.y - WINDMIN.y + 1; }

void INSLINE() {
  for (int y = WINDMAX.y; y > cursor.y; --y) copy_row(y - 1, y);
  blank_row(cursor.y);
}

void DELLINE() {
  for (int y = cursor.y; y < WINDMAX.y; ++y) copy_row(y + 1, y);
  blank_row(WINDMAX.y);
}

void WRITE(std::string_view text) {
  check_break();
  write_raw(text);
}

void WRITELN(std::string_view text) {
  check_break();
  write_raw(text);
  write_raw("\r\n");
}

bool KEYPRESSED() { return pending_scan >= 0 || active->key_waiting(); }

void PRESENT() { active->show(VIDEO, cursor.x, cursor.y); }

void CHECKBREAK() {
  if (active == nullptr) return;
  check_break();
  if (pending_scan < 0 && active->ctrl_c_waiting()) {
    // The key that CTRLKEY would read next ends the run now, as it would
    // there, rather than once the work is done.
    active->take_key();
    POPSCREEN();
    end_run(0);
  }
}

void WAITKEY() {
  while (!KEYPRESSED() && !active->break_pending()) {
    PRESENT();
    active->wait_for_input();
  }
}

std::uint8_t READKEY() {
  check_break();
  if (pending_scan >= 0) {
    const auto c = static_cast<std::uint8_t>(pending_scan);
    pending_scan = -1;
    return c;
  }
  WAITKEY();
  check_break();
  const Key k = active->take_key();
  key_heard_tone = heard_tone > 0;
  if (heard_tone > 0) --heard_tone;
  if (k.extended) {
    pending_scan = k.code;
    return 0;
  }
  return k.code;
}

void SOUND(int hz) {
  if (hz > 18) active->bell();
}

void NOSOUND() {}

void TONE_HEARD() { heard_tone = active->keys_waiting(); }

bool KEY_HEARD_TONE() { return key_heard_tone; }

void DELAY(int ms) {
  PRESENT();
  active->delay(ms);
}

void INTR(int intno, REGISTERS& regs) {
  if (intno == 0x10 && regs.AH == 0x0F) regs.AL = active->video_mode();
}

}  // namespace console
