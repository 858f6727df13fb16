// Fuzz target: console output. Any bytes, written at any cursor position in
// any window, mixed with the line operations, keep the cursor inside the
// window and every change inside the video buffer.
//
// Input: four bytes choose the window, two the cursor, one the attribute;
// the rest is a stream of operations, each a byte (its low three bits the
// kind) followed by its operands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/console.h"
#include "console/memory_device.h"

namespace {

void check_cursor() {
  using namespace console;
  const int x = WINDMIN.x + WHEREX() - 1;
  const int y = WINDMIN.y + WHEREY() - 1;
  if (WINDMIN.x < 1 || WINDMIN.y < 1 || WINDMAX.x > COLS || WINDMAX.y > ROWS) std::abort();
  if (x < WINDMIN.x || x > WINDMAX.x || y < WINDMIN.y || y > WINDMAX.y) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace console;
  static MemoryDevice device;
  if (size < 7) return 0;
  start(device);
  VIDEO.fill(0x07);
  // Bytes outside the window must never change.
  WINDOW(data[0] % 82, data[1] % 27, data[2] % 82, data[3] % 27);
  GOTOXY(data[4] % 82, data[5] % 27);
  TEXTATTR = data[6];
  const VideoBuffer before = VIDEO;
  check_cursor();
  std::size_t at = 7;
  while (at < size) {
    const std::uint8_t op = data[at++];
    switch (op & 7) {
      case 0:
      case 1:
      case 2: {  // write the next n bytes
        const std::size_t n = std::min<std::size_t>(op >> 3, size - at);
        WRITE(std::string_view(reinterpret_cast<const char*>(data + at), n));
        at += n;
        break;
      }
      case 3: INSLINE(); break;
      case 4: DELLINE(); break;
      case 5:
        if (at + 2 <= size) {
          GOTOXY(data[at] % 82, data[at + 1] % 27);
          at += 2;
        }
        break;
      case 6: CLRSCR(); break;
      case 7: WRITELN(""); break;
    }
    check_cursor();
  }
  for (int y = 1; y <= ROWS; ++y) {
    for (int x = 1; x <= COLS; ++x) {
      const bool inside = x >= WINDMIN.x && x <= WINDMAX.x && y >= WINDMIN.y && y <= WINDMAX.y;
      if (!inside && (VIDEO.ch(x, y) != before.ch(x, y) || VIDEO.attr(x, y) != before.attr(x, y)))
        std::abort();
    }
  }
  return 0;
}
