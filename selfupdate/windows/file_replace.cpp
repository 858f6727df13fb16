// The whole-file read and the replace on Windows.
//
// A running program's file can be neither written nor deleted there, but it
// can be renamed. The new copy is made beside it under a name of the run's
// own (copy_names.h), marked for deletion by the system until it is whole,
// so that a run killed while it writes leaves nothing. Once it is whole and
// flushed, it keeps the file's download mark (the Zone.Identifier stream)
// and attributes, loses the mark for deletion and is put in place by
// ReplaceFileW; where that fails, the running file is renamed to a hidden
// name and the copy to the file's name, and the old program is removed
// once it no longer runs (leftover_copies.cpp).
#include "selfupdate/file_replace.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <new>

#include "selfupdate/windows/copy_names.h"
#include "state/windows/system_path.h"

namespace selfupdate {
namespace {

using state::windows::handle_number;
using state::windows::handle_of;

constexpr std::size_t MAXFILE = INT32_MAX;
// How long a replace waits for a name that another run's replace has left
// empty for a moment: NAME_WAITS times NAME_WAIT_MS milliseconds.
constexpr int NAME_WAITS = 100;
constexpr DWORD NAME_WAIT_MS = 10;

Outcome failed(Request r) { return {r, static_cast<int>(GetLastError())}; }

// A read at an offset, which leaves no position that matters behind.
bool read_at_offset(HANDLE h, std::uint8_t* into, std::size_t n, std::uint64_t at, DWORD& got) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(at);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  got = 0;
  if (ReadFile(h, into, static_cast<DWORD>(n), &got, &where)) return true;
  return GetLastError() == ERROR_HANDLE_EOF;
}

bool write_at_offset(HANDLE h, const std::uint8_t* bytes, std::size_t n, std::uint64_t at,
                     DWORD& put) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(at);
  where.OffsetHigh = static_cast<DWORD>(at >> 32);
  put = 0;
  return WriteFile(h, bytes, static_cast<DWORD>(n), &put, &where) != 0;
}

// Only a disk file that is neither a directory nor a reparse point.
bool only_regular(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

Outcome read_open_file(HANDLE h, std::vector<std::uint8_t>& bytes, FileAttributes& attrs,
                       const Checkpoint& between) {
  Outcome outcome = read_whole_descriptor(handle_number(h), bytes, attrs, between);
  if (!CloseHandle(h) && outcome.ok()) outcome = failed(Request::Close);
  return outcome;
}

Outcome open_and_read(const std::wstring& path, std::vector<std::uint8_t>& bytes,
                      FileAttributes& attrs, const Checkpoint& between) {
  if (path.empty() || state::windows::is_reserved_name(path))
    return {Request::Open, ERROR_FILE_NOT_FOUND};
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return failed(Request::Open);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!only_regular(h, info)) {
    const bool link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    CloseHandle(h);
    return {Request::Open, link ? ERROR_CANT_RESOLVE_FILENAME : ERROR_FILE_NOT_FOUND};
  }
  return read_open_file(h, bytes, attrs, between);
}

std::wstring stream_of(const std::wstring& file) { return file + L":Zone.Identifier"; }

bool has_streams(const std::wstring& file) {
  const HANDLE h = CreateFileW(file.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD flags = 0;
  const bool known =
      GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) != 0;
  CloseHandle(h);
  return known && (flags & FILE_NAMED_STREAMS) != 0;
}

// Gives the copy the download mark that the file has: Windows asks before
// it starts a program from the internet, and a program that wrote itself
// back must not lose that. Where there is no mark, or the file system has no
// streams, there is nothing to keep.
void keep_download_mark(const std::wstring& file, const std::wstring& copy) {
  // Only a file system with named streams has a mark to keep; on another,
  // a name with a colon could be a file of its own (as under wine).
  if (!has_streams(file)) return;
  const HANDLE from = CreateFileW(stream_of(file).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (from == INVALID_HANDLE_VALUE) return;
  std::uint8_t mark[4096];
  DWORD got = 0;
  const bool read = ReadFile(from, mark, sizeof mark, &got, nullptr) != 0;
  CloseHandle(from);
  if (!read) return;
  const HANDLE to =
      CreateFileW(stream_of(copy).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (to == INVALID_HANDLE_VALUE) return;
  DWORD put = 0;
  WriteFile(to, mark, got, &put, nullptr);
  CloseHandle(to);
}

bool set_delete_on_close(HANDLE h, bool on) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = on ? TRUE : FALSE;
  return SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// The file named name in the directory of the file at path.
std::wstring beside(const std::string& path, const std::string& name) {
  const std::wstring full = state::windows::system_path(path);
  const auto sep = full.find_last_of(L"\\/");
  const std::wstring dir = sep == std::wstring::npos ? L"." : full.substr(0, sep);
  return dir + L"\\" + state::windows::wide(name);
}

// Removes the old program, or where it still runs hides it until a later
// start can.
void remove_old(const std::wstring& old) {
  if (DeleteFileW(old.c_str())) return;
  const DWORD attrs = GetFileAttributesW(old.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES)
    SetFileAttributesW(old.c_str(), attrs | FILE_ATTRIBUTE_HIDDEN);
}

// The way without ReplaceFileW: the running file to a hidden name of its
// own (unless it is there already, old), then the copy to the file's name. Should the second rename
// fail, the first is undone. The old program stays until no run of it is left.
Outcome rename_into_place(const std::wstring& target, const std::wstring& copy,
                          const std::string& leaf, std::wstring old) {
  for (int attempt = 0; old.empty(); ++attempt) {
    const std::wstring name = beside(state::windows::narrow(target),
                                     windows::leftover_name(leaf, windows::Leftover::Old));
    if (MoveFileExW(target.c_str(), name.c_str(), 0)) {
      old = name;
    } else if (GetLastError() != ERROR_ALREADY_EXISTS || attempt == 100) {
      return failed(Request::Rename);
    }
  }
  if (!MoveFileExW(copy.c_str(), target.c_str(), 0)) {
    const Outcome outcome = failed(Request::Rename);
    MoveFileExW(old.c_str(), target.c_str(), 0);
    return outcome;
  }
  remove_old(old);
  return {};
}

// Puts the whole copy in place once: by ReplaceFileW, the old file kept as
// the backup under a name of the run's own (a running program's file
// cannot be deleted, and is removed once it no longer runs, here or at a
// later start), or where that fails, or by_renames, by the renames.
Outcome replace_once(const std::wstring& target, const std::wstring& copy, const std::string& leaf,
                     bool by_renames) {
  const std::wstring old =
      beside(state::windows::narrow(target), windows::leftover_name(leaf, windows::Leftover::Old));
  if (!by_renames && ReplaceFileW(target.c_str(), copy.c_str(), old.c_str(),
                                  REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                                  nullptr, nullptr)) {
    remove_old(old);
    return {};
  }
  // ReplaceFileW may fail after it moved the file to the backup's name
  // (ERROR_UNABLE_TO_MOVE_REPLACEMENT_2); the copy then only needs to take
  // the name, as in the second rename of the other way.
  const bool moved_away = !by_renames && GetLastError() == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 &&
                          GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES;
  return rename_into_place(target, copy, leaf, moved_away ? old : L"");
}

}  // namespace

Outcome read_whole_descriptor(int fd, std::vector<std::uint8_t>& bytes, FileAttributes& attrs,
                              const Checkpoint& between) {
  const HANDLE h = handle_of(fd);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!only_regular(h, info)) return {Request::Open, ERROR_FILE_NOT_FOUND};
  attrs = {info.dwFileAttributes,
           0,
           0,
           {},
           (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow};
  if (!state::windows::file_identity(h, attrs.id)) return failed(Request::Read);
  const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
  if (size > MAXFILE) return {Request::Read, ERROR_NOT_ENOUGH_MEMORY};
  try {
    bytes.resize(static_cast<std::size_t>(size) + 1);
    std::size_t have = 0;
    for (;;) {
      if (have == bytes.size()) {
        if (have > MAXFILE) return {Request::Read, ERROR_NOT_ENOUGH_MEMORY};
        bytes.resize(std::min(have * 2, MAXFILE + 1));
      }
      if (between) between();
      DWORD got = 0;
      if (!read_at_offset(h, bytes.data() + have, std::min(bytes.size() - have, BLOCK), have, got))
        return failed(Request::Read);
      if (got == 0) break;
      have += got;
    }
    bytes.resize(have);
  } catch (const std::bad_alloc&) {
    return {Request::Read, ERROR_NOT_ENOUGH_MEMORY};
  }
  return {};
}

std::string directory_of(const std::string& path) { return state::directory_part(path); }

Outcome read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes,
                        FileAttributes& attrs) {
  return open_and_read(state::windows::system_path(path), bytes, attrs, {});
}

Outcome read_whole_file_at(int dir, const std::string& leaf, std::vector<std::uint8_t>& bytes,
                           FileAttributes& attrs, const Checkpoint& between) {
  return open_and_read(state::windows::path_in(dir, leaf), bytes, attrs, between);
}

Replacement::Replacement(std::string target, CopyKind kind)
    : target_(std::move(target)), target_leaf_(state::leaf_of(target_)), kind_(kind) {}

// The directory is held open by the caller, so that nobody can move it
// (program_directory.h): the path it has now is the path it keeps.
Replacement::Replacement(int dir, std::string leaf, CopyKind kind)
    : target_(state::windows::narrow(state::windows::path_in(dir, leaf))),
      target_leaf_(std::move(leaf)),
      kind_(kind),
      given_dir_(dir) {}

void Replacement::only_over(Fits fits) { fits_ = std::move(fits); }

Replacement::~Replacement() { discard(); }

void Replacement::discard() {
  // An open copy still marked for deletion goes with its handle; one that
  // lost the mark but was not put in place is deleted by its name.
  if (fd_ >= 0) {
    if (!committed_) set_delete_on_close(handle_of(fd_), true);
    CloseHandle(handle_of(fd_));
    fd_ = -1;
  }
  if (!committed_ && !copy_name_.empty()) DeleteFileW(beside(target_, copy_name_).c_str());
  copy_name_.clear();
}

Outcome Replacement::create(const FileAttributes& like) {
  if (target_.empty()) return {Request::CreateCopy, ERROR_PATH_NOT_FOUND};
  (void)like;  // the replace keeps the file's attributes and security
  for (int attempt = 0; fd_ < 0; ++attempt) {
    std::string name = windows::leftover_name(target_leaf_, windows::Leftover::Copy);
    const HANDLE h = CreateFileW(beside(target_, name).c_str(),
                                 GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_FILE_EXISTS || attempt == 100) return failed(Request::CreateCopy);
      continue;
    }
    fd_ = handle_number(h);
    copy_name_ = std::move(name);
  }
  // Deleted by the system when the handle goes, however the run ends,
  // until it is whole.
  if (!set_delete_on_close(handle_of(fd_), true)) return failed(Request::CreateCopy);
  return {};
}

Outcome Replacement::write_at(const std::uint8_t* bytes, std::size_t n, std::int64_t at) {
  std::size_t done = 0;
  while (done < n) {
    DWORD put = 0;
    const std::size_t want = std::min(n - done, BLOCK);
    if (!write_at_offset(handle_of(fd_), bytes + done, want, static_cast<std::uint64_t>(at) + done,
                         put))
      return failed(Request::WriteCopy);
    if (put == 0) return {Request::WriteCopy, 0};
    done += put;
  }
  return {};
}

Outcome Replacement::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    if (between_) between_();
    DWORD put = 0;
    const auto n = static_cast<DWORD>(std::min(bytes.size() - done, BLOCK));
    if (!WriteFile(handle_of(fd_), bytes.data() + done, n, &put, nullptr))
      return failed(Request::WriteCopy);
    if (put == 0) return {Request::WriteCopy, 0};
    done += put;
  }
  return {};
}

Outcome Replacement::copy_range(int src, std::int64_t from, std::int64_t end) {
  constexpr std::size_t kBuffer = 65536;
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kBuffer]);
  auto pos = static_cast<std::uint64_t>(from);
  while (end < 0 || pos < static_cast<std::uint64_t>(end)) {
    if (between_) between_();
    std::size_t want = kBuffer;
    if (end >= 0) want = std::min<std::size_t>(want, static_cast<std::uint64_t>(end) - pos);
    DWORD got = 0;
    if (!read_at_offset(handle_of(src), buffer.get(), want, pos, got)) return failed(Request::Read);
    if (got == 0) break;
    if (const Outcome o = write_at(buffer.get(), got, static_cast<std::int64_t>(pos)); !o.ok())
      return o;
    pos += got;
  }
  if (end >= 0 && pos < static_cast<std::uint64_t>(end))
    return {Request::Changed, ERROR_FILE_NOT_FOUND};
  return {};
}

Outcome Replacement::write_patched(int src, std::size_t at, std::span<const std::uint8_t> patch) {
  const auto start = static_cast<std::int64_t>(at);
  const auto behind = static_cast<std::int64_t>(at + patch.size());
  Outcome o = copy_range(src, 0, behind);
  if (o.ok()) o = write_at(patch.data(), patch.size(), start);
  if (o.ok()) o = copy_range(src, behind, -1);
  return o;
}

Outcome Replacement::commit() {
  const Outcome outcome = put_in_place();
  if (!committed_) discard();
  return outcome;
}

// Windows names the copy when it makes it; nothing is left to do here.
Outcome Replacement::name_copy() { return {}; }

Outcome Replacement::put_in_place() {
  const HANDLE h = handle_of(fd_);
  if (!FlushFileBuffers(h)) return failed(Request::Sync);
  if (between_) between_();
  if (fits_ && !fits_(given_dir_, target_leaf_)) return {Request::Changed, ERROR_FILE_NOT_FOUND};
  const std::wstring target = state::windows::system_path(target_);
  const std::wstring copy = beside(target_, copy_name_);
  // Whole now: it stays when its handle goes. The mark goes on only then:
  // no stream of a file that is to be deleted can be opened.
  if (!set_delete_on_close(h, false)) return failed(Request::Sync);
  fd_ = -1;
  if (!CloseHandle(h)) return failed(Request::Close);
  keep_download_mark(target, copy);
  // Another run of the program that puts its own copy in place at the
  // same moment leaves the name empty for as long as its two steps take:
  // the name is waited for, and what it then holds checked once more.
  for (int attempt = 0;; ++attempt) {
    const Outcome o = replace_once(target, copy, target_leaf_, kind_ == CopyKind::Named);
    if (o.ok()) {
      committed_ = true;
      copy_name_.clear();
      return o;
    }
    if (o.err != ERROR_FILE_NOT_FOUND || attempt == NAME_WAITS) return o;
    Sleep(NAME_WAIT_MS);
    if (between_) between_();
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES && fits_ &&
        !fits_(given_dir_, target_leaf_))
      return {Request::Changed, ERROR_FILE_NOT_FOUND};
  }
}

}  // namespace selfupdate
