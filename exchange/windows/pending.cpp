// Stand-ins for the Windows forms of the file requests and of the error
// numbers, until they are written: every request fails as a refused one
// (error 5), so F6 and F9 stop with the run-time error.
#include <cstdio>

#include "console/run_end.h"
#include "exchange/file_request.h"
#include "exchange/runtime_error.h"

namespace exchange {

int dos_error(int, Access) { return 5; }

std::string runtime_error_line(int number, Site where) {
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", number,
                unsigned{where.segment}, unsigned{where.offset});
  return line;
}

void RUNERROR(int number, Site where) {
  console::end_run(number, runtime_error_line(number, where));
}

void RUNERROR_ERRNO(int err, Access access, Site where) { RUNERROR(dos_error(err, access), where); }

int open_existing(const char*, OpenMode, int&) { return 5; }
int open_regular(const char*, int&, std::uint64_t&) { return 5; }
int create_file(const char*, int&) { return 5; }
int read_block(int, std::span<std::uint8_t>, std::size_t& got) {
  got = 0;
  return 5;
}
int write_block(int, std::span<const std::uint8_t>) { return 5; }
int close_file(int) { return 0; }
int delete_file(const char*) { return 5; }
bool may_remove(const char*) { return false; }
int rename_file(const char*, const char*) { return 5; }
int rename_by_link(const char*, const char*) { return 5; }

}  // namespace exchange
