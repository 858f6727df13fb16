// The text console: a window on the video buffer, a cursor, the current
// attribute, text output with its control bytes, and the keyboard, bell and
// clock of the device behind it.
//
// Coordinates are 1-based, column first. The window is the rectangle that
// output and cursor coordinates refer to. All state is global, as the
// console is one for the whole run; `start` binds it to a device.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/device.h"
#include "video/video_buffer.h"

namespace console {

// The video buffer that the console draws into and the screen helpers
// address directly.
extern VideoBuffer VIDEO;

// The attribute of every glyph and blank the console makes.
extern std::uint8_t TEXTATTR;

// The window's top-left and bottom-right cells, in screen coordinates.
struct Cell {
  int x, y;
};
extern Cell WINDMIN;
extern Cell WINDMAX;

// Console start-up: binds the console to a device, makes the window the
// whole screen and watches for Ctrl-Break. The cursor stays where it is.
void start(Device& device);
Device& device();

// The bytes of the text video buffer at segment seg (B000h or B800h).
std::uint8_t* MEM(std::uint16_t seg);

void WINDOW(int x1, int y1, int x2, int y2);
void CLRSCR();
void GOTOXY(int x, int y);
int WHEREX();
int WHEREY();
void INSLINE();
void DELLINE();

// Text output at the cursor: 7 rings the bell, 8 moves left (not past the
// window's left edge), 13 goes to the left edge, 10 goes down one row;
// every other byte is a glyph in TEXTATTR. A glyph in the window's last
// column moves the cursor on to the next row at once, and a step down from
// the bottom row scrolls the window up.
void WRITE(std::string_view text);
// The same followed by the line end CR LF.
void WRITELN(std::string_view text);

bool KEYPRESSED();
// Waits for a key; an extended key gives 0 and then its scan code.
std::uint8_t READKEY();
// Waits, without using the processor, until KEYPRESSED would say true or a
// Ctrl-Break is pending.
void WAITKEY();

void SOUND(int hz);
void NOSOUND();
void DELAY(int ms);

// Keys that come in one burst (a paste, or keys typed ahead while a tone
// sounds) share one tone: at the end of a tone, TONE_HEARD counts the keys
// that wait then, and KEY_HEARD_TONE says whether the key read last was one
// of them, for which no tone of its own need sound.
void TONE_HEARD();
bool KEY_HEARD_TONE();

struct REGISTERS {
  std::uint8_t AH = 0;
  std::uint8_t AL = 0;
};
// Software interrupt. Only the video-mode query (10h, AH = 0Fh) is known:
// it answers the display mode in AL.
void INTR(int intno, REGISTERS& regs);

// Shows the buffer on the device now, as at a key wait.
void PRESENT();

// Ends the run as Ctrl-Break does at a key read or a write, when one is
// pending, and as Ctrl-C does at a key read (the user's screen back, exit
// code 0), when it is the next key: for work that runs long with neither,
// such as reading a large file. Does nothing before the console has a
// device.
void CHECKBREAK();

}  // namespace console
