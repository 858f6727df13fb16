// Keys for the scripts of the in-memory device, by name.
#pragma once

#include <string_view>

#include "keys/key.h"

namespace test_support {

// "x" a character, or a named key: "Home", "End", "PgUp", "PgDn", "Up",
// "Down", "Left", "Right", "F1", "F6", "F9", "F10", "Esc", "Enter", "C-c",
// "Tab". Any other name fails the test.
console::Key named_key(std::string_view name);

}  // namespace test_support
