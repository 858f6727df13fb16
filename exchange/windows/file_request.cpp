// The Windows calls behind the program's file requests and the translation
// of their error numbers into the DOS numbers of the run-time error stop.
//
// Names come as UTF-8 and go to the system in UTF-16. Nothing is ever
// opened through a reparse point (a symbolic link, a junction), and only
// disk files are taken: the reserved device names (NUL, CON, COM1, ...),
// which Windows finds in every directory, are refused before the system
// sees them, as a device in the file's place is on Linux.
#include <windows.h>

#include "exchange/file_request.h"
#include "state/windows/system_path.h"

namespace exchange {

using state::windows::handle_number;
using state::windows::handle_of;

namespace {
// ERROR_DISK_QUOTA_EXCEEDED, which mingw's headers lack.
constexpr int DISK_QUOTA_EXCEEDED = 1295;
}  // namespace

int dos_error(int err, Access access) {
  switch (err) {
    // The disk errors that DOS would have asked the user about: 150 plus
    // the critical-error code (19, write-protected, is code 0).
    case ERROR_WRITE_PROTECT:
    case ERROR_BAD_UNIT:
    case ERROR_NOT_READY:
    case ERROR_BAD_COMMAND:
    case ERROR_CRC:
    case ERROR_BAD_LENGTH:
    case ERROR_SEEK:
    case ERROR_NOT_DOS_DISK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_OUT_OF_PAPER:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE: return 150 + (err - ERROR_WRITE_PROTECT);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
    case DISK_QUOTA_EXCEEDED: return SHORT_WRITE;
    // An existing file under a new name, a file in use or locked, one
    // that is to be deleted, a running program: access denied, as DOS says.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_DELETE_PENDING:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_DIR_NOT_EMPTY:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_UNABLE_TO_REMOVE_REPLACED:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT:
    case ERROR_UNABLE_TO_MOVE_REPLACEMENT_2: return 5;
    // Names that lead nowhere: too long, malformed, a loop of links.
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_CANT_RESOLVE_FILENAME: return 3;
    case ERROR_IO_DEVICE: return access == Access::Read ? 161 : 160;
    default: break;
  }
  // The rest of DOS's own numbers are Windows' numbers still.
  return err > 0 && err <= ERROR_NOT_SAME_DEVICE ? err : 162;
}

namespace {

int last_error() {
  const DWORD err = GetLastError();
  return err == 0 ? 162 : static_cast<int>(err);
}

int fail(Access access) { return dos_error(last_error(), access); }

// Opens name with the access and disposition asked for, never through a
// reparse point, and keeps the handle only for a disk file that is no
// reparse point itself and, unless a directory is asked for, no directory.
// 0 or the system's error number.
int open_file(const char* name, DWORD access, DWORD disposition, int& fd) {
  fd = -1;
  const std::wstring path = state::windows::system_path(name);
  if (path.empty()) return ERROR_FILE_NOT_FOUND;
  if (state::windows::is_reserved_name(path)) return ERROR_ACCESS_DENIED;
  const HANDLE h = CreateFileW(
      path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  BY_HANDLE_FILE_INFORMATION info{};
  const bool disk = GetFileType(h) == FILE_TYPE_DISK;
  if (!disk || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    CloseHandle(h);
    return ERROR_ACCESS_DENIED;
  }
  fd = handle_number(h);
  return 0;
}

}  // namespace

int open_existing(const char* name, OpenMode mode, int& fd) {
  const DWORD access = mode == OpenMode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const int err = open_file(name, access, OPEN_EXISTING, fd);
  return err == 0 ? 0 : dos_error(err, Access::Other);
}

int open_regular(const char* name, int& fd, std::uint64_t& size) {
  const int err = open_file(name, GENERIC_READ, OPEN_EXISTING, fd);
  if (err != 0) return dos_error(err, Access::Other);
  LARGE_INTEGER bytes{};
  if (!GetFileSizeEx(handle_of(fd), &bytes)) {
    const int why = fail(Access::Read);
    CloseHandle(handle_of(fd));
    fd = -1;
    return why;
  }
  size = static_cast<std::uint64_t>(bytes.QuadPart);
  return 0;
}

int create_file(const char* name, int& fd) {
  const int err = open_file(name, GENERIC_WRITE, CREATE_NEW, fd);
  return err == 0 ? 0 : dos_error(err, Access::Write);
}

int read_block(int fd, std::span<std::uint8_t> into, std::size_t& got) {
  DWORD n = 0;
  got = 0;
  if (!ReadFile(handle_of(fd), into.data(), static_cast<DWORD>(into.size()), &n, nullptr)) {
    return fail(Access::Read);
  }
  got = n;
  return 0;
}

int write_block(int fd, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return 0;
  DWORD n = 0;
  if (!WriteFile(handle_of(fd), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr)) {
    return fail(Access::Write);
  }
  return n == bytes.size() ? 0 : SHORT_WRITE;
}

int close_file(int fd) { return CloseHandle(handle_of(fd)) ? 0 : fail(Access::Write); }

int delete_file(const char* name) {
  const std::wstring path = state::windows::system_path(name);
  if (state::windows::is_reserved_name(path)) return 5;
  return DeleteFileW(path.c_str()) ? 0 : fail(Access::Other);
}

// Windows asks the file's own rights and the directory's alone; there is no
// sticky directory to say no on top of them.
bool may_remove(const char*) { return true; }

int rename_file(const char* from, const char* to) {
  const std::wstring source = state::windows::system_path(from);
  const std::wstring target = state::windows::system_path(to);
  if (state::windows::is_reserved_name(source) || state::windows::is_reserved_name(target))
    return 5;
  // Without MOVEFILE_REPLACE_EXISTING: a file of the new name stays, and
  // the rename fails (ERROR_ALREADY_EXISTS, error 5).
  return MoveFileExW(source.c_str(), target.c_str(), 0) ? 0 : fail(Access::Other);
}

int rename_by_link(const char* from, const char* to) {
  const std::wstring source = state::windows::system_path(from);
  const std::wstring target = state::windows::system_path(to);
  if (state::windows::is_reserved_name(source) || state::windows::is_reserved_name(target))
    return 5;
  if (!CreateHardLinkW(target.c_str(), source.c_str(), nullptr)) return fail(Access::Other);
  if (!DeleteFileW(source.c_str())) {
    const int err = fail(Access::Other);
    DeleteFileW(target.c_str());
    return err;
  }
  return 0;
}

}  // namespace exchange
