// The program file's directory and the file that was started, on Windows.
//
// The directory is held open without sharing its deletion, so that for the
// rest of the run nobody can move it away or put another in its place: its
// path keeps leading to it, and the file requests of the write-back can go
// by paths. The program file is held open for reading with every kind of
// sharing, so that another run's write-back (and this run's own) can still
// rename it; its identity, the volume's serial number and the 128-bit file
// ID, tells at the write-back whether the name still holds it. The running
// file needs no confirmation later: the path that start-up takes names the
// module that the system loaded.
#include <windows.h>

#include "state/program_directory.h"
#include "state/windows/system_path.h"

namespace state {
namespace {

using windows::handle_number;
using windows::handle_of;

std::size_t last_separator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

std::string leaf_of(const std::string& path) {
  const auto sep = last_separator(path);
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string directory_part(const std::string& path) {
  const auto sep = last_separator(path);
  if (sep == std::string::npos) return ".";
  // The root keeps its separator: "C:\" and "\", never "C:" (which is the
  // drive's current directory) or "".
  if (sep == 0 || path[sep - 1] == ':') return path.substr(0, sep + 1);
  return path.substr(0, sep);
}

int open_directory(const std::string& path, int) {
  const std::wstring name = windows::system_path(path);
  const HANDLE h = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  return handle_number(h);
}

ProgramDirectory open_program_directory_unconfirmed(const std::string& path, const char*) {
  ProgramDirectory program;
  if (path.empty()) return program;
  program.leaf = leaf_of(path);
  program.fd = open_directory(directory_part(path), 0);
  if (program.fd < 0) {
    program.error = static_cast<int>(GetLastError());
    return program;
  }
  const std::wstring name = windows::system_path(path);
  // A name that is not there may be one that another run's write-back has
  // left empty for the moment between its two steps: it is waited for a
  // little (the running program was started by that name just now).
  HANDLE h = INVALID_HANDLE_VALUE;
  for (int attempt = 0; h == INVALID_HANDLE_VALUE; ++attempt) {
    h = CreateFileW(name.c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_NOT_FOUND || attempt == 100))
      return program;
    if (h == INVALID_HANDLE_VALUE) Sleep(10);
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
      !windows::file_identity(h, program.id)) {
    CloseHandle(h);
    return program;
  }
  program.identified = true;
  program.started = handle_number(h);
  return program;
}

// The module path names the file the system loaded: nothing is left to
// confirm.
void confirm_running(ProgramDirectory& program) { program.running = nullptr; }

void close_program_directory(ProgramDirectory& program) {
  if (program.fd >= 0) CloseHandle(handle_of(program.fd));
  if (program.started >= 0) CloseHandle(handle_of(program.started));
  program = {};
}

ProgramDirectory open_program_directory(const std::string& path, const std::string&) {
  return open_program_directory_unconfirmed(path, nullptr);
}

}  // namespace state
