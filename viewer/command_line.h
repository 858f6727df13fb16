// The command line: what a script or a pipe asks of the program, beside the
// viewer on a terminal. The options follow the usual rules (getopt_long):
// short and long forms, a long option by any unique prefix, "--" ending the
// options.
//
//   PROGRAM                    the viewer; the document as text where
//                              standard output is no terminal
//   PROGRAM -p, --print        the document as text, on any output
//   PROGRAM -l, --load FILE    FILE (- for standard input), or the document
//                              of another program file, stored as the
//                              document; --encoding utf-8|cp437|cp1252|
//                              latin1 beside it names the text's encoding,
//                              --translit has look-alikes replace the
//                              common typographic characters
//   PROGRAM -h, --help         usage, the options and the keys
//   PROGRAM -V, --version      the version, the licence and the title
//   PROGRAM --license          the licence texts built into the program
//   PROGRAM --source           the program's complete source, a tar.xz
//                              archive, on an output that is no terminal
//
// Nothing here needs a terminal; only the viewer opens one.
#pragma once

#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "exchange/text_encoding.h"

namespace viewer {

enum class Action { View, Print, Load, Help, Version, License, Source, Usage };

struct Command {
  Action action = Action::View;
  std::string file;   // Load: the text file, "-" for standard input
  std::string error;  // Usage: what is wrong with the arguments
  // Load: the encoding the text is read in; without it, the one found
  // from the whole text.
  std::optional<exchange::Encoding> encoding = std::nullopt;
  // Load: the common typographic characters become their look-alikes.
  bool translit = false;
};

// The arguments after the program's name. Without any, the viewer runs
// where standard output is a terminal and the document is printed
// elsewhere. Every name in an error is quoted as the shell would read it.
Command parse_command_line(std::span<const std::string_view> args, bool output_is_terminal);

// The name the program was started as: what follows the last "/" of argv[0]
// ("lisero" when there is none), quoted for messages as the shell would
// read it.
std::string program_name(std::string_view argv0);

// The help's lines on the viewer's keys, the last one for users of less.
std::string_view keys_help();

// Carries out every command but View, writing to out and err, and gives the
// exit code: 0 done, 1 the text could not be read or is no document, or the
// output could not be written, 2 wrong arguments, 7 the document could not
// be stored in the program file. program is the name as program_name gives
// it.
int run_command(const Command& command, const std::string& program, std::FILE* out, std::FILE* err);

// The line that says why the viewer cannot run on a terminal of the type
// that TERM names (term, or nullptr where TERM is not set), and what works
// instead.
std::string terminal_type_refusal(const std::string& program, const char* term);

}  // namespace viewer
