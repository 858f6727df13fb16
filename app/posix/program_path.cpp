#include "app/program_path.h"

#include <fcntl.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string_view>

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

// Whether the exec path names a descriptor that the program no longer
// holds: the system names a program started from a descriptor (fexecve,
// execveat) "/dev/fd/N" or "/dev/fd/N/NAME", and a descriptor that was to
// close on the exec names nothing, or something else, by now.
bool from_lost_descriptor(const std::string& name) {
  constexpr std::string_view DEVFD = "/dev/fd/";
  if (!name.starts_with(DEVFD)) return false;
  const std::size_t end = name.find('/', DEVFD.size());
  const std::string number = name.substr(DEVFD.size(), end - DEVFD.size());
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string::npos)
    return false;
  return ::fcntl(std::stoi(number), F_GETFD) < 0;
}

// The directory the program was started in. Where it has been removed
// since, the system tells its former path with " (deleted)" behind it; the
// program file's path is still made from that, so that messages can name
// it and a program reached through ".." from there is still found.
std::string start_directory() {
  std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
  if (cwd) return cwd.get();
  std::string gone;
  if (!link_target("/proc/self/cwd", gone) || gone.front() != '/') return {};
  constexpr std::string_view DELETED = " (deleted)";
  if (gone.ends_with(DELETED)) gone.resize(gone.size() - DELETED.size());
  return gone;
}

}  // namespace

ProgramPath program_file_path() {
  // The kernel keeps the path that the program was started by (as execve
  // got it) among the values it hands the process. Unlike /proc/self/exe it
  // needs no /proc, has no length limit of its own, and still names the
  // program when another run's write-back has just renamed a new copy over
  // the file that is running.
  const auto* execfn = reinterpret_cast<const char*>(::getauxval(AT_EXECFN));
  if (execfn == nullptr || *execfn == '\0') return {{}, {}, ENOENT};
  std::string name = execfn;
  // A program started from a descriptor has no name of its own to store
  // into; the descriptor that stood for it closed with the exec.
  if (from_lost_descriptor(name)) return {{}, {}, EBADF};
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
    const std::string cwd = start_directory();
    if (cwd.empty()) return {{}, {}, ENOENT};
    name = cwd + "/" + name;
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
