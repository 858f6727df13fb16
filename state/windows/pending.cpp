// Stand-ins for the Windows form of the program directory, until it is
// written: nothing is opened, so the write-back fails as it does for a
// program whose directory could not be opened.
#include "state/program_directory.h"

namespace state {

ProgramDirectory open_program_directory(const std::string&, const std::string&) { return {}; }

ProgramDirectory open_program_directory_unconfirmed(const std::string&, const char*) { return {}; }

void confirm_running(ProgramDirectory&) {}

std::string leaf_of(const std::string& path) {
  const auto cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string directory_part(const std::string& path) {
  const auto cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut + 1);
}

int open_directory(const std::string&, int) { return -1; }

}  // namespace state
