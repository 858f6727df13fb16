// The command line: what a script or a pipe asks of the program, beside the
// viewer on a terminal.
//
//   PROGRAM              the viewer; the document as text where standard
//                        output is no terminal
//   PROGRAM --print      the document as text, on any output
//   PROGRAM --load FILE  FILE (- for standard input) stored as the document;
//                        --encoding utf-8|cp437 beside it names the text's
//                        encoding
//   PROGRAM --help       usage
//   PROGRAM --version    the version and the document's title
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

enum class Action { View, Print, Load, Help, Version, Usage };

struct Command {
  Action action = Action::View;
  std::string file;   // Load: the text file, "-" for standard input
  std::string error;  // Usage: what is wrong with the arguments
  // Load: the encoding the text is read in; without it, the one found
  // from the whole text.
  std::optional<exchange::Encoding> encoding = std::nullopt;
};

// The arguments after the program's name. Without any, the viewer runs
// where standard output is a terminal and the document is printed
// elsewhere.
Command parse_command_line(std::span<const std::string_view> args, bool output_is_terminal);

// The name the program was started as: what follows the last "/" of argv[0]
// ("lisero" when there is none).
std::string program_name(std::string_view argv0);

// Carries out every command but View, writing to out and err, and gives the
// exit code: 0 done, 1 the text could not be read or is no document, or the
// output could not be written, 2 wrong arguments, 7 the document could not
// be stored in the program file.
int run_command(const Command& command, const std::string& program, std::FILE* out, std::FILE* err);

}  // namespace viewer
