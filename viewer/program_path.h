// The whole path of the running program file.
#pragma once

#include <string>

namespace viewer {

// The resolved path of the running program file, from /proc/self/exe; empty
// where the system cannot tell it.
std::string program_file_path();

}  // namespace viewer
