/*
 * Formats a failed request's number and site as the stop's line and hands both to
 * console::end_run; an errno value passes through dos_error first.
 */
#include "exchange/runtime_error.h"

#include <cstdio>

#include "console/run_end.h"

namespace exchange {

std::string runtime_error_line(int number, Site where) {
  char line[64];
  // Zero padding keeps the fields' width: 2 prints as 002.
  std::snprintf(line, sizeof line, "Runtime error %03d at %04X:%04X.\r\n", number,
                unsigned{where.segment}, unsigned{where.offset});
  return line;
}

void RUNERROR(int number, Site where) {
  console::end_run(number, runtime_error_line(number, where));
}

void RUNERROR_ERRNO(int err, Access access, Site where) { RUNERROR(dos_error(err, access), where); }

}  // namespace exchange
