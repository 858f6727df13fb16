// A terminal's compiled terminfo entry, found and read by the program
// itself: one open and one read of the file, and the standard capabilities
// looked up by their index in its tables, where the terminal library's own
// load would check the directories one by one, copy every table twice and
// ask the terminal for its modes and size, none of which the program uses.
//
// The directories are searched as ncurses searches them: each part of
// TERMINFO (parts separated by ':'), $HOME/.terminfo, each part of
// TERMINFO_DIRS, then the system's directories; an empty part stands for
// the system's first directory. In each, the entry of "xterm" is the file
// x/xterm. An entry that cannot be read or is not a compiled entry is
// passed over for the next directory's, as the library does. Both forms of
// the tables are read: numbers of 16 bits and of 32 bits; the extended
// capabilities after them are never needed and not read.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace console {

class TerminfoEntry {
 public:
  // The most that the library reads of an entry, and so the most of one
  // that counts.
  static constexpr std::size_t kMaxSize = 32768;

  // An entry's bytes, from malloc.
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  using Bytes = std::unique_ptr<char, Free>;

  // Takes the compiled entry in bytes (a copy of them, or the buffer
  // itself); false when they are not one.
  bool parse(std::string_view bytes);
  bool adopt(Bytes bytes, std::size_t size);
  bool loaded() const { return bytes_ != nullptr; }

  // The standard capability at index, as the library's tables give it: a
  // flag as true only when set, a number as -1 when absent or cancelled
  // (values beyond 32767 as 32767), a string as nullptr when absent or
  // cancelled.
  bool flag(int index) const;
  int number(int index) const;
  const char* string(int index) const;

 private:
  Bytes bytes_;
  std::size_t flags_ = 0;  // where each table starts in bytes_
  std::size_t numbers_ = 0;
  std::size_t strings_ = 0;
  std::size_t table_ = 0;
  int flag_count_ = 0;
  int number_count_ = 0;
  int string_count_ = 0;
  std::size_t table_size_ = 0;
  bool wide_numbers_ = false;
};

// The directories that the entries are looked for in, in order, from the
// environment as it is now; each named once.
std::vector<std::string> terminfo_directories();

// Reads the entry of term from the first directory that holds a good one.
// False when none does, or term cannot name an entry (empty, ".", "..", or
// with a '/' or ':' in it).
bool read_terminfo_entry(const char* term, TerminfoEntry& entry);

}  // namespace console
