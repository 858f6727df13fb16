// The program file's path on Windows: the module's own file name, which
// the system gives whole (long paths too), in UTF-16 and here in UTF-8.
#include <windows.h>

#include <string>

#include "app/program_path.h"

namespace app {

ProgramPath program_file_path() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    if (n < name.size()) {
      name.resize(n);
      break;
    }
    // Cut short: a longer buffer, up to the longest path the system has.
    if (name.size() >= 32768) return {};
    name.resize(name.size() * 2);
  }
  const int len = WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()),
                                      nullptr, 0, nullptr, nullptr);
  if (len <= 0) return {};
  std::string utf8(static_cast<std::size_t>(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), utf8.data(), len,
                      nullptr, nullptr);
  ProgramPath path;
  path.whole = utf8;
  path.from_start = utf8;
  return path;
}

}  // namespace app
