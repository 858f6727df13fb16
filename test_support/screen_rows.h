// Rows of the video buffer, for checks on a part of the screen where the
// whole screen would say too much.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// Row r (1 to 25) of console::VIDEO as its 80 glyphs in UTF-8, as
// VideoBuffer::text() renders it.
std::string row(int r);

// Row r's columns 1 to 79, a title or status bar, as code page 437 bytes.
std::string bar(int r);
// text filled with blanks to 79 columns (or cut there), as a bar shows it.
std::string padded(std::string_view text);

}  // namespace test_support
