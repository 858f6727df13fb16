#include "console/screen.h"

#include <cstring>

#include "console/run_end.h"
#include "state/state.h"

namespace console {

VIDEOBUFFER OLDSCREEN{};
std::int16_t ROW = 0;
std::int16_t COL = 0;
REGISTERS REG{};

void CLSALL() {
  TEXTATTR = 7;
  WINDOW(1, 1, COLS, ROWS);
  CLRSCR();
}

void HIDECURSOR(std::int16_t col, std::int16_t row) {
  // A cell takes two bytes and a row 160: column 80, row 25 gives 158 + 3840 = 3998.
  const int poker = (col - 1) * 2 + (row - 1) * 160;
  std::uint8_t* video = MEM(state::VIDEOSEG);
  video[poker] = BLOCKCHAR;
  video[poker + 1] = BLOCKATTR;
  GOTOXY(col, row);
}

void PUSHSCREEN() {
  std::memcpy(OLDSCREEN, MEM(state::VIDEOSEG), VIDEOLEN);
  ROW = static_cast<std::int16_t>(WHEREY());
  COL = static_cast<std::int16_t>(WHEREX());
  device().enter_program_screen();
}

void POPSCREEN() {
  std::memcpy(MEM(state::VIDEOSEG), OLDSCREEN, VIDEOLEN);
  GOTOXY(COL, ROW);
  device().leave_program_screen();
}

std::uint8_t CTRLKEY() {
  WAITKEY();
  std::uint8_t ch = READKEY();
  // Zero announces an extended key; its scan code follows.
  if (ch == 0) ch = READKEY();
  if (ch == 3) {
    POPSCREEN();
    end_run(0);
  }
  return ch;
}

bool MONOCHROME() {
  REG.AH = 0x0F;
  INTR(0x10, REG);
  return REG.AL == 7;
}

void BEEP() {
  // A key of a burst whose first key's tone is still ringing in the
  // user's ears: a tone for each of them would hold up the keys behind them
  // (Esc behind a paste) by a tenth of a second each.
  if (KEY_HEARD_TONE()) return;
  SOUND(250);
  DELAY(100);
  NOSOUND();
  TONE_HEARD();
}

}  // namespace console
