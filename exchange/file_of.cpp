// The existence test: open for reading and writing, then close, both with
// their outcome examined here instead of by the run-time error stop.
#include "exchange/file_of.h"

#include "exchange/file_request.h"

namespace exchange {

bool FILEOF(record::ShortString<255> PATHNAME) {
  if (PATHNAME.size() == 0) return false;
  const SystemName name(PATHNAME);
  int fd = -1;
  if (open_existing(name.text, OpenMode::ReadWrite, fd) != 0) return false;
  return close_file(fd) == 0;
}

}  // namespace exchange
