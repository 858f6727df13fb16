// The run-time error stop and the error numbers of the program's file
// requests.
//
// Every file request of the program is followed at once by a test of its
// outcome; a failure ends the run there with "Runtime error NNN at
// SSSS:OOOO." on standard output and exit code NNN. NNN is the DOS error
// number for the failure; SSSS:OOOO names the request, one fixed value for
// each place in the program that asks for a file service, so that two
// failing requests can be told apart.
#pragma once

#include <cstdint>
#include <string>

namespace exchange {

// Where a file request stands in the program.
struct Site {
  std::uint16_t segment;
  std::uint16_t offset;
};

// The program's file requests. Numbers are the build's own; each is unique.
namespace site {
constexpr Site DUMP_DELETE_BAK{0x1000, 0x0010};
constexpr Site DUMP_RENAME_TXT{0x1000, 0x0020};
constexpr Site DUMP_WRITE_LINE{0x1000, 0x0030};
constexpr Site DUMP_CLOSE{0x1000, 0x0040};
constexpr Site LOAD_EOF{0x1000, 0x0110};
constexpr Site LOAD_READ_LINE{0x1000, 0x0120};
constexpr Site LOAD_REST_TEST{0x1000, 0x0128};
constexpr Site LOAD_CLOSE{0x1000, 0x0130};
constexpr Site UPDATE_OPEN{0x2000, 0x0010};
constexpr Site UPDATE_READ{0x2000, 0x0020};
constexpr Site UPDATE_CREATE_COPY{0x2000, 0x0030};
constexpr Site UPDATE_WRITE_COPY{0x2000, 0x0040};
constexpr Site UPDATE_SYNC{0x2000, 0x0050};
constexpr Site UPDATE_RENAME{0x2000, 0x0060};
constexpr Site UPDATE_CLOSE{0x2000, 0x0070};
}  // namespace site

// What a failed request was doing, which decides some numbers (EIO is a
// read fault on a read and a write fault on a write).
enum class Access { Read, Write, Other };

// The DOS error number for the system's error number of a failed request:
// an errno value on POSIX, a GetLastError value on Windows. Each system's
// file requests (exchange/posix/, exchange/windows/) say how their numbers
// map.
int dos_error(int err, Access access);

// The line the stop writes, with its CR LF: "Runtime error 101 at 1000:0030.\r\n".
std::string runtime_error_line(int number, Site where);

// Ends the run with the run-time error stop. The user's screen is not given
// back and nothing is written into the program file.
[[noreturn]] void RUNERROR(int number, Site where);

// The same for the system's error number of a failed call.
[[noreturn]] void RUNERROR_ERRNO(int err, Access access, Site where);

}  // namespace exchange
