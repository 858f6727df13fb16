// The refusal to run with rights that are not the user's own.
#pragma once

#include <string>

namespace app {

// Ends the process with exit code 1 and one line on standard error when it
// runs with another user's or group's rights than the user's own (a
// set-user-ID or set-group-ID program file, or file capabilities), before
// anything else is opened. Returns otherwise. The line names the program
// as it was started (program).
void refuse_borrowed_rights(const std::string& program);

}  // namespace app
