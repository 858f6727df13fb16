#include "app/program_path.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "state/program_directory.h"

namespace app {
namespace {

// Links followed at the most, as the system itself does.
constexpr int MAXLINKS = 40;

// The target of the link at name, or false when name is no link (or
// cannot be read).
bool link_target(const std::string& name, std::string& target) {
  char buffer[PATH_MAX];
  ssize_t n = -1;
  if (name.size() < PATH_MAX) {
    n = ::readlink(name.c_str(), buffer, sizeof buffer);
  } else {
    // Too long a name for one call: read relative to its directory,
    // opened a part at a time.
    const int dir = state::open_directory(state::directory_part(name), O_PATH);
    if (dir < 0) return false;
    n = ::readlinkat(dir, state::leaf_of(name).c_str(), buffer, sizeof buffer);
    ::close(dir);
  }
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buffer) return false;
  target.assign(buffer, static_cast<std::size_t>(n));
  return true;
}

// name without "." components and doubled slashes; ".." stays, since only
// the system can say where it leads.
std::string tidy(const std::string& name) {
  std::string out;
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t end = name.find('/', at);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(at, end - at);
    if (!part.empty() && part != ".") {
      out += '/';
      out += part;
    }
    at = end + 1;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

ProgramPath program_file_path() {
  // The kernel keeps the path that the program was started by (as execve
  // got it) among the values it hands the process. Unlike /proc/self/exe it
  // needs no /proc, has no length limit of its own, and still names the
  // program when another run's write-back has just renamed a new copy over
  // the file that is running.
  const auto* execfn = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  if (execfn == nullptr || *execfn == '\0') return {};
  std::string name = execfn;
  // A link in the program's place is followed to the file itself, so that
  // the write-back replaces the file and never the link with a copy.
  std::string target;
  for (int hops = 0; hops < MAXLINKS && link_target(name, target); ++hops) {
    name = target.front() == '/' ? target : state::directory_part(name) + "/" + target;
  }
  ProgramPath path;
  path.from_start = name;
  path.running = "/proc/self/exe";
  if (name.front() != '/') {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    if (!cwd) return {};
    name = std::string(cwd.get()) + "/" + name;
  }
  // The directory's own path where the system can resolve it, as the rest
  // of the program shows it; a path too long for that stays as it came.
  const std::string leaf = state::leaf_of(name);
  std::unique_ptr<char, decltype(&std::free)> dir(
      ::realpath(state::directory_part(name).c_str(), nullptr), &std::free);
  path.whole = dir ? tidy(std::string(dir.get()) + "/" + leaf) : tidy(name);
  return path;
}

}  // namespace app
