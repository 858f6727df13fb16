// The options, and every command that needs no terminal: the document
// printed as text, the usage, the version, the licence texts and the
// source archive. Storing a text is in load_document.cpp.
#include "viewer/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "console/utf8_locale.h"
#include "exchange/plain_text.h"
#include "record/record.h"
#include "viewer/licence_texts.h"
#include "viewer/load_document.h"
#include "viewer/shell_quote.h"

#ifndef LISERO_VERSION
#error "the build gives the program's version as LISERO_VERSION"
#endif

namespace viewer {
namespace {

constexpr int DONE = 0;
constexpr int FAILED = 1;
constexpr int WRONG_ARGUMENTS = 2;

// The values getopt_long gives for the options that have no short form.
constexpr int LICENSE = 256;
constexpr int ENCODING = 257;
constexpr int TRANSLIT = 258;
constexpr int SOURCE = 259;

constexpr option OPTIONS[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"print", no_argument, nullptr, 'p'},
    {"load", required_argument, nullptr, 'l'},
    {"license", no_argument, nullptr, LICENSE},
    {"source", no_argument, nullptr, SOURCE},
    {"encoding", required_argument, nullptr, ENCODING},
    {"translit", no_argument, nullptr, TRANSLIT},
    {nullptr, 0, nullptr, 0},
};
// The leading ":" has getopt_long tell a missing argument from an unknown
// option; it prints nothing itself (opterr is 0), so that every message
// here quotes what it names.
constexpr char SHORT_OPTIONS[] = ":hVpl:";

constexpr std::string_view NEEDS_FILE = "--load needs a FILE (- for standard input)";

constexpr std::string_view ENCODINGS = "utf-8, cp437, cp1252 (windows-1252) or latin1";

Command usage_error(std::string what) {
  Command c;
  c.action = Action::Usage;
  c.error = std::move(what);
  return c;
}

// An argument named in an error: always in quotes.
std::string quoted(std::string_view argument) { return shell_quote(argument, Quotes::Always); }

std::string usage_line(const std::string& program) {
  return "Usage: " + program + " [--print | --help | --version | --license | --source]\n       " +
         program + " --load FILE [--encoding utf-8|cp437|cp1252|latin1] [--translit]\n";
}

// The encoding that --encoding names.
std::optional<exchange::Encoding> encoding_named(std::string_view name) {
  if (name == "utf-8") return exchange::Encoding::Utf8;
  if (name == "cp437") return exchange::Encoding::Cp437;
  if (name == "cp1252" || name == "windows-1252") return exchange::Encoding::Cp1252;
  if (name == "latin1") return exchange::Encoding::Latin1;
  return std::nullopt;
}

std::string help_text(const std::string& program) {
  return usage_line(program) +
         "Shows the document stored in this program file, a page at a time.\n"
         "\n"
         "  (no option)        view the document; where standard output is not a\n"
         "                     terminal, print it as --print does\n"
         "  -p, --print        write the document to standard output as text: the\n"
         "                     title line, then every line, in UTF-8 (ASCII only\n"
         "                     to a terminal outside a UTF-8 locale)\n"
         "  -l, --load FILE    store the text in FILE as the document of this\n"
         "                     program file (FILE - is standard input): UTF-8,\n"
         "                     code page 437 or Windows-1252, the title line first,\n"
         "                     at most 277 lines of 79 characters; or the document\n"
         "                     of another lisero program file, as stored\n"
         "      --encoding E   with --load: read FILE as utf-8, cp437, cp1252\n"
         "                     (windows-1252) or latin1, whatever its bytes look like\n"
         "      --translit     with --load: curly quotes, dashes, ..., EUR and the\n"
         "                     no-break space become their plain look-alikes\n"
         "  -h, --help         show this help\n"
         "  -V, --version      show the version, the licence and the title of the\n"
         "                     stored document\n"
         "      --license      show the licences of this program and of the parts\n"
         "                     it carries, as built into it\n"
         "      --source       write the complete source of this program, a tar.xz\n"
         "                     archive, to standard output (not to a terminal)\n"
         "A long option may be cut to a unique prefix (--lo FILE); -- ends the\n"
         "options (--load -- -notes.md).\n"
         "\n" +
         std::string(keys_help());
}

// What follows a "--" in the word getopt_long found wrong: its name, and
// whether "=" gives it a value.
struct LongWord {
  std::string_view name;
  bool has_value;
};

LongWord long_word(std::string_view word) {
  const std::string_view rest = word.substr(2);
  const auto equals = rest.find('=');
  return {rest.substr(0, equals), equals != std::string_view::npos};
}

// The error for a word that getopt_long did not take: an unknown option, a
// prefix of two, or a value given to an option without one.
std::string wrong_option(std::string_view word, int short_option) {
  if (!word.starts_with("--")) {
    const char shown[] = {'-', static_cast<char>(short_option), '\0'};
    return "unknown argument " + quoted(short_option > 0 ? std::string_view(shown) : word);
  }
  const LongWord w = long_word(word);
  std::vector<std::string_view> matches;
  for (const option* o = OPTIONS; o->name != nullptr; ++o) {
    const std::string_view name(o->name);
    if (name == w.name) {
      matches.assign(1, name);
      break;
    }
    if (!w.name.empty() && name.starts_with(w.name)) matches.push_back(name);
  }
  if (matches.size() > 1) {
    std::string which;
    for (std::size_t i = 0; i < matches.size(); ++i) {
      which += (i == 0 ? "--" : i + 1 == matches.size() ? " or --" : ", --");
      which += matches[i];
    }
    return quoted(word) + " is ambiguous: " + which;
  }
  if (matches.size() == 1 && w.has_value) return "--" + std::string(matches[0]) + " takes no value";
  return "unknown argument " + quoted(word);
}

// The option as the user knows it, for the error that names one too many.
std::string option_name(int c, int long_index) {
  if (long_index >= 0) return std::string("--") + OPTIONS[long_index].name;
  return std::string{'-', static_cast<char>(c)};
}

// The glyphs for out: UTF-8 for a file or a pipe whatever the locale, as
// it is read back by --load and by other programs (cron and `env -i` run
// in a locale without UTF-8); ASCII stand-ins only for a terminal whose
// locale cannot show UTF-8.
exchange::Glyphs output_glyphs(std::FILE* out) {
  const bool terminal = ::isatty(::fileno(out)) == 1;
  return !terminal || console::utf8_locale() ? exchange::Glyphs::Unicode : exchange::Glyphs::Ascii;
}

enum class Lines { All, TitleOnly };

// The stored document as text, the title line first.
std::string document_text(Lines lines, exchange::Glyphs glyphs) {
  // A damaged record is taken into range first, as the viewer takes it.
  record::CLAMPRECORD();
  const std::int16_t last = lines == Lines::All ? std::int16_t{record::MAXENT} : std::int16_t{0};
  return exchange::plain_text(record::TXTEQU, last, glyphs);
}

// The copyright line of the built-in licence, the one --version shows.
std::string_view copyright_line() {
  const std::string_view text = license_text();
  const auto at = text.find("Copyright");
  if (at == std::string_view::npos) return {};
  return text.substr(at, text.find('\n', at) - at);
}

std::string version_text(exchange::Glyphs glyphs) {
  std::string text = "lisero " LISERO_VERSION "\n";
  text.append(copyright_line()).append("\n");
  text += "License: MIT. Run with --license for the licences of the parts this program carries.\n";
  text += "Document: " + document_text(Lines::TitleOnly, glyphs);
  // The GNU programs' closing words, which say for the MIT licence what
  // its own text says: anyone may change and pass on the program, and it
  // comes with no warranty.
  return text +
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

int put(std::string_view text, std::FILE* out, const std::string& program, std::FILE* err) {
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), out);
  if (written == text.size() && std::fflush(out) == 0 && !std::ferror(out)) return DONE;
  const int why = errno;
  std::fprintf(err, "%s: cannot write to standard output: %s\n", program.c_str(),
               std::strerror(why));
  return FAILED;
}

}  // namespace

std::string_view keys_help() {
  return "Keys in the viewer:\n"
         "  PgDn, PgUp, Home, End: next, previous, first, last page; arrows: a line\n"
         "  F1 (or ;): the prompt; there F6 (@) writes NAME.TXT, F9 (C) loads it\n"
         "  Esc: end the run; a text that F9 loaded is stored in the program file\n"
         "  Ctrl-C: end the run at once, storing nothing\n"
         "For less users: q does not quit here: Esc does; G goes to the first page.\n";
}

Command parse_command_line(std::span<const std::string_view> args, bool output_is_terminal) {
  // getopt_long works on a C argument vector, and reorders it: the words
  // are copied, behind a name that stands for the program's.
  std::vector<std::string> words{"lisero"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());
  const auto word = [&](int i) { return argv[static_cast<std::size_t>(i)]; };

  Command c;
  std::string action_option;
  const auto set_action = [&](Action action, std::string name) {
    if (!action_option.empty()) return false;
    c.action = action;
    action_option = std::move(name);
    return true;
  };
  std::string encoding_option;
  std::string translit_option;
  opterr = 0;
  optind = 0;  // a fresh scan, as glibc starts one
  for (;;) {
    int long_index = -1;
    const int got = getopt_long(argc, argv.data(), SHORT_OPTIONS, OPTIONS, &long_index);
    if (got == -1) break;
    if (got == '?') return usage_error(wrong_option(word(optind - 1), optopt));
    if (got == ':') {
      if (optopt == ENCODING) return usage_error("--encoding needs " + std::string(ENCODINGS));
      return usage_error(std::string(NEEDS_FILE));
    }
    const std::string name = option_name(got, long_index);
    if (got == ENCODING) {
      if (!encoding_option.empty())
        return usage_error("one option at a time: " + quoted(name) + " is one too many");
      c.encoding = encoding_named(optarg);
      if (!c.encoding) {
        return usage_error("--encoding takes " + std::string(ENCODINGS) + ", not " +
                           quoted(optarg));
      }
      encoding_option = name;
      continue;
    }
    if (got == TRANSLIT) {
      if (!translit_option.empty())
        return usage_error("one option at a time: " + quoted(name) + " is one too many");
      c.translit = true;
      translit_option = name;
      continue;
    }
    Action action = Action::View;
    switch (got) {
      case 'h': action = Action::Help; break;
      case 'V': action = Action::Version; break;
      case 'p': action = Action::Print; break;
      case 'l': action = Action::Load; break;
      case LICENSE: action = Action::License; break;
      case SOURCE: action = Action::Source; break;
      default: return usage_error("unknown argument " + quoted(word(optind - 1)));
    }
    if (!set_action(action, name))
      return usage_error("one option at a time: " + quoted(name) + " is one too many");
    if (action == Action::Load) {
      c.file = optarg;
      // "--load -- FILE": the "--" that ends the options stands between the
      // option and its file, so that a file whose name starts with a dash
      // can follow. Only a separate word "--" counts; "--load=--" names
      // the file "--".
      if (c.file == "--" && optarg == word(optind - 1)) {
        if (optind >= argc) return usage_error(std::string(NEEDS_FILE));
        c.file = word(optind);
        ++optind;
      }
      if (c.file.empty()) return usage_error(std::string(NEEDS_FILE));
    }
  }
  if (optind < argc) return usage_error("unknown argument " + quoted(word(optind)));
  if (!encoding_option.empty() && c.action != Action::Load)
    return usage_error("--encoding goes with --load FILE");
  if (!translit_option.empty() && c.action != Action::Load)
    return usage_error("--translit goes with --load FILE");
  if (action_option.empty()) c.action = output_is_terminal ? Action::View : Action::Print;
  // An archive's bytes on a terminal would only garble it.
  if (c.action == Action::Source && output_is_terminal)
    return usage_error(
        "--source writes a tar.xz archive: send it to a file (--source > lisero-source.tar.xz)");
  return c;
}

std::string program_name(std::string_view argv0) {
  const auto slash = argv0.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? argv0 : argv0.substr(slash + 1);
  return name.empty() ? std::string("lisero") : shell_quote(name);
}

int run_command(const Command& command, const std::string& program, std::FILE* out,
                std::FILE* err) {
  switch (command.action) {
    case Action::Print:
      return put(document_text(Lines::All, output_glyphs(out)), out, program, err);
    case Action::Load:
      return load_document(command.file, program, err, command.encoding, command.translit);
    case Action::Help: return put(help_text(program), out, program, err);
    case Action::Version: return put(version_text(output_glyphs(out)), out, program, err);
    case Action::License:
      return put(std::string(license_text()) + std::string(notice_text()), out, program, err);
    case Action::Source: return put(source_archive(), out, program, err);
    case Action::Usage: {
      // "Try 'guide --help'." as other programs say it; a name that is
      // quoted already stands as the shell word it is.
      const bool quoted_name = program.starts_with('\'') || program.starts_with("$'");
      const std::string try_help = quoted_name ? program + " --help" : "'" + program + " --help'";
      std::fprintf(err, "%s: %s\n%sTry %s.\n", program.c_str(), command.error.c_str(),
                   usage_line(program).c_str(), try_help.c_str());
      return WRONG_ARGUMENTS;
    }
    case Action::View: break;
  }
  return DONE;
}

std::string terminal_type_refusal(const std::string& program, const char* term) {
  const std::string type = term == nullptr || *term == '\0'
                               ? std::string("TERM is not set")
                               : "TERM=" + shell_quote(term, Quotes::WhenNeeded);
  return program + ": " + type + ": " + program +
         " needs a terminal that can move its cursor; try TERM=xterm, or " + program + " --print\n";
}

}  // namespace viewer
