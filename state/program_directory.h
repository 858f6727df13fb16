// The program file's directory, held open from start-up to the end of the
// run, and the file that was started from it.
//
// The write-back at the end of the run replaces the program file, and that
// may be a long time after the start. The program's path may lead elsewhere
// by then: its directory moved away and another put in its place, or a link
// planted where the directory was. So the directory is opened once at
// start-up, every later request works relative to it, and the file is
// replaced only while its name there still holds the file that was started
// (the same file by its identity), or that program as another run's
// write-back left it (program_lineage in the write-back).
//
// The system's handles are ints here: a file descriptor on POSIX, and on
// Windows a HANDLE as the 32 bits that the system keeps significant in
// every handle (HandleToLong, LongToHandle), with -1 for none as
// INVALID_HANDLE_VALUE is. Error numbers are the system's own: errno, or
// GetLastError on Windows.
#pragma once

#include <cstdint>
#include <string>

namespace state {

// The system's number for a file that is not there: ENOENT and
// ERROR_FILE_NOT_FOUND, which are both 2.
constexpr int NO_SUCH_FILE = 2;

// Which file a file is: the device (volume) it lies on and its number there,
// the inode on POSIX, the 128-bit file ID on Windows (number_high is 0 on
// POSIX and on NTFS).
struct FileId {
  std::uint64_t volume = 0;
  std::uint64_t number = 0;
  std::uint64_t number_high = 0;
  friend bool operator==(const FileId&, const FileId&) = default;
};

struct ProgramDirectory {
  // The directory, or -1 when it could not be opened; error is then the
  // system's error number of that open.
  int fd = -1;
  int error = NO_SUCH_FILE;
  // The identity of the file that was started, when it could be taken.
  bool identified = false;
  FileId id;
  // The file that was started, held open for reading, or -1 where the user
  // may not read it.
  int started = -1;
  // The program file's name in the directory.
  std::string leaf;
  // The running file is not the one that the directory and name opened at
  // start-up lead to: a link followed at start-up had moved on since the
  // system started the program, and the file found through it is another.
  // Nothing there may be replaced.
  bool elsewhere = false;
  // The name of the running file that is still to confirm the identity
  // (confirm_running), or null once it has or where there is none. It is a
  // name the system keeps for the whole life of the process, such as
  // "/proc/self/exe", so the confirmation says the same whenever it is made.
  const char* running = nullptr;
};

// Opens the directory part of path (up to its last separator) and, in it, the
// program file that path names, and takes that file's identity; both stay
// open for the rest of the process. The opens never wait, and only a
// regular file is taken. `running` names the running file where the system
// can tell it ("/proc/self/exe", or "" where it cannot): when the file
// under path is not that file (another took its name since the start),
// the running file is the one held and identified. Paths of any length
// work. An empty path opens nothing.
ProgramDirectory open_program_directory(const std::string& path, const std::string& running);

// The same opens, with the running file's confirmation left for later:
// `running` (a name that stays valid for the life of the process) is kept,
// and confirm_running makes the check when the identity is first needed.
// That spares every run that never writes its file back the look-up in
// /proc.
ProgramDirectory open_program_directory_unconfirmed(const std::string& path, const char* running);

// Confirms the identity against the running file held back by
// open_program_directory_unconfirmed, once. Where the running file is not
// the file opened at start-up, their names tell why: when the running
// file's directory and name (as the system tells them, without a trailing
// " (deleted)") are those opened at start-up, another run's write-back
// took the name between the start and the open, and the running file
// becomes the one held and identified; otherwise, or when the names cannot
// be had, the program is elsewhere. Does nothing when there is nothing
// left to confirm, or when the system cannot tell the running file.
void confirm_running(ProgramDirectory& program);

// Closes what open_program_directory opened and leaves program as one
// that holds nothing.
void close_program_directory(ProgramDirectory& program);

// The name of the program file in its directory: what follows the last
// separator of path ("/"; on Windows "\\" too).
std::string leaf_of(const std::string& path);
// The directory part of path, up to its last separator: "." for a bare
// name, the root for a name in the root.
std::string directory_part(const std::string& path);

// Opens the directory at path with flags (the POSIX form's open flags, to
// which it adds O_DIRECTORY and O_CLOEXEC; the Windows form opens it for
// listing whatever they say); a path too long for one system call is walked
// a part at a time. -1 on failure, with the system's error number (errno,
// or GetLastError) left where the system leaves it.
int open_directory(const std::string& path, int flags);

}  // namespace state
