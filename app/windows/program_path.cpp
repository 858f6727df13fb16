// The program file's whole path on Windows: the module's own file, as the
// system loaded it, with links and junctions on its way resolved.
#include <windows.h>

#include <string>

#include "app/program_path.h"
#include "state/windows/system_path.h"

namespace app {
namespace {

// The longest path the system knows, in UTF-16 units.
constexpr DWORD LONGEST = 32768;

std::wstring module_file() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return {};
    // A name that filled the buffer may have been cut: asked again with
    // more room, up to the longest path there is.
    if (n < name.size()) {
      name.resize(n);
      return name;
    }
    if (name.size() >= LONGEST) return {};
    name.resize(name.size() * 2);
  }
}

// The path by which the system reaches the file itself, without "\\?\":
// links and junctions followed, short names made long.
std::wstring final_path(const std::wstring& name) {
  const std::wstring path = state::windows::system_path(state::windows::narrow(name));
  const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return name;
  std::wstring out(LONGEST, L'\0');
  const DWORD n =
      GetFinalPathNameByHandleW(h, out.data(), LONGEST, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(h);
  if (n == 0 || n >= LONGEST) return name;
  out.resize(n);
  if (out.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + out.substr(8);
  if (out.rfind(L"\\\\?\\", 0) == 0) return out.substr(4);
  return out;
}

}  // namespace

ProgramPath program_file_path() {
  const std::wstring module = module_file();
  if (module.empty()) return {};
  ProgramPath path;
  path.whole = state::windows::narrow(final_path(module));
  path.from_start = path.whole;
  return path;
}

}  // namespace app
