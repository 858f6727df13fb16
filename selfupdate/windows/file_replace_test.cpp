// The Windows replace: a whole new copy or the old file, never anything
// between, over a file and over a running program, by ReplaceFileW and by
// the renames where that fails; and what a start does with what a killed
// write-back left.
#include "selfupdate/file_replace.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "selfupdate/windows/copy_names.h"
#include "state/windows/system_path.h"
#include "test_support/program_image.h"

namespace selfupdate {
namespace {

using state::windows::narrow;
using state::windows::wide;

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// A small program file: the record with KEYID behind it, and text of its
// own in front, so that two of them can be told apart.
std::string program(const std::string& text) {
  test_support::Image image = test_support::filler_image(40000);
  std::copy(text.begin(), text.end(), image.begin());
  test_support::put_record(image, 8000, test_support::file_record(7999));
  return {image.begin(), image.end()};
}

// A directory of the test's own, held open as start-up holds the program's.
class WindowsReplace : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    dir_ = narrow(temp) + "lisero-replace-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(wide(dir_).c_str(), nullptr));
    held_ = state::open_directory(dir_, 0);
    ASSERT_GE(held_, 0);
  }
  void TearDown() override {
    CloseHandle(state::windows::handle_of(held_));
    for (const auto& name : listing()) {
      const std::wstring full = wide(dir_ + "\\" + name);
      SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
      if (!DeleteFileW(full.c_str())) RemoveDirectoryW(full.c_str());
    }
    RemoveDirectoryW(wide(dir_).c_str());
  }
  std::string path(const std::string& name) const { return dir_ + "\\" + name; }
  std::set<std::string> listing() const {
    std::set<std::string> names;
    WIN32_FIND_DATAW e{};
    const HANDLE h = FindFirstFileW(wide(dir_ + "\\*").c_str(), &e);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string name = narrow(e.cFileName);
      if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileW(h, &e));
    FindClose(h);
    return names;
  }
  std::string contents(const std::string& name) const {
    std::vector<std::uint8_t> bytes;
    FileAttributes attrs;
    if (!read_whole_file(path(name), bytes, attrs).ok()) return "(missing)";
    return {bytes.begin(), bytes.end()};
  }
  void put(const std::string& name, const std::string& bytes) const {
    const HANDLE h =
        CreateFileW(wide(path(name)).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
    DWORD n = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
  }
  Outcome replace(const std::string& name, const std::string& with, CopyKind kind) const {
    std::vector<std::uint8_t> old;
    FileAttributes attrs;
    if (const Outcome o = read_whole_file(path(name), old, attrs); !o.ok()) return o;
    Replacement copy(held_, name, kind);
    Outcome o = copy.create(attrs);
    if (o.ok()) o = copy.write(bytes_of(with));
    if (o.ok()) o = copy.commit();
    return o;
  }

  std::string dir_;
  int held_ = -1;
};

// Both ways of putting the copy in place: ReplaceFileW, and the renames
// that stand in where it fails (CopyKind::Named).
const CopyKind BOTH_WAYS[] = {CopyKind::UnnamedWherePossible, CopyKind::Named};

TEST_F(WindowsReplace, PutsAWholeCopyInPlaceAndLeavesNothingBeside) {
  for (const CopyKind kind : BOTH_WAYS) {
    SCOPED_TRACE(kind == CopyKind::Named ? "by renames" : "by ReplaceFileW");
    put("guide.exe", "the old program");
    ASSERT_TRUE(replace("guide.exe", "the new program, longer", kind).ok());
    EXPECT_EQ(contents("guide.exe"), "the new program, longer");
    EXPECT_EQ(listing(), std::set<std::string>{"guide.exe"});
  }
}

TEST_F(WindowsReplace, ACopyNotPutInPlaceIsGone) {
  put("guide.exe", "the old program");
  std::vector<std::uint8_t> old;
  FileAttributes attrs;
  ASSERT_TRUE(read_whole_file(path("guide.exe"), old, attrs).ok());
  {
    Replacement copy(held_, "guide.exe");
    ASSERT_TRUE(copy.create(attrs).ok());
    ASSERT_TRUE(copy.write(bytes_of("half of a new")).ok());
    EXPECT_EQ(listing().size(), 2u) << "the copy lies beside the file while it is written";
  }
  EXPECT_EQ(listing(), std::set<std::string>{"guide.exe"});
  EXPECT_EQ(contents("guide.exe"), "the old program");
}

TEST_F(WindowsReplace, CopiesAnOpenFileAroundAPatch) {
  put("guide.exe", "0123456789abcdef");
  const HANDLE src =
      CreateFileW(wide(path("guide.exe")).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(src, INVALID_HANDLE_VALUE);
  std::vector<std::uint8_t> old;
  FileAttributes attrs;
  ASSERT_TRUE(read_whole_descriptor(state::windows::handle_number(src), old, attrs).ok());
  {
    Replacement copy(held_, "guide.exe");
    ASSERT_TRUE(copy.create(attrs).ok());
    ASSERT_TRUE(copy.write_patched(state::windows::handle_number(src), 4, bytes_of("WXYZ")).ok());
    CloseHandle(src);
    ASSERT_TRUE(copy.commit().ok());
  }
  EXPECT_EQ(contents("guide.exe"), "0123WXYZ89abcdef");
  EXPECT_EQ(listing(), std::set<std::string>{"guide.exe"});
}

// The download mark goes with the program, where the file system keeps
// streams (NTFS; wine keeps none).
TEST_F(WindowsReplace, KeepsTheDownloadMark) {
  put("guide.exe", "the old program");
  DWORD flags = 0;
  ASSERT_TRUE(GetVolumeInformationW(wide(dir_.substr(0, 3)).c_str(), nullptr, 0, nullptr, nullptr,
                                    &flags, nullptr, 0));
  if ((flags & FILE_NAMED_STREAMS) == 0) GTEST_SKIP() << "this file system keeps no streams";
  const std::string mark = "[ZoneTransfer]\r\nZoneId=3\r\n";
  const HANDLE h = CreateFileW(wide(path("guide.exe") + ":Zone.Identifier").c_str(), GENERIC_WRITE,
                               0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(h, mark.data(), static_cast<DWORD>(mark.size()), &n, nullptr);
  CloseHandle(h);
  for (const CopyKind kind : BOTH_WAYS) {
    ASSERT_TRUE(replace("guide.exe", "the new program", kind).ok());
    EXPECT_EQ(contents("guide.exe:Zone.Identifier"), mark);
  }
}

// A program that runs from the file: started as a copy of these tests,
// which waits until its input ends (DISABLED_HoldsTheProgramFile below).
struct Running {
  PROCESS_INFORMATION process{};
  HANDLE input = nullptr;
  HANDLE quiet = nullptr;
  explicit Running(const std::string& program) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    CreatePipe(&read_end, &input, &inherit, 0);
    SetHandleInformation(input, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = read_end;
    // Its own report would only stand among the tests' lines.
    quiet = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                        OPEN_EXISTING, 0, nullptr);
    start.hStdOutput = quiet;
    start.hStdError = quiet;
    std::wstring line = L"\"" + wide(program) +
                        L"\" --gtest_also_run_disabled_tests "
                        L"--gtest_filter=WindowsReplaceChild.DISABLED_HoldsTheProgramFile";
    CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start,
                   &process);
    CloseHandle(read_end);
  }
  void end() {
    if (input != nullptr) CloseHandle(input);
    input = nullptr;
    WaitForSingleObject(process.hProcess, 30000);
  }
  ~Running() {
    end();
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    CloseHandle(quiet);
  }
};

// Disabled: it runs only in the child, asked for by name.
TEST(WindowsReplaceChild, DISABLED_HoldsTheProgramFile) {
  char c;
  DWORD n = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &n, nullptr) && n > 0) {
  }
}

TEST_F(WindowsReplace, ReplacesARunningProgram) {
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  for (const CopyKind kind : BOTH_WAYS) {
    SCOPED_TRACE(kind == CopyKind::Named ? "by renames" : "by ReplaceFileW");
    ASSERT_TRUE(CopyFileW(self, wide(path("guide.exe")).c_str(), FALSE));
    Running program(path("guide.exe"));
    ASSERT_NE(program.process.hProcess, nullptr);
    ASSERT_TRUE(replace("guide.exe", "the new program", kind).ok());
    EXPECT_EQ(contents("guide.exe"), "the new program");
    program.end();
    // What is left of the old program goes at the next start.
    recover_program_files(held_, 0);
    EXPECT_EQ(listing(), std::set<std::string>{"guide.exe"});
  }
}

// What a start finds after killed write-backs, and what it leaves.
TEST_F(WindowsReplace, AStartPutsBackAMissingProgramAndRemovesOldLeftovers) {
  using windows::Leftover;
  using windows::leftover_name;
  const std::string copy = leftover_name("guide.exe", Leftover::Copy);
  const std::string old = leftover_name("guide.exe", Leftover::Old);
  const std::string manual_old = leftover_name("manual.exe", Leftover::Old);
  const std::string tool = leftover_name("tool.exe", Leftover::Copy);
  // Killed between the renames: the copy goes under the name.
  put(copy, program("new"));
  put(old, program("old"));
  // Only the old program is left of another.
  put(manual_old, program("old manual"));
  // Names that are no leftovers, and a leftover's name on a file that is
  // no program.
  const std::string others[] = {".guide.exe.ABC.new", "guide.exe.ABCDEF.new", ".x.ABCDEF.bak",
                                leftover_name("report.pdf", Leftover::Old)};
  for (const auto& name : others) put(name, "someone's");
  ASSERT_TRUE(CreateDirectoryW(wide(path(tool)).c_str(), nullptr));

  // A copy killed before it was marked for deletion: empty, never put back.
  const std::string empty = leftover_name("empty.exe", Leftover::Copy);
  put(empty, "");
  // A whole copy beside a program in place, young: perhaps a run at work.
  put("notes.exe", "notes");
  const std::string young = leftover_name("notes.exe", Leftover::Copy);
  put(young, program("a run's copy"));

  recover_program_files(held_, 3600);
  EXPECT_EQ(contents("guide.exe"), program("new"));
  EXPECT_EQ(contents("manual.exe"), program("old manual"));
  EXPECT_EQ(contents(young), program("a run's copy"));
  for (const auto& name : others) EXPECT_EQ(contents(name), "someone's") << name;
  std::set<std::string> expected = {"guide.exe", "manual.exe", "notes.exe", young, empty, tool};
  expected.insert(std::begin(others), std::end(others));
  EXPECT_EQ(listing(), expected) << "the old programs are gone, whatever their age";

  recover_program_files(held_, 0);
  expected.erase(young);
  expected.erase(empty);
  EXPECT_EQ(listing(), expected);
}

TEST(WindowsLeftoverNames, AreTheirOwnAndKnownAgain) {
  using windows::Leftover;
  const std::string a = windows::leftover_name("guide.exe", Leftover::Copy);
  const std::string b = windows::leftover_name("guide.exe", Leftover::Copy);
  EXPECT_NE(a, b);
  std::string leaf;
  Leftover kind{};
  ASSERT_TRUE(windows::parse_leftover_name(a, leaf, kind));
  EXPECT_EQ(leaf, "guide.exe");
  EXPECT_EQ(kind, Leftover::Copy);
  ASSERT_TRUE(
      windows::parse_leftover_name(windows::leftover_name("a.b.c", Leftover::Old), leaf, kind));
  EXPECT_EQ(leaf, "a.b.c");
  EXPECT_EQ(kind, Leftover::Old);
  for (const char* no : {"", ".", "..ABCDEF.new", ".guide.exe.ABCDE.new", ".guide.exe.ABCDEF.bak",
                         "guide.exe.ABCDEF.new", ".guide.exe.ABC-EF.old"}) {
    EXPECT_FALSE(windows::parse_leftover_name(no, leaf, kind)) << no;
  }
}

}  // namespace
}  // namespace selfupdate
