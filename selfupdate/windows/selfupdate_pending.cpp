// A stand-in for the Windows form of the write-back, until it is written:
// it fails as a refused open (run-time error 5), and nothing is written.
#include <cerrno>

#include "exchange/runtime_error.h"
#include "selfupdate/update_config.h"

namespace selfupdate {

ProgramFile running_program() { return {}; }

WriteBackResult write_back(const ProgramFile&) {
  WriteBackResult r;
  r.status = WriteBackResult::Status::Failed;
  r.failed = Request::Open;
  r.err = ENOENT;
  return r;
}

void UPDATECONFIG() { exchange::RUNERROR(5, exchange::site::UPDATE_OPEN); }

}  // namespace selfupdate
