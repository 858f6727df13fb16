// Reading a file whole, and replacing it whole by a new copy in one step.
//
// A running program's file may not be opened for writing, and a program
// file that a failed write left half rewritten would no longer start. So the
// program file is never written in place: a complete new copy is written
// beside it, with its mode and, where the system allows, its owner, made
// durable, and then renamed over it. Whatever happens, the file is either
// entirely the old one or entirely the new one.
//
// The copy is made as an unnamed file in the same directory where the file
// system can do that (and /proc, through which it is named, is there), and
// gets a name only once it is whole and synced, just before the rename; a
// run killed while it writes therefore leaves nothing behind. Elsewhere the
// copy has a name from the start, made unique with O_EXCL. Each run's name
// is its own, so two runs that replace the same file at the same moment
// each put a whole file in place, and the last one wins.
//
// A run killed between the naming and the rename leaves its copy behind,
// as `.NAME.XXXXXX`. A later replace in that directory removes such
// leftovers of the same file when they are the user's own, older than a
// minute and hold what a replace writes (remove_leftover_copies), and
// nothing else.
//
// On Windows the running program's file cannot be replaced by one rename,
// only renamed itself: the copy is marked for deletion by the system until
// it is whole, and is then put in place by ReplaceFileW, or where that
// fails by renaming the running file to a hidden name and the copy to its
// name; a start finds what a killed run left there (recover_program_files).
//
// These functions only report: each failure comes back as the request that
// failed and the system's error number (errno, or GetLastError on
// Windows), and the caller decides what the failure means. Handles are the
// system's, as ints (state/program_directory.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "state/program_directory.h"

namespace selfupdate {

// The file requests, to tell which one failed. Changed is no request of its
// own: the file in the target's place is no longer the one it must be.
enum class Request { None, Open, Read, CreateCopy, WriteCopy, Sync, Rename, Close, Changed };

struct Outcome {
  Request failed = Request::None;
  // The system's error number of the failed request; 0 for a write that
  // took no bytes without saying why.
  int err = 0;

  bool ok() const { return failed == Request::None; }
};

// What a new copy takes over from the file it replaces: on POSIX its mode
// and owner; on Windows mode holds its attributes (FILE_ATTRIBUTE_...), and
// the owner goes with the file's security, which the replace keeps.
struct FileAttributes {
  std::uint32_t mode = 0;
  std::uint32_t uid = 0;
  std::uint32_t gid = 0;
  // The file's identity, to make sure that the copy replaces that file.
  state::FileId id;
  // Its size when it was opened.
  std::uint64_t size = 0;
};

// Called between the blocks of a long read or copy and between the steps
// of a replace, so that the caller may end the work there (by throwing:
// whatever was not put in place is removed on the way out).
using Checkpoint = std::function<void()>;

// Reads and copies go a block at a time: small enough that the checkpoint
// between two of them comes within a few milliseconds, large enough that a
// program file takes only a few calls.
constexpr std::size_t BLOCK = std::size_t{1} << 20;

// Reads the whole file at path into bytes, and its mode and owner into
// attrs. A file too large to hold in memory fails as a read with ENOMEM.
// The open never waits, and only a regular file is read: anything else
// under the name (a FIFO, a device, a directory) fails the open as a
// missing file does (ENOENT), before a byte of it is read.
Outcome read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes,
                        FileAttributes& attrs);
// The same for an open file, from its first byte whatever its position,
// a block at a time with `between` called before each block; the
// descriptor stays open. A descriptor of anything but a regular file fails
// as Open with ENOENT.
Outcome read_whole_descriptor(int fd, std::vector<std::uint8_t>& bytes, FileAttributes& attrs,
                              const Checkpoint& between = {});
// The same for the file named leaf in the open directory dir, never
// through a symbolic link: a link in leaf's place fails the open (ELOOP).
Outcome read_whole_file_at(int dir, const std::string& leaf, std::vector<std::uint8_t>& bytes,
                           FileAttributes& attrs, const Checkpoint& between = {});

// Removes from the open directory dir the copies of the file named leaf
// that earlier replaces left behind when they were killed between naming
// the copy and the rename: regular files with one link, named as a copy
// of leaf is named (a dot, leaf, a dot and six letters or digits), owned
// by the user, last written more than `age` seconds ago (a copy of a run
// still at work is younger), and of which `is_copy` says, from the open
// file and its size, that it holds what a replace writes. A name alone
// says nothing: anything else is left alone, and so is everything when
// leaf is too long to stand whole in a copy's name. Failures are ignored:
// the leftovers then wait for the next time.
constexpr long LEFTOVER_AGE = 60;
using IsCopy = std::function<bool(int fd, std::uint64_t size)>;
void remove_leftover_copies(int dir, const std::string& leaf, const IsCopy& is_copy,
                            long age = LEFTOVER_AGE);

// What killed write-backs left in the open directory dir, put right at a
// start of any program there. Only on Windows is there anything to do: a
// run killed between its renames leaves a program's name missing and the
// whole new copy (or the old program) beside it under a hidden name; that
// copy is put back under the name. Copies and old programs older than
// `age` seconds whose name is in place are removed (an old program only
// once no run of it is left). On POSIX, where one rename puts a copy in
// place, this does nothing.
void recover_program_files(int dir, long age = LEFTOVER_AGE);

// The directory part of a path, up to its last "/": "." for a bare name,
// "/" for a name in the root.
std::string directory_of(const std::string& path);

// How the copy is made: unnamed until it is whole where the file system
// can do that (the program's way), or named from the start, as it is on
// file systems that cannot (for the tests of that way). On Windows, where
// the copy always has a name, Named puts it in place by the renames that
// stand in where ReplaceFileW fails (for the tests of that way).
enum class CopyKind { UnnamedWherePossible, Named };

// A new copy of the file at target, put in its place by commit. A copy that
// is never committed is removed when the object goes, on every path out,
// the unwinding of an ended run included.
class Replacement {
 public:
  explicit Replacement(std::string target, CopyKind kind = CopyKind::UnnamedWherePossible);
  // A copy of the file named leaf in the open directory dir, which the
  // caller keeps open; every request works relative to it.
  Replacement(int dir, std::string leaf, CopyKind kind = CopyKind::UnnamedWherePossible);
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // Makes the empty copy in target's directory, owned like target where
  // the system allows and with its mode.
  Outcome create(const FileAttributes& like);
  // Writes all of bytes to the copy. A write that stops short fails as
  // WriteCopy with its errno (ENOSPC, EDQUOT, EFBIG, ...), or 0 when the
  // system took no bytes and gave no reason.
  Outcome write(std::span<const std::uint8_t> bytes);
  // Writes to the copy the open file src from its first byte to its end,
  // wherever that is by then, with the bytes at `at` replaced by `patch`.
  // The bytes go from file to file inside the kernel (copy_file_range)
  // where the file system can, and through a small buffer where it cannot;
  // either way the program file never passes through the program's memory
  // whole. A write that stops short fails as write does; a read of src
  // through the buffer that fails fails as Read; a src that ends before
  // the patch's end is no longer the file that was checked (Changed).
  Outcome write_patched(int src, std::size_t at, std::span<const std::uint8_t> patch);
  // Syncs the copy, names it, renames it over target and syncs the
  // directory. A failure before the rename removes the copy. Once the
  // rename is done the copy is target, and a later failure (the directory
  // sync) does not undo it.
  Outcome commit();
  // Removes the copy, if it was not put in place.
  void discard();
  // Puts the copy in place only over a file that `fits`: commit asks it
  // about the target's name, in the copy's directory, just before the
  // rename, and fails as Changed (ENOENT) when it says no.
  using Fits = std::function<bool(int dir, const std::string& leaf)>;
  void only_over(Fits fits);
  // Calls `between` before each block that write and write_patched put in
  // the copy, and once more between the copy's sync and its rename.
  void check_between(Checkpoint between) { between_ = std::move(between); }

  // The copy's name in the directory while it has one ("" before), for
  // the tests.
  const std::string& copy_name() const { return copy_name_; }

 private:
  Outcome name_copy();
  Outcome put_in_place();
  // Copies src's bytes from `from` up to `end` (or to src's end when end
  // is -1) to the same place in the copy.
  Outcome copy_range(int src, std::int64_t from, std::int64_t end);
  Outcome write_at(const std::uint8_t* bytes, std::size_t n, std::int64_t at);

  std::string target_;
  std::string target_leaf_;
  CopyKind kind_;
  int given_dir_ = -1;
  Fits fits_;
  Checkpoint between_;
  int dir_fd_ = -1;
  int fd_ = -1;
  std::string copy_name_;
  bool committed_ = false;
  // Whether copy_file_range works between these files; off after the
  // first call that says it cannot.
  bool in_kernel_ = true;
};

}  // namespace selfupdate
