// The options, and every command that needs no terminal: the document
// printed as text, the usage and the version. Storing a text is in
// load_document.cpp.
#include "viewer/command_line.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "console/utf8_locale.h"
#include "exchange/plain_text.h"
#include "record/record.h"
#include "viewer/load_document.h"

#ifndef LISERO_VERSION
#error "the build gives the program's version as LISERO_VERSION"
#endif

namespace viewer {
namespace {

constexpr int DONE = 0;
constexpr int FAILED = 1;
constexpr int WRONG_ARGUMENTS = 2;

constexpr std::string_view LOAD = "--load";
constexpr std::string_view ENCODING = "--encoding";

Command usage_error(std::string what) { return {Action::Usage, {}, std::move(what)}; }

std::string usage_line(const std::string& program) {
  return "Usage: " + program +
         " [--print | --load FILE [--encoding utf-8|cp437] | --help | --version]\n";
}

// The encoding that --encoding names.
std::optional<exchange::Encoding> encoding_named(std::string_view name) {
  if (name == "utf-8") return exchange::Encoding::Utf8;
  if (name == "cp437") return exchange::Encoding::Cp437;
  return std::nullopt;
}

std::string help_text(const std::string& program) {
  return usage_line(program) +
         "Shows the document stored in this program file, a page at a time.\n"
         "\n"
         "  (no option)   view the document; where standard output is not a\n"
         "                terminal, print it as --print does\n"
         "  --print       write the document to standard output as text: the title\n"
         "                line, then every line, in UTF-8 (ASCII outside a UTF-8\n"
         "                locale)\n"
         "  --load FILE   store the text in FILE as the document of this program\n"
         "                file (FILE - is standard input): UTF-8 or code page 437,\n"
         "                the title line first, at most 277 lines of 79 characters;\n"
         "                or the document of another lisero program file, as stored\n"
         "  --encoding E  with --load: read FILE as utf-8 or cp437, whatever its\n"
         "                bytes look like\n"
         "  --help        show this help\n"
         "  --version     show the version and the title of the stored document\n";
}

// Glyphs the way the user's locale can show them.
exchange::Glyphs locale_glyphs() {
  return console::utf8_locale() ? exchange::Glyphs::Unicode : exchange::Glyphs::Ascii;
}

enum class Lines { All, TitleOnly };

// The stored document as text, the title line first.
std::string document_text(Lines lines) {
  // A damaged record is taken into range first, as the viewer takes it.
  record::CLAMPRECORD();
  const std::int16_t last = lines == Lines::All ? std::int16_t{record::MAXENT} : std::int16_t{0};
  return exchange::plain_text(record::TXTEQU, last, locale_glyphs());
}

int put(std::string_view text, std::FILE* out, const std::string& program, std::FILE* err) {
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), out);
  if (written == text.size() && std::fflush(out) == 0 && !std::ferror(out)) return DONE;
  const int why = errno;
  std::fprintf(err, "%s: cannot write to standard output: %s\n", program.c_str(),
               std::strerror(why));
  return FAILED;
}

// The options but --encoding.
Command parse_options(std::span<const std::string_view> args, bool output_is_terminal) {
  if (args.empty()) return {output_is_terminal ? Action::View : Action::Print, {}, {}};
  const std::string_view first = args[0];
  Command c;
  std::size_t used = 1;
  if (first == "--print") {
    c.action = Action::Print;
  } else if (first == "--help") {
    c.action = Action::Help;
  } else if (first == "--version") {
    c.action = Action::Version;
  } else if (first == LOAD) {
    if (args.size() < 2) return usage_error("--load needs a FILE (- for standard input)");
    c = {Action::Load, std::string(args[1]), {}};
    used = 2;
  } else if (first.starts_with("--load=")) {
    c = {Action::Load, std::string(first.substr(LOAD.size() + 1)), {}};
    if (c.file.empty()) return usage_error("--load needs a FILE (- for standard input)");
  } else {
    return usage_error("unknown argument '" + std::string(first) + "'");
  }
  if (args.size() > used)
    return usage_error("one option at a time: '" + std::string(args[used]) + "' is one too many");
  return c;
}

}  // namespace

// --encoding and its value, wherever they stand, taken out of args; the
// rest is parsed as before, and --encoding goes only with --load.
Command parse_command_line(std::span<const std::string_view> all, bool output_is_terminal) {
  std::vector<std::string_view> args;
  std::optional<std::string_view> encoding;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == ENCODING) {
      if (i + 1 == all.size()) return usage_error("--encoding needs utf-8 or cp437");
      encoding = all[++i];
    } else if (all[i].starts_with("--encoding=")) {
      encoding = all[i].substr(ENCODING.size() + 1);
    } else {
      args.push_back(all[i]);
    }
  }
  Command c = parse_options(args, output_is_terminal);
  if (!encoding || c.action == Action::Usage) return c;
  if (c.action != Action::Load) return usage_error("--encoding goes with --load FILE");
  c.encoding = encoding_named(*encoding);
  if (!c.encoding)
    return usage_error("--encoding takes utf-8 or cp437, not '" + std::string(*encoding) + "'");
  return c;
}

std::string program_name(std::string_view argv0) {
  const auto slash = argv0.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
  return name.empty() ? std::string("lisero") : std::string(name);
}

int run_command(const Command& command, const std::string& program, std::FILE* out,
                std::FILE* err) {
  switch (command.action) {
    case Action::Print: return put(document_text(Lines::All), out, program, err);
    case Action::Load: return load_document(command.file, program, err, command.encoding);
    case Action::Help: return put(help_text(program), out, program, err);
    case Action::Version:
      return put("lisero " LISERO_VERSION "\nDocument: " + document_text(Lines::TitleOnly), out,
                 program, err);
    case Action::Usage:
      std::fprintf(err, "%s: %s\n%s", program.c_str(), command.error.c_str(),
                   usage_line(program).c_str());
      return WRONG_ARGUMENTS;
    case Action::View: break;
  }
  return DONE;
}

}  // namespace viewer
