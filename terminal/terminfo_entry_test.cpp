// The compiled entry: its tables read in both forms, damaged entries
// refused, and the directories searched in the terminal library's order,
// with an entry that cannot be read passed over for the next one.
#include "terminal/terminfo_entry.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "test_support/files.h"

namespace console {
namespace {

// A compiled entry made by hand: the names, the flags, the numbers (of 16
// or 32 bits), and the strings (nullopt as absent) in the table.
std::string entry_bytes(bool wide, const std::string& names, const std::vector<int>& flags,
                        const std::vector<int>& numbers,
                        const std::vector<std::optional<std::string>>& strings) {
  std::string out;
  const auto put16 = [&](int v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  std::string table;
  std::vector<int> offsets;
  for (const auto& s : strings) {
    if (!s) {
      offsets.push_back(-1);
      continue;
    }
    offsets.push_back(static_cast<int>(table.size()));
    table += *s;
    table.push_back('\0');
  }
  put16(wide ? 01036 : 0432);
  put16(static_cast<int>(names.size() + 1));
  put16(static_cast<int>(flags.size()));
  put16(static_cast<int>(numbers.size()));
  put16(static_cast<int>(strings.size()));
  put16(static_cast<int>(table.size()));
  out += names;
  out.push_back('\0');
  for (int f : flags) out.push_back(static_cast<char>(f));
  if (out.size() % 2 != 0) out.push_back('\0');
  for (int n : numbers) {
    put16(n);
    if (wide) put16(n < 0 ? -1 : n >> 16);
  }
  for (int o : offsets) put16(o);
  return out + table;
}

TEST(TerminfoEntry, ReadsTheTablesOfBothForms) {
  for (bool wide : {false, true}) {
    // An odd length of names and flags: the numbers start a byte later.
    const std::string bytes =
        entry_bytes(wide, "t|test", {0, 1, -2}, {80, -1, -2, wide ? 1 << 24 : 256},
                    {"\x1b[H", std::nullopt, "", "\x1b[%i%p1%d;%p2%dH"});
    TerminfoEntry e;
    ASSERT_TRUE(e.parse(bytes)) << wide;
    EXPECT_FALSE(e.flag(0));
    EXPECT_TRUE(e.flag(1));
    EXPECT_FALSE(e.flag(2));  // cancelled
    EXPECT_FALSE(e.flag(3));  // beyond the table
    EXPECT_EQ(e.number(0), 80);
    EXPECT_EQ(e.number(1), -1);
    EXPECT_EQ(e.number(2), -1);
    EXPECT_EQ(e.number(3), wide ? 32767 : 256);
    EXPECT_EQ(e.number(4), -1);
    EXPECT_STREQ(e.string(0), "\x1b[H");
    EXPECT_EQ(e.string(1), nullptr);
    EXPECT_STREQ(e.string(2), "");
    EXPECT_STREQ(e.string(3), "\x1b[%i%p1%d;%p2%dH");
    EXPECT_EQ(e.string(4), nullptr);
    EXPECT_EQ(e.string(-1), nullptr);
  }
}

TEST(TerminfoEntry, RefusesWhatIsNoEntry) {
  const std::string good = entry_bytes(false, "t", {1}, {8}, {"ab"});
  std::string bad_magic = good;
  bad_magic[0] = 0x1B;
  std::string negative_count = good;
  negative_count[9] = static_cast<char>(0x80);
  const std::string cases[] = {
      "",        good.substr(0, 11), good.substr(0, good.size() - 1),  // the string table cut short
      bad_magic, negative_count,
  };
  for (const std::string& bytes : cases) {
    TerminfoEntry e;
    EXPECT_FALSE(e.parse(bytes)) << bytes.size();
    EXPECT_FALSE(e.loaded());
    EXPECT_EQ(e.string(0), nullptr);
  }
  // A string that runs past the table's end, or starts beyond it, is none.
  std::string unterminated = good;
  unterminated.back() = 'c';
  TerminfoEntry e;
  ASSERT_TRUE(e.parse(unterminated));
  EXPECT_EQ(e.string(0), nullptr);
  std::string beyond = good;
  beyond[beyond.size() - 5] = 9;  // the string's offset
  ASSERT_TRUE(e.parse(beyond));
  EXPECT_EQ(e.string(0), nullptr);
}

// The environment of the search, put back at the end.
class TerminfoSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      if (saved_[i]) {
        setenv(kNames[i], saved_[i]->c_str(), 1);
      } else {
        unsetenv(kNames[i]);
      }
    }
  }
  // An entry whose bell is text, in dir.
  void put(const std::string& dir, const std::string& name, const std::string& text) {
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/" + name.substr(0, 1)).c_str(), 0755);
    test_support::write_file(dir + "/" + name.substr(0, 1) + "/" + name,
                             entry_bytes(false, name, {}, {}, {std::nullopt, text}));
  }
  static std::string bell_of(const char* name) {
    TerminfoEntry e;
    if (!read_terminfo_entry(name, e)) return "<none>";
    return e.string(1) ? e.string(1) : "<no bell>";
  }

  static constexpr const char* kNames[] = {"TERMINFO", "HOME", "TERMINFO_DIRS"};
  std::vector<std::optional<std::string>> saved_;
  test_support::ScratchDir scratch_;
};

TEST_F(TerminfoSearch, LooksWhereTheTerminalLibraryLooks) {
  const std::string a = scratch_.file("a");
  const std::string b = scratch_.file("b");
  const std::string home = scratch_.file("home");
  const std::string d = scratch_.file("d");
  setenv("TERMINFO", (a + ":" + b).c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  setenv("TERMINFO_DIRS", (d + "::/nowhere").c_str(), 1);
  const std::vector<std::string> expected = {a,
                                             b,
                                             home + "/.terminfo",
                                             d,
                                             "/etc/terminfo",
                                             "/nowhere",
                                             "/lib/terminfo",
                                             "/usr/share/terminfo"};
  EXPECT_EQ(terminfo_directories(), expected);

  put(d, "t-search", "d");
  EXPECT_EQ(bell_of("t-search"), "d");
  mkdir(home.c_str(), 0755);
  put(home + "/.terminfo", "t-search", "home");
  EXPECT_EQ(bell_of("t-search"), "home");
  put(b, "t-search", "b");
  EXPECT_EQ(bell_of("t-search"), "b");
  // A damaged entry, and a directory in an entry's place, are passed over.
  mkdir(a.c_str(), 0755);
  mkdir((a + "/t").c_str(), 0755);
  test_support::write_file(a + "/t/t-search", "not an entry");
  mkdir((a + "/t/t-other").c_str(), 0755);
  put(b, "t-other", "b");
  EXPECT_EQ(bell_of("t-search"), "b");
  EXPECT_EQ(bell_of("t-other"), "b");
  put(a, "t-search", "a");
  EXPECT_EQ(bell_of("t-search"), "a");

  for (const char* name : {"", ".", "..", "t/t-search", "t-search:x", "t-none"}) {
    EXPECT_EQ(bell_of(name), "<none>") << name;
  }
}

TEST_F(TerminfoSearch, EmptyValuesAddNoDirectory) {
  setenv("TERMINFO", "", 1);
  unsetenv("HOME");
  setenv("TERMINFO_DIRS", "", 1);
  const std::vector<std::string> expected = {"/etc/terminfo", "/lib/terminfo",
                                             "/usr/share/terminfo"};
  EXPECT_EQ(terminfo_directories(), expected);
}

}  // namespace
}  // namespace console
