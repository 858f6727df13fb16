/*
 * Turns a failed file request into the end of the run: dos_error maps its errno to a DOS number,
 * runtime_error_line joins that to the site, and RUNERROR hands both to the console. A caller that
 * already has a number enters at RUNERROR.
 */
#include "exchange/runtime_error.h"

#include <cerrno>
#include <cstdio>

#include "console/run_end.h"

namespace exchange {

int dos_error(int err, Access access) {
  switch (err) {
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EEXIST:
    case EISDIR:
    case ETXTBSY:
    case EBUSY: return 5;
    case EBADF: return 6;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 101;
    case EROFS: return 150;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return 152;
    // Access::Other counts as a write here and gives 160.
    case EIO: return access == Access::Read ? 161 : 160;
    default: return 162;
  }
}

std::string runtime_error_line(int number, Site where) {
  // Even an int of 11 characters makes only 41 and the closing zero, so nothing is cut.
  char line[64];
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", number,
                unsigned{where.segment}, unsigned{where.offset});
  return line;
}

void RUNERROR(int number, Site where) {
  console::end_run(number, runtime_error_line(number, where));
}

void RUNERROR_ERRNO(int err, Access access, Site where) { RUNERROR(dos_error(err, access), where); }

}  // namespace exchange
