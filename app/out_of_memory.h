// The one line for a run that could not have the memory it needs, on
// standard error: with the limit that is the likely reason where the
// system has one (app/posix/), or as the system's own want (app/windows/).
#pragma once

#include <string>

namespace app {

void say_out_of_memory(const std::string& program);

}  // namespace app
