// The program's run on any platform: the program file's directory, the
// command line, and the viewer on the terminal.
#include "app/run.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/out_of_memory.h"
#include "app/program_path.h"
#include "selfupdate/file_replace.h"
#include "state/program_directory.h"
#include "state/state.h"
#include "terminal/terminal.h"
#include "viewer/command_line.h"
#include "viewer/pager.h"

namespace app {
namespace {

int run_all(int argc, char** argv) {
  // The directory is opened now, and the write-back at the end of the run
  // works in it, wherever the path leads by then. The name of the running
  // file stays valid for the whole life of the process, so its
  // confirmation of the file that was started waits until the write-back
  // needs it.
  const ProgramPath path = program_file_path();
  state::PROGRAMPATH = path.whole;
  state::PROGRAMDIR =
      path.whole.empty() ? state::ProgramDirectory{}
                         : state::open_program_directory_unconfirmed(path.from_start, path.running);
  if (path.whole.empty()) state::PROGRAMDIR.error = path.error;
  // A write-back that was killed half way may have left the program's name
  // missing beside a whole copy (on Windows, where it takes two renames):
  // any start in the directory puts it back.
  if (state::PROGRAMDIR.fd >= 0) selfupdate::recover_program_files(state::PROGRAMDIR.fd);
  const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const bool output_is_terminal = console::standard_output_is_terminal();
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
    say_out_of_memory(program);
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

// The whole run; memory that cannot be had anywhere in it ends it with one
// line rather than an abort, and nothing is stored.
int run(int argc, char** argv) {
  try {
    return run_all(argc, argv);
  } catch (const std::bad_alloc&) {
    say_out_of_memory(viewer::program_name(argc > 0 ? argv[0] : ""));
    return 1;
  }
}

}  // namespace app
