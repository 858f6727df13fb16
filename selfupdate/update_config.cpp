// The record write-back: at the end of a run with a text load, the document
// in memory goes into the program file, so that the next start shows it.
//
// The file that was started, with its record where the record search looks
// first, is read no further than the record; any other program file is
// read whole and searched in memory. The record found is patched with the
// loaded lines, the last line index and its own offset, and the whole file
// is then replaced by a complete new copy (file_replace.h), the started
// file's bytes going from file to file as they are. The running program's
// file cannot be written in place, and a write stopped half way would leave
// a program that no longer starts; the replace leaves the old program or
// the new one, never a mixture. A record is written only where KEYID lies
// directly behind it, as it does in every program file.
//
// Every request works relative to the program file's directory as it was
// opened at start-up, and the file is replaced only while its name still
// holds the file that was started (or that program as another run's
// write-back left it): a path that leads elsewhere by the end of the run
// (the directory moved away, a link put in its place) must not make the
// write-back replace some other program of the same name.
//
// write_back does all of it and only reports; UPDATECONFIG turns each
// failure into the end of the run: the run-time error stop for a failed
// request, and nothing is written into the program file then.
#include "selfupdate/update_config.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/run_end.h"
#include "console/status_bar.h"
#include "exchange/runtime_error.h"
#include "record/record.h"
#include "selfupdate/file_replace.h"
#include "selfupdate/program_file.h"
#include "selfupdate/record_search.h"
#include "state/state.h"

namespace selfupdate {
namespace {

namespace site = exchange::site;
using exchange::Access;

// "»»══» Updating Configuration «══««" in code page 437.
constexpr std::string_view UPDATING =
    "\xAF\xAF\xCD\xCD\xAF Updating Configuration \xAE\xCD\xCD\xAE\xAE";
constexpr std::string_view CORRUPTED = "File corrupted: Re-load from distribution disk!";
// "»»══» Write Error: Re-load from distribution disk! «"
constexpr std::string_view WRITEERROR =
    "\xAF\xAF\xCD\xCD\xAF Write Error: Re-load from distribution disk! \xAE";

constexpr int WRITEFAILED = 7;

// A signal that asks for the end of the run ends it between any two steps
// of the write-back, as at a key wait: the copy, not yet in place, is
// removed on the way out, and the program file stays the old one. Without
// a console (--load) the signals keep their own actions and this does
// nothing.
void check_break() { console::CHECKBREAK(); }

exchange::Site site_of(Request r) {
  switch (r) {
    case Request::Open:
    case Request::Changed: return site::UPDATE_OPEN;
    case Request::Read: return site::UPDATE_READ;
    case Request::CreateCopy: return site::UPDATE_CREATE_COPY;
    case Request::WriteCopy: return site::UPDATE_WRITE_COPY;
    case Request::Sync: return site::UPDATE_SYNC;
    case Request::Rename: return site::UPDATE_RENAME;
    case Request::Close:
    case Request::None: break;
  }
  return site::UPDATE_CLOSE;
}

Access access_of(Request r) {
  switch (r) {
    case Request::Read: return Access::Read;
    case Request::WriteCopy:
    case Request::Sync:
    case Request::Close: return Access::Write;
    default: return Access::Other;
  }
}

// A write that did not take all its bytes: the disk or the user's quota is
// full, or the file grew past the size the system allows. Syncing can be
// the first to say so, on file systems that allocate late.
bool fell_short(const Outcome& o) {
  if (o.failed != Request::WriteCopy && o.failed != Request::Sync) return false;
  if (o.failed == Request::WriteCopy && o.err == 0) return true;
  return is_full(o.err);
}

WriteBackResult failure(const Outcome& o) {
  return {WriteBackResult::Status::Failed, o.failed, o.err, fell_short(o)};
}

// Whether KEYID lies directly behind the record found at `at`, as it does
// behind the record of every program file. When the record's own tag is
// damaged, the first copy of the tag that the search meets is KEYID itself;
// with enough bytes behind it, the search takes it for the record, and
// writing a record there would bury TAGLEN and the data behind it under
// document lines while reporting success. Such a file is treated as one
// without a record.
bool keyid_behind(std::span<const std::uint8_t> image, std::int64_t at, const SearchKey& key) {
  const auto behind = static_cast<std::size_t>(at) + record::RECLEN;
  if (behind + sizeof(record::Tag) > image.size()) return false;
  return same_tag(image.subspan(behind).first<31>(), key.keyid);
}

// Whether rec, found at `at`, is a record as a write-back leaves it: its
// tag, its own offset minus 1, a last line index that a load gives, and no
// line longer than a slot.
bool valid_record(const record::TABREC& rec, std::size_t at, const SearchKey& key) {
  const auto* head = reinterpret_cast<const std::uint8_t*>(&rec);
  if (!same_tag(std::span<const std::uint8_t, 31>(head, 31), key.keyid)) return false;
  if (static_cast<std::int64_t>(rec.OFFCNFG) != static_cast<std::int64_t>(at) - 1) return false;
  const std::int16_t maxent = rec.MAXENTREC;
  if (maxent < record::PAGELEN || maxent > record::MAXLINE) return false;
  return std::all_of(std::begin(rec.TXTSTRREC), std::end(rec.TXTSTRREC),
                     [](const record::Line& line) { return line.len <= record::Line::capacity; });
}

// Whether `now`, found at the program's name in place of the file that was
// started, is that program as a write-back of another run of it left it: a
// whole copy with the same bytes outside the record and a record as a
// write-back writes it there. Two runs of one
// program that write back at about the same time each replace the file
// that way, and the last one wins. Anything else in the program's place is
// some other file, which is not replaced.
bool program_lineage(const state::ProgramDirectory& dir, std::span<const std::uint8_t> now) {
  if (dir.started < 0) return false;
  std::vector<std::uint8_t> started;
  FileAttributes attrs;
  if (!read_whole_descriptor(dir.started, started, attrs, check_break).ok() ||
      started.size() != now.size())
    return false;
  const SearchKey key = stored_key();
  const SearchResult found = FINDRECORD(started, record::CONFIGOFFSET, key);
  if (!found.found || !keyid_behind(started, found.offset, key)) return false;
  const auto at = static_cast<std::size_t>(found.offset);
  const auto behind = at + record::RECLEN;
  // The record there as a write-back writes it, held on the heap: the
  // program runs on a small stack.
  const auto theirs = std::make_unique<record::TABREC>();
  std::memcpy(theirs.get(), now.data() + at, record::RECLEN);
  return valid_record(*theirs, at, key) &&
         std::equal(started.begin(), started.begin() + static_cast<std::ptrdiff_t>(at),
                    now.begin()) &&
         std::equal(started.begin() + static_cast<std::ptrdiff_t>(behind), started.end(),
                    now.begin() + static_cast<std::ptrdiff_t>(behind));
}

// Whether the file at leaf in dir, just before the rename, may still be
// replaced: the file that was read for the write-back, or, should another
// run have put its write-back there meanwhile, that program as it left it.
bool still_fits(const state::ProgramDirectory& program, const FileAttributes& read, int dir,
                const std::string& leaf) {
  state::FileId there;
  if (!identity_at(dir, leaf, there)) return false;
  if (there == read.id) return true;
  std::vector<std::uint8_t> now;
  FileAttributes attrs;
  return read_whole_file_at(dir, leaf, now, attrs, check_break).ok() &&
         program_lineage(program, now);
}

// Reads n bytes at `at` of fd into into; false when they are not all there.
bool read_exactly(int fd, std::uint8_t* into, std::size_t n, std::uint64_t at) {
  std::size_t done = 0;
  while (done < n) {
    std::size_t got = 0;
    if (!read_at(fd, at + done, {into + done, n - done}, got).ok() || got == 0) return false;
    done += got;
  }
  return true;
}

// Whether the bytes of a and b from `from` up to `to` are the same.
bool same_bytes(int a, int b, std::uint64_t from, std::uint64_t to) {
  constexpr std::size_t kBlock = 65536;
  std::vector<std::uint8_t> x(kBlock);
  std::vector<std::uint8_t> y(kBlock);
  for (std::uint64_t pos = from; pos < to;) {
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(to - pos, kBlock));
    if (!read_exactly(a, x.data(), n, pos) || !read_exactly(b, y.data(), n, pos) ||
        std::memcmp(x.data(), y.data(), n) != 0)
      return false;
    pos += n;
  }
  return true;
}

// Whether the open file fd, of left_size bytes, is what a write-back of
// the program file `program` (of size bytes, its record at `at`) makes:
// the same size, the same bytes outside the record, KEYID behind it, and a
// valid record in it.
bool written_copy(int program, std::uint64_t size, std::size_t at, int fd,
                  std::uint64_t left_size) {
  if (left_size != size) return false;
  const auto rec_at = static_cast<std::uint64_t>(at);
  const auto behind = static_cast<std::uint64_t>(at + record::RECLEN);
  const SearchKey key = stored_key();
  const auto rec = std::make_unique<record::TABREC>();
  std::uint8_t keyid[sizeof(record::Tag)];
  return read_exactly(fd, reinterpret_cast<std::uint8_t*>(rec.get()), record::RECLEN, rec_at) &&
         valid_record(*rec, at, key) && read_exactly(fd, keyid, sizeof keyid, behind) &&
         same_tag(std::span<const std::uint8_t, 31>(keyid, 31), key.keyid) &&
         same_bytes(program, fd, 0, rec_at) && same_bytes(program, fd, behind, size);
}

}  // namespace

ProgramFile running_program() {
  // The running file confirms which file was started, now that the
  // write-back needs to know (program_directory.h).
  state::confirm_running(state::PROGRAMDIR);
  return {state::PROGRAMPATH, state::PROGRAMDIR};
}

namespace {

// The open program file, closed on every way out.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) close_program_file(fd);
  }
};

// Where the search finds the record when its first probe does, with the
// record read from the file there into as_read. The search ends at its
// first probe exactly when that probe's bytes come back whole with TAGLEN
// and KEYID at their places, so what the search over the whole file finds
// then depends on these bytes alone; any other file is searched whole
// (nullopt). Only the file that was started is taken this way: it cannot
// change while it runs (the system refuses to write a running program's
// file), so the rest of it is copied as it was read. The bytes are held on the heap, as every
// record here is: the program runs on a small stack.
std::optional<std::size_t> record_at_first_probe(int fd, const SearchKey& key,
                                                 record::TABREC& as_read) {
  const std::int64_t pos = (record::CONFIGOFFSET != 0 ? record::CONFIGOFFSET : DEFAULTSTART) + 1;
  std::vector<std::uint8_t> window(record::RECLEN + sizeof(record::Tag));
  std::size_t got = 0;
  if (!read_at(fd, static_cast<std::uint64_t>(pos), window, got).ok() || got != window.size())
    return std::nullopt;
  const std::span<const std::uint8_t> bytes(window);
  if (bytes[0] != key.taglen[0] || bytes[1] != key.taglen[1] ||
      !same_tag(bytes.first<31>(), key.keyid) ||
      !same_tag(bytes.subspan(record::RECLEN).first<31>(), key.keyid)) {
    return std::nullopt;
  }
  std::memcpy(&as_read, window.data(), record::RECLEN);
  return static_cast<std::size_t>(pos);
}

}  // namespace

WriteBackResult write_back(const ProgramFile& program) {
  // Without a path there is no file to work on: as an open of a file that
  // does not exist.
  if (program.path.empty()) return failure({Request::Open, state::NO_SUCH_FILE});
  const state::ProgramDirectory& dir = program.dir;
  if (dir.fd < 0) return failure({Request::Open, dir.error});
  // The file that was started lies elsewhere: nothing here is replaced.
  if (dir.elsewhere) return failure({Request::Changed, state::NO_SUCH_FILE});
  const std::string leaf = state::leaf_of(program.path);
  check_break();

  OpenFile file;
  // The open does not wait: in the program's place there may now be a
  // FIFO, which would hold it until someone writes to it. A link there, or
  // anything but a regular file (a FIFO, a device, a directory), is not the
  // one to replace, and is never read.
  FileAttributes attrs;
  if (const Outcome o = open_program_file(dir.fd, leaf, file.fd, attrs); !o.ok()) return failure(o);
  const bool started = dir.identified && attrs.id == dir.id;
  const SearchKey key = stored_key();
  // The file that was started, with its record where the search looks
  // first, is read no further than the record; any other is read whole.
  const auto as_read = std::make_unique<record::TABREC>();
  const std::optional<std::size_t> first =
      started ? record_at_first_probe(file.fd, key, *as_read) : std::nullopt;
  std::vector<std::uint8_t> image;
  if (!first) {
    const Outcome read = read_whole_descriptor(file.fd, image, attrs, check_break);
    if (!read.ok()) return failure(read);
    if (!started && !program_lineage(dir, image))
      return failure({Request::Changed, state::NO_SUCH_FILE});
  }
  // The program file itself must be writable by the user, not only its
  // directory: the replace would otherwise get past a file that the user
  // has made read-only.
  if (const int err = check_writable(dir.fd, leaf); err != 0) return failure({Request::Open, err});

  std::size_t at = 0;
  if (first) {
    at = *first;
  } else {
    const SearchResult found = FINDRECORD(image, record::CONFIGOFFSET, key);
    if (!found.found || !keyid_behind(image, found.offset, key))
      return {WriteBackResult::Status::NoRecord};
    at = static_cast<std::size_t>(found.offset);
    std::memcpy(as_read.get(), image.data() + at, record::RECLEN);
  }
  // Made in its place on the heap, never as a copy on the stack.
  const std::unique_ptr<const record::TABREC> patched(new record::TABREC(
      PATCHRECORD(*as_read, record::TXTEQU, record::MAXENT, static_cast<std::int64_t>(at))));
  const std::span<const std::uint8_t> record_bytes(
      reinterpret_cast<const std::uint8_t*>(patched.get()), record::RECLEN);

  // Only now that every check has passed: what killed write-backs of this
  // file left behind, and nothing that merely has the name of it.
  remove_leftover_copies(dir.fd, leaf, [&](int fd, std::uint64_t left_size) {
    return written_copy(file.fd, attrs.size, at, fd, left_size);
  });
  check_break();

  // Over the file just read and checked, or another run's write-back of
  // the same program that took its place since; over nothing else.
  Replacement copy(dir.fd, leaf);
  copy.only_over(
      [&](int at_dir, const std::string& name) { return still_fits(dir, attrs, at_dir, name); });
  copy.check_between(check_break);
  Outcome o = copy.create(attrs);
  if (o.ok()) {
    if (first) {
      o = copy.write_patched(file.fd, at, record_bytes);
    } else {
      std::memcpy(image.data() + at, patched.get(), record::RECLEN);
      o = copy.write(image);
    }
  }
  if (o.ok()) o = copy.commit();
  // A copy not put in place is removed here, before the caller shows
  // anything or waits for a key.
  return o.ok() ? WriteBackResult{} : failure(o);
}

void UPDATECONFIG() {
  console::DISPLAYSTATUS(console::CENTER(UPDATING, 79).view());
  // Shown at once: no key is read while the write-back runs, and the user
  // sees the text for as long as the disk takes.
  console::PRESENT();
  // The short-string copy of the path is cut to its capacity; the file
  // requests use the whole path.
  state::TMPPATH = state::PROGRAMPATH;

  const WriteBackResult r = write_back(running_program());
  switch (r.status) {
    case WriteBackResult::Status::Written: return;
    case WriteBackResult::Status::NoRecord:
      // Written at the cursor, which the status line left on the block
      // cell; the line also reaches the user's shell once the terminal is
      // back.
      console::WRITELN(CORRUPTED);
      console::end_run(WRITEFAILED, std::string(CORRUPTED) + "\r\n");
    case WriteBackResult::Status::Failed:
      if (r.fell_short) {
        console::DISPLAYERROR(WRITEERROR);
        console::end_run(WRITEFAILED);
      }
      exchange::RUNERROR_ERRNO(r.err, access_of(r.failed), site_of(r.failed));
  }
}

}  // namespace selfupdate
