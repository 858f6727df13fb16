// The program's directory and file on Windows: the parts of a path, the
// file held and known by its identity, and a directory that stays where it
// is while it is held.
#include "state/program_directory.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "state/windows/system_path.h"

namespace state {
namespace {

using windows::narrow;
using windows::wide;

TEST(WindowsProgramPath, PartsOfAPath) {
  struct Case {
    const char* path;
    const char* dir;
    const char* leaf;
  };
  // A root keeps its backslash, since "C:" alone would mean the current directory of that drive; a
  // bare name has no directory part and gives ".".
  const Case cases[] = {
      {"C:\\util\\guide.exe", "C:\\util", "guide.exe"},
      {"C:\\guide.exe", "C:\\", "guide.exe"},
      {"C:/util/guide.exe", "C:/util", "guide.exe"},
      {"\\\\server\\share\\guide.exe", "\\\\server\\share", "guide.exe"},
      {"guide.exe", ".", "guide.exe"},
      {"\\guide.exe", "\\", "guide.exe"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(directory_part(c.path), c.dir) << c.path;
    EXPECT_EQ(leaf_of(c.path), c.leaf) << c.path;
  }
}

TEST(WindowsProgramPath, SystemNames) {
  EXPECT_EQ(windows::system_path("C:/util/guide.exe"), L"\\\\?\\C:\\util\\guide.exe");
  EXPECT_EQ(windows::system_path("\\\\server\\share\\x"), L"\\\\?\\UNC\\server\\share\\x");
  EXPECT_EQ(windows::system_path("guide.TXT"), L"guide.TXT");
  EXPECT_EQ(windows::system_path("\\\\?\\C:\\x"), L"\\\\?\\C:\\x");
  // One two-byte and one three-byte UTF-8 character must survive the trip through UTF-16 and back
  // unchanged.
  EXPECT_EQ(narrow(wide("F\xC3\xBChrer \xE2\x95\x90")), "F\xC3\xBChrer \xE2\x95\x90");
  // Covers lower and mixed case, a path in front, a blank before the dot and a dot with nothing
  // after it.
  for (const wchar_t* device : {L"CON", L"nul.txt", L"C:\\x\\Com7.bak", L"lpt1 .TXT", L"AUX."})
    EXPECT_TRUE(windows::is_reserved_name(device)) << narrow(device);
  // Near misses: a longer word, the digit 0, two digits and no digit at all are ordinary names.
  for (const wchar_t* file : {L"CONSOLE", L"nul0", L"COM0", L"COM10", L"x\\LPT", L"guide.exe"})
    EXPECT_FALSE(windows::is_reserved_name(file)) << narrow(file);
}

TEST(WindowsProgramDirectory, HoldsTheFileAndItsDirectory) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  // GetTempPathW ends its result with a backslash, so the name is appended directly. The process
  // id keeps test processes that run at the same time out of each other's directory.
  const std::wstring dir =
      std::wstring(temp) + L"lisero-dir-" + std::to_wstring(GetCurrentProcessId());
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  const std::wstring program = dir + L"\\guide.exe";
  const HANDLE made =
      CreateFileW(program.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  WriteFile(made, "program", 7, &n, nullptr);
  // The file was opened with share mode 0, so no other open of it can succeed until this handle is
  // closed.
  CloseHandle(made);

  ProgramDirectory held = open_program_directory(narrow(program), "");
  ASSERT_GE(held.fd, 0);
  ASSERT_TRUE(held.identified);
  ASSERT_GE(held.started, 0);
  char bytes[16]{};
  ASSERT_TRUE(ReadFile(windows::handle_of(held.started), bytes, sizeof bytes, &n, nullptr));
  EXPECT_EQ(std::string(bytes, n), "program");

  // The file held may be renamed (the write-back does so), and its
  // identity goes with it.
  const std::wstring moved = dir + L"\\.guide.exe.ABCDEF.old";
  ASSERT_TRUE(MoveFileExW(program.c_str(), moved.c_str(), 0));
  // Reading attributes is enough to ask for the identity, and sharing everything lets this open
  // succeed beside handles still held on the file.
  const HANDLE again = CreateFileW(moved.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
  FileId id;
  ASSERT_TRUE(windows::file_identity(again, id));
  CloseHandle(again);
  EXPECT_EQ(id, held.id);
  // Skips the four characters of the "\\?\" prefix, which dir does not have.
  EXPECT_EQ(windows::directory_path(held.fd).substr(4), dir) << "the held directory's path";

  // Nobody moves the directory away while it is held.
  const std::wstring elsewhere = dir + L"-moved";
  // Were this rename to succeed, the cleanup below would look for the file and directory under a
  // path that is gone.
  EXPECT_FALSE(MoveFileExW(dir.c_str(), elsewhere.c_str(), 0));

  close_program_directory(held);
  EXPECT_LT(held.fd, 0);
  // The file goes first, because RemoveDirectoryW takes only an empty directory.
  EXPECT_TRUE(DeleteFileW(moved.c_str()));
  EXPECT_TRUE(RemoveDirectoryW(dir.c_str()));

  // The parent directory is missing too, not just the file, hence "path not found" and not "file
  // not found".
  const ProgramDirectory none = open_program_directory(narrow(dir) + "\\missing\\guide.exe", "");
  EXPECT_LT(none.fd, 0);
  EXPECT_EQ(none.error, ERROR_PATH_NOT_FOUND);
}

}  // namespace
}  // namespace state
