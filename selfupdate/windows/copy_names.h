// The names that the Windows write-back gives the new copy and the old
// program beside the program file, and how a start tells them apart from
// every other file: ".NAME.XXXXXX.new" for a copy, ".NAME.XXXXXX.old" for
// a program moved out of the way, six letters or digits of the run's own.
#pragma once

#include <string>
#include <string_view>

namespace selfupdate::windows {

enum class Leftover { Copy, Old };

std::string leftover_name(const std::string& leaf, Leftover kind);

// Whether name is one of those names; leaf and kind are then set.
bool parse_leftover_name(std::string_view name, std::string& leaf, Leftover& kind);

}  // namespace selfupdate::windows
