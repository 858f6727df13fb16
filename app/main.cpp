// The program's entry point: carries out a command that needs no terminal
// (command_line.h); otherwise opens the terminal, runs the pager on it,
// gives the terminal back and then prints what the run left for the user's
// shell. All of it runs on a stack large enough for it (own_stack.h).
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/own_stack.h"
#include "app/privileges.h"
#include "app/program_path.h"
#include "state/program_directory.h"
#include "state/state.h"
#include "terminal/terminal.h"
#include "viewer/command_line.h"
#include "viewer/pager.h"

namespace {

// Descriptors 0 to 2 that the program was started without are taken by
// /dev/null before anything else is opened, so that no file the program
// opens becomes its standard input, output or error by chance. Standard
// input is held write-only and the others read-only, so that a read of a
// closed input, or a write to a closed output, still fails as it would
// have (EBADF), and every message gives the right reason.
void keep_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = ::open("/dev/null", (fd == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    // open takes the lowest free descriptor, which is fd; anything else
    // (no /dev/null) is given back, and fd stays closed as it came.
    if (held >= 0 && held != fd) ::close(held);
  }
}

// The one line for a run that could not have the memory it needs, and
// the address-space limit that is the likely reason.
void out_of_memory(const std::string& program) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    std::fprintf(stderr, "%s: out of memory: no more could be had under the limit of %lu KiB\n",
                 program.c_str(), static_cast<unsigned long>(limit.rlim_cur >> 10));
  } else {
    std::fprintf(stderr, "%s: out of memory: the system gave no more\n", program.c_str());
  }
}

int run_all(int argc, char** argv);

// The whole run; memory that cannot be had anywhere in it ends it with one
// line rather than an abort, and nothing is stored.
int run(int argc, char** argv) {
  try {
    return run_all(argc, argv);
  } catch (const std::bad_alloc&) {
    out_of_memory(viewer::program_name(argc > 0 ? argv[0] : ""));
    return 1;
  }
}

int run_all(int argc, char** argv) {
  // The directory is opened now, and the write-back at the end of the run
  // works in it, wherever the path leads by then. /proc/self/exe names the
  // running file for the whole life of the process, so its confirmation of
  // the file that was started waits until the write-back needs it.
  const app::ProgramPath path = app::program_file_path();
  state::PROGRAMPATH = path.whole;
  state::PROGRAMDIR = path.whole.empty() ? state::ProgramDirectory{}
                                         : state::open_program_directory_unconfirmed(
                                               path.from_start, "/proc/self/exe");
  if (path.whole.empty()) state::PROGRAMDIR.error = path.error;
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bool output_is_terminal = ::isatty(STDOUT_FILENO) == 1;
  const viewer::Command command = viewer::parse_command_line(args, output_is_terminal);
  const std::string program = viewer::program_name(argc > 0 ? argv[0] : "");
  if (command.action != viewer::Action::View) {
    return viewer::run_command(command, program, stdout, stderr);
  }
  std::string why_not;
  console::Terminal::Refusal refusal{};
  auto terminal = console::Terminal::open(output_is_terminal, why_not, refusal);
  if (!terminal) {
    // A terminal type that cannot show the screen is answered with what
    // works instead; any other reason is said as it is.
    const std::string line = refusal == console::Terminal::Refusal::TerminalType
                                 ? viewer::terminal_type_refusal(program, std::getenv("TERM"))
                                 : program + ": " + why_not + "\n";
    std::fputs(line.c_str(), stderr);
    return 1;
  }
  console::RunEnded ended{0, {}};
  try {
    ended = viewer::run_program(*terminal);
  } catch (const std::bad_alloc&) {
    terminal->close();
    out_of_memory(program);
    return 1;
  } catch (const std::exception& e) {
    // Nothing in the program throws anything else than the end of the run;
    // should it, the terminal is given back before the message.
    terminal->close();
    std::fprintf(stderr, "%s: internal error: %s\n", program.c_str(), e.what());
    return 70;
  }
  terminal->close();
  if (!ended.shell_text.empty()) {
    std::fwrite(ended.shell_text.data(), 1, ended.shell_text.size(), stdout);
    std::fflush(stdout);
  }
  return ended.code;
}

}  // namespace

int main(int argc, char** argv) {
  keep_standard_descriptors();
  app::refuse_borrowed_rights();
  return app::run_with_enough_stack(run, argc, argv);
}
