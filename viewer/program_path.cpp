#include "viewer/program_path.h"

#include <climits>
#include <cstdlib>
#include <memory>

namespace viewer {

std::string program_file_path() {
  // realpath resolves every link on the way, so the self-update works on the
  // program file itself and never replaces a link with a copy.
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath("/proc/self/exe", nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace viewer
