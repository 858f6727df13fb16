#include "terminal/terminfo_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace console {
namespace {

// The two forms of a compiled entry, by the number at its start (octal, as
// the format's own documents write it): numbers of 16 bits, or of 32.
constexpr int kMagic16 = 0432;
constexpr int kMagic32 = 01036;
constexpr std::size_t kHeader = 12;

// The system's directories, as Debian's terminal library (the one the
// program is built with) has them compiled in; the first one also stands
// for an empty part of TERMINFO or TERMINFO_DIRS.
constexpr const char* kSystemDirectories[] = {"/etc/terminfo", "/lib/terminfo",
                                              "/usr/share/terminfo"};

// The format's numbers are little-endian and signed.
int short_at(const char* p) {
  const auto lo = static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]));
  const auto hi = static_cast<std::uint16_t>(static_cast<unsigned char>(p[1]));
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

int int_at(const char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return static_cast<std::int32_t>(v);
}

void add_parts(std::vector<std::string>& dirs, const char* value) {
  if (value == nullptr || *value == '\0') return;
  const std::string_view all(value);
  std::size_t at = 0;
  for (;;) {
    const std::size_t end = std::min(all.find(':', at), all.size());
    const std::string_view part = all.substr(at, end - at);
    dirs.emplace_back(part.empty() ? std::string_view(kSystemDirectories[0]) : part);
    if (end == all.size()) return;
    at = end + 1;
  }
}

// The whole file at path, up to kMaxSize bytes; false when it cannot be
// read. Opened without waiting, so that a FIFO in an entry's place is
// passed over rather than waited on.
bool read_file(const std::string& path, TerminfoEntry::Bytes& bytes, std::size_t& size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  // Not initialised: only the pages the file fills are touched. Made the
  // size of the file once it is read, so that what is allocated meanwhile
  // is not placed beyond the unused rest.
  bytes.reset(static_cast<char*>(std::malloc(TerminfoEntry::kMaxSize)));
  if (!bytes) {
    ::close(fd);
    return false;
  }
  size = 0;
  bool ok = true;
  while (size < TerminfoEntry::kMaxSize) {
    const std::size_t want = TerminfoEntry::kMaxSize - size;
    const ssize_t n = ::read(fd, bytes.get() + size, want);
    if (n > 0) {
      size += static_cast<std::size_t>(n);
      // A file gives less than asked for only at its end.
      if (static_cast<std::size_t>(n) < want) break;
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  if (ok && size > 0) {
    if (void* fitted = std::realloc(bytes.get(), size)) {
      static_cast<void>(bytes.release());
      bytes.reset(static_cast<char*>(fitted));
    }
  }
  return ok;
}

}  // namespace

bool TerminfoEntry::parse(std::string_view bytes) {
  Bytes copy(static_cast<char*>(std::malloc(std::max<std::size_t>(bytes.size(), 1))));
  if (!copy) return false;
  std::memcpy(copy.get(), bytes.data(), bytes.size());
  return adopt(std::move(copy), bytes.size());
}

bool TerminfoEntry::adopt(Bytes bytes, std::size_t size) {
  *this = TerminfoEntry{};
  if (size < kHeader) return false;
  const char* b = bytes.get();
  const int magic = short_at(b);
  if (magic != kMagic16 && magic != kMagic32) return false;
  const int name_size = short_at(b + 2);
  const int flag_count = short_at(b + 4);
  const int number_count = short_at(b + 6);
  const int string_count = short_at(b + 8);
  const int table_size = short_at(b + 10);
  if (name_size < 0 || flag_count < 0 || number_count < 0 || string_count < 0 || table_size < 0) {
    return false;
  }
  const std::size_t width = magic == kMagic32 ? 4 : 2;
  std::size_t at = kHeader + static_cast<std::size_t>(name_size);
  flags_ = at;
  at += static_cast<std::size_t>(flag_count);
  // The numbers start on an even byte.
  at += at % 2;
  numbers_ = at;
  at += static_cast<std::size_t>(number_count) * width;
  strings_ = at;
  at += static_cast<std::size_t>(string_count) * 2;
  table_ = at;
  at += static_cast<std::size_t>(table_size);
  if (at > size) return false;
  bytes_ = std::move(bytes);
  flag_count_ = flag_count;
  number_count_ = number_count;
  string_count_ = string_count;
  table_size_ = static_cast<std::size_t>(table_size);
  wide_numbers_ = magic == kMagic32;
  return true;
}

bool TerminfoEntry::flag(int index) const {
  if (!bytes_ || index < 0 || index >= flag_count_) return false;
  return static_cast<signed char>(bytes_.get()[flags_ + static_cast<std::size_t>(index)]) > 0;
}

int TerminfoEntry::number(int index) const {
  if (!bytes_ || index < 0 || index >= number_count_) return -1;
  const std::size_t i = static_cast<std::size_t>(index);
  const int value = wide_numbers_ ? int_at(bytes_.get() + numbers_ + 4 * i)
                                  : short_at(bytes_.get() + numbers_ + 2 * i);
  // -1 is absent, -2 cancelled.
  if (value == -1 || value == -2) return -1;
  return std::min(value, 32767);
}

const char* TerminfoEntry::string(int index) const {
  if (!bytes_ || index < 0 || index >= string_count_) return nullptr;
  const int offset = short_at(bytes_.get() + strings_ + 2 * static_cast<std::size_t>(index));
  // Negative: absent (-1) or cancelled (-2).
  if (offset < 0 || static_cast<std::size_t>(offset) >= table_size_) return nullptr;
  const char* start = bytes_.get() + table_ + static_cast<std::size_t>(offset);
  // A string that runs past the table's end is none.
  if (std::memchr(start, '\0', table_size_ - static_cast<std::size_t>(offset)) == nullptr) {
    return nullptr;
  }
  return start;
}

std::vector<std::string> terminfo_directories() {
  std::vector<std::string> dirs;
  add_parts(dirs, std::getenv("TERMINFO"));
  if (const char* home = std::getenv("HOME")) dirs.push_back(std::string(home) + "/.terminfo");
  add_parts(dirs, std::getenv("TERMINFO_DIRS"));
  dirs.insert(dirs.end(), std::begin(kSystemDirectories), std::end(kSystemDirectories));
  std::vector<std::string> once;
  once.reserve(dirs.size());
  for (std::string& dir : dirs) {
    if (std::find(once.begin(), once.end(), dir) == once.end()) once.push_back(std::move(dir));
  }
  return once;
}

bool read_terminfo_entry(const char* term, TerminfoEntry& entry) {
  const std::string_view name(term != nullptr ? term : "");
  if (name.empty() || name == "." || name == ".." || name.find_first_of("/:") != name.npos) {
    return false;
  }
  const std::string leaf = std::string(1, name.front()) + "/" + std::string(name);
  for (const std::string& dir : terminfo_directories()) {
    TerminfoEntry::Bytes bytes;
    std::size_t size = 0;
    if (read_file(dir + "/" + leaf, bytes, size) && entry.adopt(std::move(bytes), size)) {
      return true;
    }
  }
  return false;
}

}  // namespace console
