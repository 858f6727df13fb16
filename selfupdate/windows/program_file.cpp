// The program file's opens and checks for the write-back, on Windows calls.
// The directory's path stays its own for the whole run (program_directory.h),
// so the file is reached by its path in it.
#include "selfupdate/program_file.h"

#include <windows.h>

#include "state/windows/system_path.h"

namespace selfupdate {

using state::windows::handle_number;
using state::windows::handle_of;

static_assert(ERROR_FILE_NOT_FOUND == state::NO_SUCH_FILE);

namespace {

HANDLE open_no_link(int dir, const std::string& leaf, DWORD access) {
  const std::wstring path = state::windows::path_in(dir, leaf);
  if (path.empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The same, waiting a moment for a name that is not there: another run of
// the program that puts its copy in place leaves the name empty for as
// long as its two steps take (file_replace.cpp waits so too).
HANDLE open_waiting(int dir, const std::string& leaf, DWORD access) {
  for (int attempt = 0;; ++attempt) {
    const HANDLE h = open_no_link(dir, leaf, access);
    if (h != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_NOT_FOUND || attempt == 100)
      return h;
    Sleep(10);
  }
}

}  // namespace

Outcome open_program_file(int dir, const std::string& leaf, int& fd, FileAttributes& attrs) {
  fd = -1;
  if (state::windows::is_reserved_name(state::windows::wide(leaf)))
    return {Request::Changed, ERROR_FILE_NOT_FOUND};
  const HANDLE h = open_waiting(dir, leaf, GENERIC_READ);
  if (h == INVALID_HANDLE_VALUE) return {Request::Open, static_cast<int>(GetLastError())};
  fd = handle_number(h);
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return {Request::Changed, ERROR_FILE_NOT_FOUND};
  attrs = {info.dwFileAttributes,
           0,
           0,
           {},
           (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow};
  if (!state::windows::file_identity(h, attrs.id))
    return {Request::Read, static_cast<int>(GetLastError())};
  return {};
}

Outcome read_at(int fd, std::uint64_t pos, std::span<std::uint8_t> into, std::size_t& got) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(pos);
  where.OffsetHigh = static_cast<DWORD>(pos >> 32);
  DWORD n = 0;
  got = 0;
  if (!ReadFile(handle_of(fd), into.data(), static_cast<DWORD>(into.size()), &n, &where) &&
      GetLastError() != ERROR_HANDLE_EOF)
    return {Request::Read, static_cast<int>(GetLastError())};
  got = n;
  return {};
}

int check_writable(int dir, const std::string& leaf) {
  const std::wstring path = state::windows::path_in(dir, leaf);
  const DWORD attrs = GetFileAttributesW(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
  return (attrs & FILE_ATTRIBUTE_READONLY) != 0 ? ERROR_ACCESS_DENIED : 0;
}

bool identity_at(int dir, const std::string& leaf, state::FileId& id) {
  const HANDLE h = open_waiting(dir, leaf, FILE_READ_ATTRIBUTES);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool known = state::windows::file_identity(h, id);
  CloseHandle(h);
  return known;
}

void close_program_file(int fd) { CloseHandle(handle_of(fd)); }

std::string describe_error(int err) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(err), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = n > 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  LocalFree(text);
  while (!words.empty() && (words.back() == L'\n' || words.back() == L'\r' ||
                            words.back() == L' ' || words.back() == L'.'))
    words.pop_back();
  if (words.empty()) return "error " + std::to_string(err);
  return state::windows::narrow(words);
}

bool is_full(int err) {
  return err == ERROR_DISK_FULL || err == ERROR_HANDLE_DISK_FULL || err == ERROR_FILE_TOO_LARGE ||
         err == 1295;  // ERROR_DISK_QUOTA_EXCEEDED
}

}  // namespace selfupdate
