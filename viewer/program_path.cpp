#include "viewer/program_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace viewer {
namespace {

// A path without "." or ".." components and without doubled or trailing
// slashes: what a resolved path looks like.
bool looks_canonical(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.size() > 1 && path.back() == '/') return false;
  return path.find("//") == std::string_view::npos && path.find("/./") == std::string_view::npos &&
         path.find("/../") == std::string_view::npos && !path.ends_with("/.") &&
         !path.ends_with("/..");
}

}  // namespace

std::string program_file_path() {
  // The kernel names the running file by the path it was reached through,
  // with every link on the way already followed. That path is taken when it
  // is whole and still leads to the running file itself (and not to a link
  // or another file that took its name since); otherwise realpath resolves
  // it link by link. Either way the self-update works on the program file
  // itself and never replaces a link with a copy.
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) {
    const std::string path(buffer, static_cast<std::size_t>(n));
    struct stat named {};
    struct stat running {};
    if (looks_canonical(path) && lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
        stat("/proc/self/exe", &running) == 0 && named.st_dev == running.st_dev &&
        named.st_ino == running.st_ino) {
      return path;
    }
  }
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath("/proc/self/exe", nullptr),
                                                       &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace viewer
