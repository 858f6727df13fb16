// The screen and keyboard helpers on top of the console: clear the whole
// screen, park the cursor on the block cell, save and give back the user's
// screen, read one key, tell a monochrome display, sound a short tone.
//
// PUSHSCREEN, POPSCREEN and HIDECURSOR work on the bytes of the video buffer
// directly, at the segment VIDEOSEG, and not through the console's output.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "video/video_buffer.h"

namespace console {

using VIDEOBUFFER = std::uint8_t[VIDEOLEN];

extern VIDEOBUFFER OLDSCREEN;  // the user's screen, saved by PUSHSCREEN
extern std::int16_t ROW;       // the cursor saved with it
extern std::int16_t COL;
extern REGISTERS REG;

// The glyph and attribute of the block cell that keeps the cursor out of
// sight.
constexpr std::uint8_t BLOCKCHAR = 219;
constexpr std::uint8_t BLOCKATTR = 0x70;

void CLSALL();
void HIDECURSOR(std::int16_t col, std::int16_t row);
void PUSHSCREEN();
void POPSCREEN();
// One key: a character code, or an extended key's scan code alone. Code 3
// (Ctrl-C) gives the user's screen back and ends the run with code 0.
std::uint8_t CTRLKEY();
bool MONOCHROME();
void BEEP();

}  // namespace console
