// What killed write-backs leave beside a program file on Windows, and how a
// start puts it right.
//
// A write-back that is killed while it writes its copy leaves nothing: the
// system deletes the copy, which is marked for deletion until it is whole.
// A whole copy has a name of its own (copy_names.h). Killed before the
// program's name took it, it stays beside the old program; killed between
// the two renames of the way without ReplaceFileW, the program's name is
// missing, and the whole copy (or the old program) is what is left of it.
// A start puts that back under the name, and removes a copy once it is
// older than a write-back takes, so that a run at work keeps its copy. An
// old program is removed once no run of it is left, which the system tells
// by refusing to delete a running program's file.
#include <windows.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "record/record.h"
#include "selfupdate/file_replace.h"
#include "selfupdate/record_search.h"
#include "selfupdate/windows/copy_names.h"
#include "state/windows/system_path.h"

namespace selfupdate {
namespace windows {

namespace {

constexpr std::string_view SUFFIX[] = {".new", ".old"};
constexpr std::size_t RANDOM = 6;

bool alphanumeric(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string leftover_name(const std::string& leaf, Leftover kind) {
  static constexpr char alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  LARGE_INTEGER now{};
  QueryPerformanceCounter(&now);
  static std::mt19937_64 mix(static_cast<std::uint64_t>(now.QuadPart) ^
                             (std::uint64_t{GetCurrentProcessId()} << 32));
  std::string name = "." + leaf + ".";
  for (std::size_t i = 0; i < RANDOM; ++i) name += alphabet[mix() % (sizeof alphabet - 1)];
  name += SUFFIX[kind == Leftover::Copy ? 0 : 1];
  return name;
}

bool parse_leftover_name(std::string_view name, std::string& leaf, Leftover& kind) {
  constexpr std::size_t TAIL = 1 + RANDOM + 4;
  if (name.size() < 2 + TAIL || name.front() != '.') return false;
  const std::string_view tail = name.substr(name.size() - 4);
  if (tail == SUFFIX[0]) {
    kind = Leftover::Copy;
  } else if (tail == SUFFIX[1]) {
    kind = Leftover::Old;
  } else {
    return false;
  }
  const std::size_t dot = name.size() - TAIL;
  if (name[dot] != '.') return false;
  for (const char c : name.substr(dot + 1, RANDOM)) {
    if (!alphanumeric(c)) return false;
  }
  leaf.assign(name.substr(1, dot - 1));
  return true;
}

}  // namespace windows

namespace {

using windows::Leftover;

struct Found {
  std::wstring name;
  Leftover kind;
  std::uint64_t written;  // the last write, in 100 ns since 1601
  // An empty copy: made, then killed before the system was told to delete
  // it. Never put back; removed as an old copy is.
  bool empty;
};

std::uint64_t ticks(FILETIME t) {
  return (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

// Whether the file at path is a lisero program, with its record and KEYID
// behind it: a file that only has a leftover's name is someone else's, and
// is never moved or removed.
bool is_program(const std::wstring& path) {
  std::vector<std::uint8_t> bytes;
  FileAttributes attrs;
  if (!read_whole_file(state::windows::narrow(path), bytes, attrs).ok()) return false;
  const SearchKey key = stored_key();
  const SearchResult found = FINDRECORD(bytes, 0, key);
  const auto behind = static_cast<std::size_t>(found.offset) + record::RECLEN;
  return found.found && behind + sizeof(record::Tag) <= bytes.size() &&
         same_tag(std::span<const std::uint8_t>(bytes).subspan(behind).first<31>(), key.keyid);
}

// The leftovers in the directory at path, by the name they were left for:
// only regular files that hold a program (or copies that were never
// written), never a link or a directory.
std::map<std::string, std::vector<Found>> leftovers_in(const std::wstring& path) {
  std::map<std::string, std::vector<Found>> found;
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &entry,
                                          FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) return found;
  do {
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
      continue;
    std::string leaf;
    Leftover kind{};
    if (!windows::parse_leftover_name(state::windows::narrow(entry.cFileName), leaf, kind))
      continue;
    const bool empty =
        kind == Leftover::Copy && entry.nFileSizeHigh == 0 && entry.nFileSizeLow == 0;
    if (empty || is_program(path + L"\\" + entry.cFileName))
      found[leaf].push_back({entry.cFileName, kind, ticks(entry.ftLastWriteTime), empty});
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  return found;
}

bool exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES ||
         GetLastError() != ERROR_FILE_NOT_FOUND;
}

// Whether the name at path holds a file, or does again within a moment: a
// write-back at work leaves it empty for as long as its two steps take.
bool there_soon(const std::wstring& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (exists(path)) return true;
    Sleep(10);
  }
  return exists(path);
}

// Puts back under leaf the newest whole copy, or else the newest old
// program; true when the name holds one again.
bool put_back(const std::wstring& dir, const std::string& leaf, std::vector<Found>& left) {
  const Found* best = nullptr;
  for (const Found& f : left) {
    if (f.empty) continue;
    if (best == nullptr || (f.kind == Leftover::Copy && best->kind == Leftover::Old) ||
        (f.kind == best->kind && f.written > best->written))
      best = &f;
  }
  if (best == nullptr) return false;
  const std::wstring target = dir + L"\\" + state::windows::wide(leaf);
  const std::wstring from = dir + L"\\" + best->name;
  if (!MoveFileExW(from.c_str(), target.c_str(), 0)) return false;
  const DWORD attrs = GetFileAttributesW(target.c_str());
  if (attrs != INVALID_FILE_ATTRIBUTES)
    SetFileAttributesW(target.c_str(), attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
  left.erase(left.begin() + (best - left.data()));
  return true;
}

// Whether the copy at path holds what this write-back would write, as
// is_copy tells from the open file.
bool holds_a_copy(const std::wstring& path, const IsCopy& is_copy) {
  const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  const bool holds = GetFileSizeEx(h, &size) && is_copy(state::windows::handle_number(h),
                                                        static_cast<std::uint64_t>(size.QuadPart));
  CloseHandle(h);
  return holds;
}

void tidy(int dir, const std::string* only, const IsCopy* is_copy, long age) {
  const std::wstring path = state::windows::directory_path(dir);
  if (path.empty()) return;
  FILETIME now_time{};
  GetSystemTimeAsFileTime(&now_time);
  const std::uint64_t now = ticks(now_time);
  const std::uint64_t old_enough = static_cast<std::uint64_t>(age) * 10'000'000;
  for (auto& [leaf, left] : leftovers_in(path)) {
    if (only != nullptr && leaf != *only) continue;
    const bool in_place =
        there_soon(path + L"\\" + state::windows::wide(leaf)) || put_back(path, leaf, left);
    // With the program's name in place, an old program goes whatever its
    // age (its time is the program's own), but not while it runs: the
    // system refuses that; a copy goes once it is older than a write-back
    // takes. An empty copy was never anything.
    // A write-back that looks for its own file's copies removes only what
    // it would write itself.
    for (const Found& f : left) {
      const std::wstring name = path + L"\\" + f.name;
      const bool old = now > f.written && now - f.written > old_enough;
      const bool ours =
          f.empty || f.kind == Leftover::Old || is_copy == nullptr || holds_a_copy(name, *is_copy);
      if ((f.empty && old) || (in_place && ours && (f.kind == Leftover::Old || old)))
        DeleteFileW(name.c_str());
    }
  }
}

}  // namespace

void remove_leftover_copies(int dir, const std::string& leaf, const IsCopy& is_copy, long age) {
  tidy(dir, &leaf, &is_copy, age);
}

void recover_program_files(int dir, long age) { tidy(dir, nullptr, nullptr, age); }

}  // namespace selfupdate
