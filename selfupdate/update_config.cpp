// The record write-back: at the end of a run with a text load, the document
// in memory goes into the program file, so that the next start shows it.
//
// The program file is read whole and searched in memory with the record
// search; the record found there is patched with the loaded lines, the last
// line index and its own offset, and the whole file is then replaced by a
// complete new copy (file_replace.h). The running program's file cannot be
// written in place, and a write stopped half way would leave a program that
// no longer starts; the replace leaves the old program or the new one,
// never a mixture. A record is written only where KEYID lies directly
// behind it, as it does in every program file. Every file request's failure
// ends the run with the run-time error stop; nothing is written into the
// program file then.
#include "selfupdate/update_config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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
#include "selfupdate/record_search.h"
#include "viewer/state.h"

namespace selfupdate {
namespace {

namespace site = exchange::site;
using exchange::Access;

// "»»══» Updating Configuration «══««" in code page 437.
constexpr std::string_view UPDATING = "\xAF\xAF\xCD\xCD\xAF Updating Configuration \xAE\xCD\xCD\xAE\xAE";
constexpr std::string_view CORRUPTED = "File corrupted: Re-load from distribution disk!";
// "»»══» Write Error: Re-load from distribution disk! «"
constexpr std::string_view WRITEERROR = "\xAF\xAF\xCD\xCD\xAF Write Error: Re-load from distribution disk! \xAE";

constexpr int WRITEFAILED = 7;

exchange::Site site_of(Request r) {
  switch (r) {
    case Request::Open: return site::UPDATE_OPEN;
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
    case Request::Open:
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
  return o.err == ENOSPC || o.err == EDQUOT || o.err == EFBIG;
}

// Ends the run for a failed request of the new copy's writing. The copy is
// removed before the message waits for its key, so no way out of that key
// (Ctrl-C ends the run there with 0) can leave it behind.
void check(const Outcome& o, Replacement& copy) {
  if (o.ok()) return;
  if (fell_short(o)) {
    copy.discard();
    console::DISPLAYERROR(WRITEERROR);
    console::end_run(WRITEFAILED);
  }
  exchange::RUNERROR_ERRNO(o.err, access_of(o.failed), site_of(o.failed));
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

}  // namespace

void UPDATECONFIG() {
  console::DISPLAYSTATUS(console::CENTER(UPDATING, 79).view());
  // Shown at once: no key is read while the write-back runs, and the user
  // sees the text for as long as the disk takes.
  console::PRESENT();
  // The short-string copy of the path is cut to its capacity; the file
  // requests use the whole path.
  const std::string& path = viewer::PROGRAMPATH;
  viewer::TMPPATH = path;
  // Without a path there is no file to work on: as an open of a file that
  // does not exist.
  if (path.empty()) exchange::RUNERROR(2, site::UPDATE_OPEN);
  // The program file itself must be writable by the user, not only its
  // directory: the replace would otherwise get past a file that the user
  // has made read-only.
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
    exchange::RUNERROR_ERRNO(errno, Access::Other, site::UPDATE_OPEN);
  }

  std::vector<std::uint8_t> image;
  FileAttributes attrs;
  const Outcome read = read_whole_file(path, image, attrs);
  if (!read.ok()) exchange::RUNERROR_ERRNO(read.err, access_of(read.failed), site_of(read.failed));

  const SearchKey key = stored_key();
  const SearchResult found = FINDRECORD(image, record::CONFIGOFFSET, key);
  if (!found.found || !keyid_behind(image, found.offset, key)) {
    // Written at the cursor, which the status line left on the block cell;
    // the line also reaches the user's shell once the terminal is back.
    console::WRITELN(CORRUPTED);
    console::end_run(WRITEFAILED, std::string(CORRUPTED) + "\r\n");
  }

  const auto at = static_cast<std::size_t>(found.offset);
  record::TABREC as_read;
  std::memcpy(&as_read, image.data() + at, record::RECLEN);
  const record::TABREC patched = PATCHRECORD(as_read, record::TXTEQU, record::MAXENT, found.offset);
  std::memcpy(image.data() + at, &patched, record::RECLEN);

  Replacement copy(path);
  check(copy.create(attrs), copy);
  check(copy.write(image), copy);
  check(copy.commit(), copy);
}

}  // namespace selfupdate
