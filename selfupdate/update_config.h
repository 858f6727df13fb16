// The record write-back: puts a loaded document into the program file, so
// that the next start shows it.
#pragma once

#include <string>

#include "selfupdate/file_replace.h"
#include "state/program_directory.h"

namespace selfupdate {

// The program file as the write-back needs it: its whole path, and its
// directory as start-up opened it, with the identity of the file that was
// started.
struct ProgramFile {
  std::string path;
  state::ProgramDirectory dir;
};

// The running program's file: state::PROGRAMPATH and state::PROGRAMDIR, its
// identity confirmed against the running file first.
ProgramFile running_program();

// How a write-back ended.
struct WriteBackResult {
  enum class Status {
    Written,   // the program file now holds the document
    NoRecord,  // no record, or none with KEYID behind it; nothing written
    Failed,    // a file request failed; nothing written
  };
  Status status = Status::Written;
  // For Failed: the request that failed and its system error number (0 for a write that
  // took no bytes without saying why). Changed, with state::NO_SUCH_FILE, means that
  // the program's name no longer holds the file that was started. A
  // directory that could not be opened at start-up fails as Open with the
  // errno of that open.
  Request failed = Request::None;
  int err = 0;
  // For Failed: the new copy's write fell short (disk or quota full, a
  // file-size limit), which the run reports as a write error, not as a
  // run-time error.
  bool fell_short = false;

  bool ok() const { return status == Status::Written; }
};

// The whole write-back of the document in memory (TXTEQU, MAXENT) into the
// program file, with no screen and no end of the run: opens the file in
// the directory held open since start-up, finds and patches the record,
// and replaces the file by a complete new copy, but only while its name
// still holds the file that was started, or that program as another run's
// write-back left it (the same bytes outside the record). On every result
// but Written the program file is as it was and no copy is left behind.
WriteBackResult write_back(const ProgramFile& program);

// The write-back at the end of a run with a text load: the status text,
// write_back on the running program, and the end of the run for each failure
// (the console line and exit code 7 without a record, the write error and
// 7 for a write that fell short, the run-time error stop otherwise).
void UPDATECONFIG();

}  // namespace selfupdate
