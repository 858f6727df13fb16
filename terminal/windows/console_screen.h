// The program's screen as the Windows console shows it: the video buffer's
// cells as the cells of a console screen buffer, a UTF-16 character and
// an attribute word each, as WriteConsoleOutputW takes them.
//
// The console's attribute is the PC's attribute byte: the foreground in
// bits 0-3, the background in bits 4-6, and bit 7, which the PC gave to
// blink, a bright background (as on the PC with blink switched off). A
// glyph of code page 437 is its Unicode character. Where NO_COLOR asks for
// a monochrome display, the byte is read as a monochrome adapter reads it:
// black on black is invisible, a light background reverse video, blue
// underline, the intensity bit bright.
//
// The screen of 80x25 stands in the middle of a larger window, with the
// cells around it blank in the console's own colours; a window of 24 rows
// shows rows 2 to 25, and a smaller one the notice that names the size
// needed, as the terminal does on POSIX systems (frame/frame_layout.h).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "video/video_buffer.h"

namespace console {

struct ConsoleCell {
  char16_t ch = u' ';
  std::uint16_t attr = 0;

  bool operator==(const ConsoleCell&) const = default;
};

enum class ConsoleColours : std::uint8_t { kColour, kMonochrome };

// The console's underline, for the monochrome display's blue.
constexpr std::uint16_t kConsoleUnderline = 0x8000;

// The console attribute of a PC attribute byte.
std::uint16_t console_attribute(std::uint8_t pc, ConsoleColours colours);

// A whole window of the console, row by row.
struct ConsoleScreen {
  int rows = 0;
  int cols = 0;
  std::vector<ConsoleCell> cells;

  const ConsoleCell& at(int row, int col) const {
    return cells[static_cast<std::size_t>(row * cols + col)];
  }
  bool operator==(const ConsoleScreen&) const = default;
};

// The window of rows x cols that shows screen; `around` is the attribute
// of the cells outside the program's screen and of the notice, which names
// the program as it was started.
ConsoleScreen console_screen(const VideoBuffer& screen, int rows, int cols, ConsoleColours colours,
                             std::uint16_t around, std::string_view program = "lisero");

}  // namespace console
