// Terminal output made readable in a test's messages and dumps: ESC as \E,
// CR as \r, LF as \n, every other byte as it is.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

std::string readable(std::string_view bytes);

}  // namespace test_support
