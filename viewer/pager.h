// The pager: the program's main procedure. It sets up the screen, shows the
// document a page at a time, acts on one key at a time until Esc, and calls
// the text exchange from its F1 prompt and the self-update at the end.
#pragma once

#include <string_view>

#include "console/device.h"
#include "console/run_end.h"

namespace viewer {

// The three navigation status texts, 79 characters each.
extern const std::string_view STATPGDN;
extern const std::string_view STATDFLT;
extern const std::string_view STATPGUP;

// Splits a program file's path into TMPDIR, TMPNAME and TMPEXT.
void SPLITPATH(std::string_view path);

// The whole run on a device. Never returns normally: the run ends through
// console::end_run, with the exit code and the text meant for the shell.
[[noreturn]] void PAGER(console::Device& device);

// Runs PAGER and gives back how the run ended.
console::RunEnded run_program(console::Device& device);

}  // namespace viewer
