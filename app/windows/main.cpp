// The program's entry point on Windows: the arguments come in UTF-16
// (wmain) and go on in UTF-8, as every other part of the program takes
// them; standard output and standard error are binary, so that the text
// the program writes (--print, --help) is the same bytes as on Linux, with
// LF line ends, rather than what the C library's text mode makes of it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/run.h"

// Arguments as they were given: the C run time expands no wildcards in
// them, as a Windows program's own arguments are never expanded either.
extern "C" {
int _dowildcard = 0;
}

namespace {

std::string utf8_of(const wchar_t* text) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
  out.pop_back();
  return out;
}

// The program's name as it was started, for the messages: what follows
// the last "\", "/" or drive colon ("guide.exe", or "guide" as typed).
std::string started_name(const std::string& argv0) {
  const auto cut = argv0.find_last_of("\\/:");
  return cut == std::string::npos ? argv0 : argv0.substr(cut + 1);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(utf8_of(argv[i]));
  if (!args.empty()) args[0] = started_name(args[0]);
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  // What the program writes to a console is UTF-8 for the run, and the
  // console's own code page comes back at the end.
  const UINT code_page = GetConsoleOutputCP();
  if (code_page != 0) {
    SetConsoleOutputCP(CP_UTF8);
    // The console decodes each write by itself: a character cut between
    // two writes would show as two wrong ones. The text goes out whole, in
    // one write at the end (a document is some 66 kB at the most).
    static char buffer[1 << 18];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  }
  const int code = app::run(argc, pointers.data());
  std::fflush(stdout);
  if (code_page != 0) SetConsoleOutputCP(code_page);
  return code;
}
