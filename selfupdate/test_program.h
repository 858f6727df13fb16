// Test support for the self-update: small synthetic program images with a
// record where a test wants it, a scratch directory that the write-back can
// work in, and a child process for the cases that need another user or a
// file-size limit.
//
// The images hold the tag only where a test puts it: their filler bytes
// never contain the two bytes of TAGLEN one after the other.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "console/run_end.h"
#include "record/record.h"
#include "state/program_file.h"

namespace selfupdate::testing {

using Image = std::vector<std::uint8_t>;

// size filler bytes.
Image filler_image(std::size_t size);

// A record as a program file might hold it: the tag, every line slot full
// of characters beyond its length (so that a test can tell which bytes the
// write-back keeps), attribute tables of its own, the given OFFCNFG and a
// MAXENTREC of 184.
record::TABREC file_record(std::int32_t offcnfg);

// Puts rec at `at`, and KEYID directly behind it when keyid_behind.
void put_record(Image& image, std::size_t at, const record::TABREC& rec, bool keyid_behind = true);
// Puts the 31 bytes of KEYID, or only its first n bytes, at `at`.
void put_tag(Image& image, std::size_t at, std::size_t n = 31);

// The image that a write-back of the in-memory document into the record at
// `at` must leave, built byte by byte from the record's layout: each slot's
// length and characters, OFFCNFG = at - 1, MAXENTREC = MAXENT, every other
// byte as before.
Image expected_after_write_back(const Image& before, std::size_t at);

// A directory of its own under the system's temporary directory, removed
// with everything in it at the end. Its path is longer than 79 characters,
// so that every test also shows that the file requests use the whole path.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The names in the directory, sorted.
  std::vector<std::string> names() const;

 private:
  std::string top_;
  std::string path_;
};

void write_file(const std::string& path, const Image& bytes, mode_t mode = 0755);
Image read_file(const std::string& path);

// How a run in a child process ended.
struct ChildRun {
  console::RunEnded ended;
  // Row 25 of the child's screen, and a note when the child did not end
  // through a RunEnded.
  std::string status_row;
  std::string trouble;
};

// Runs `body` in a forked child: first `prepare` (set a limit, drop to an
// unprivileged user), then `body`, which ends with RunEnded; the child's
// end, its status row and any trouble come back to the parent.
ChildRun run_in_child(const std::function<void()>& prepare, const std::function<void()>& body);

// Makes the file at path the program file of the run, as start-up does for
// the running program: its directory opened, its identity that of the file
// there now. The directory that the run held before is closed.
void use_program_file(const std::string& path);

// Saves the run's program file and gives it back, with the directory that
// the test held closed.
class SavedProgramFile {
 public:
  SavedProgramFile();
  ~SavedProgramFile();
  SavedProgramFile(const SavedProgramFile&) = delete;
  SavedProgramFile& operator=(const SavedProgramFile&) = delete;

 private:
  std::string path_;
  state::ProgramDirectory dir_;
};

// For `prepare`: as root, become the user and group 65534 (nobody); as
// anyone else, stay who you are, as that user has no extra rights anyway.
void become_unprivileged();

// The row r of the video buffer as text, for checking a child's screen.
std::string screen_row(int r);

}  // namespace selfupdate::testing
