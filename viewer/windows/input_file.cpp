// The input of --load on Windows: the file opened by its UTF-16 name
// (long paths too), or standard input, read with ReadFile a block at a
// time. The system's error numbers are told as the C library's errno
// numbers, whose texts the messages show.
#include <windows.h>

#include <cerrno>

#include "viewer/input_file.h"

namespace viewer {
namespace {

int errno_of(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_DIRECTORY: return ENOTDIR;
    default: return EIO;
  }
}

std::wstring wide_of(const std::string& utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                    static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                      out.data(), n);
  return out;
}

// A disk file too large for what its first bytes say it is is refused by
// its size, before it is read whole; any other is read into room for its
// size at once, so that the memory it needs is asked for once.
int read_all(HANDLE handle, std::vector<std::uint8_t>& bytes, InputLimit limit) {
  std::vector<std::uint8_t> chunk(65536);
  LARGE_INTEGER size{};
  const bool sized = GetFileType(handle) == FILE_TYPE_DISK && GetFileSizeEx(handle, &size) != 0 &&
                     size.QuadPart > 0;
  for (;;) {
    DWORD n = 0;
    if (ReadFile(handle, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr) == 0) {
      const DWORD error = GetLastError();
      // The writer of a pipe has closed it: the end of the input.
      if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return 0;
      return errno_of(error);
    }
    if (n == 0) return 0;
    const bool first = bytes.empty();
    bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + n);
    if (first && sized) {
      const auto whole = static_cast<std::uint64_t>(size.QuadPart);
      if (whole > limit(bytes)) return EFBIG;
      bytes.reserve(static_cast<std::size_t>(whole) + 1);
    }
    if (bytes.size() > limit(bytes)) return EFBIG;
  }
}

}  // namespace

InputRead read_input_file(const std::string& file, std::vector<std::uint8_t>& bytes,
                          InputLimit limit) {
  if (file == "-") return {read_all(GetStdHandle(STD_INPUT_HANDLE), bytes, limit), true};
  std::wstring name = wide_of(file);
  if (name.empty()) return {ENOENT, false};
  // A whole path of any length: the system's own form of a long one.
  if (name.size() >= MAX_PATH && name.rfind(L"\\\\", 0) != 0) {
    wchar_t full[32768];
    const DWORD n = GetFullPathNameW(name.c_str(), 32768, full, nullptr);
    if (n > 0 && n < 32768) name = L"\\\\?\\" + std::wstring(full, n);
  }
  const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A directory opens on POSIX systems and fails at the first read; here
    // the open fails. It is said as there.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return {EISDIR, true};
    }
    return {errno_of(error), false};
  }
  const int why = read_all(handle, bytes, limit);
  CloseHandle(handle);
  return {why, true};
}

// Windows has no file-size limit that ends a process.
void ignore_file_size_limit() {}

}  // namespace viewer
