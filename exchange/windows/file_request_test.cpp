// The Windows file requests: their DOS numbers, creates that never take an
// existing name or a device, renames that never replace, and names in
// UTF-16 of any length.
#include "exchange/file_request.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "exchange/file_of.h"
#include "exchange/text_file.h"
#include "state/windows/system_path.h"

namespace exchange {
namespace {

using state::windows::narrow;
using state::windows::wide;

// A fresh directory of the test's own, made the current one, as the text
// dump and load work in the current directory; removed with what is in it.
class WindowsFiles : public ::testing::Test {
 protected:
  // Each test gets its own directory, and any failed ASSERT here keeps the test body from running,
  // so no test writes its files into the directory the program was started from.
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    // GetTempPathW ends its result with a backslash, so the name is appended directly. The process
    // id keeps parallel test programs apart and the tick count the tests of one program; on a
    // clash CreateDirectoryW fails instead of sharing the directory.
    dir_ = std::wstring(temp) + L"lisero-files-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
    GetCurrentDirectoryW(MAX_PATH, before_);
    ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
  }
  void TearDown() override {
    // Leave the directory first: Windows does not remove the current directory of a running
    // process.
    SetCurrentDirectoryW(before_);
    // The prefix lifts the MAX_PATH limit, which the deep tree of the last test exceeds. The
    // recursion builds each path on this one and so keeps it.
    remove_tree(L"\\\\?\\" + dir_);
  }
  // Works depth first, since RemoveDirectoryW takes only an empty directory. Failures are ignored:
  // what cannot be deleted stays behind without failing the test.
  static void remove_tree(const std::wstring& path) {
    WIN32_FIND_DATAW e{};
    const HANDLE h = FindFirstFileW((path + L"\\*").c_str(), &e);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = e.cFileName;
        // Following these two would recurse into the same directory without end, or climb out of
        // it and delete its neighbours.
        if (name == L"." || name == L"..") continue;
        const std::wstring full = path + L"\\" + name;
        // DeleteFileW refuses a file marked read-only, so the mark is cleared first.
        SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
        if ((e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          remove_tree(full);
        } else {
          DeleteFileW(full.c_str());
        }
      } while (FindNextFileW(h, &e));
      // An open search handle keeps the directory in use, so it is closed before the removal.
      FindClose(h);
    }
    RemoveDirectoryW(path.c_str());
  }
  // Reads through Windows directly, so that read_block is not checked against itself. Any failure
  // to open gives "(missing)", also a file still open for writing, as only reading is shared. At
  // most 65536 bytes come back.
  static std::string contents(const std::string& name) {
    const HANDLE h = CreateFileW(state::windows::system_path(name).c_str(), GENERIC_READ,
                                 FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "(missing)";
    std::string bytes(65536, '\0');
    DWORD n = 0;
    ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
    bytes.resize(n);
    return bytes;
  }
  // Goes through create_file, so the name must still be free. A failed ASSERT leaves only this
  // helper; the calling test goes on.
  static void put(const std::string& name, const std::string& bytes) {
    int fd = -1;
    ASSERT_EQ(create_file(name.c_str(), fd), 0) << name;
    ASSERT_EQ(write_block(fd, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}),
              0);
    ASSERT_EQ(close_file(fd), 0);
  }
  std::string dir() const { return narrow(dir_); }

  std::wstring dir_;
  wchar_t before_[MAX_PATH]{};
};

TEST(WindowsDosNumbers, FromGetLastError) {
  struct Case {
    int err;
    Access access;
    int number;
  };
  // Numbers 2 to 6 pass unchanged. The disk errors are shifted: ERROR_NOT_READY is 21, so 150 +
  // (21 - 19) = 152. ERROR_INVALID_PARAMETER is 87, above ERROR_NOT_SAME_DEVICE (17), and falls to
  // 162.
  const Case cases[] = {
      {ERROR_FILE_NOT_FOUND, Access::Other, 2},       {ERROR_PATH_NOT_FOUND, Access::Other, 3},
      {ERROR_TOO_MANY_OPEN_FILES, Access::Other, 4},  {ERROR_ACCESS_DENIED, Access::Other, 5},
      {ERROR_INVALID_HANDLE, Access::Other, 6},       {ERROR_FILE_EXISTS, Access::Write, 5},
      {ERROR_ALREADY_EXISTS, Access::Other, 5},       {ERROR_SHARING_VIOLATION, Access::Read, 5},
      {ERROR_DISK_FULL, Access::Write, 101},          {ERROR_HANDLE_DISK_FULL, Access::Write, 101},
      {ERROR_WRITE_PROTECT, Access::Write, 150},      {ERROR_NOT_READY, Access::Read, 152},
      {ERROR_WRITE_FAULT, Access::Write, 160},        {ERROR_READ_FAULT, Access::Read, 161},
      {ERROR_GEN_FAILURE, Access::Other, 162},        {ERROR_BAD_PATHNAME, Access::Other, 3},
      {ERROR_FILENAME_EXCED_RANGE, Access::Other, 3}, {ERROR_IO_DEVICE, Access::Read, 161},
      {ERROR_IO_DEVICE, Access::Write, 160},          {ERROR_INVALID_PARAMETER, Access::Other, 162},
      {ERROR_NOT_SUPPORTED, Access::Other, 162},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_error(c.err, c.access), c.number) << "error " << c.err;
}

TEST_F(WindowsFiles, CreatesOnlyNewFilesAndNeverADevice) {
  put("guide.TXT", "first");
  int fd = -1;
  EXPECT_EQ(create_file("guide.TXT", fd), 5) << "an existing file is never cut";
  EXPECT_EQ(contents("guide.TXT"), "first");
  // Letter case, an extension or a blank before the dot must not hide a device name.
  for (const char* device : {"NUL", "nul.TXT", "con.bak", "Com1.TXT", "LPT9", "aux .txt", "PRN"}) {
    SCOPED_TRACE(device);
    EXPECT_EQ(create_file(device, fd), 5);
    EXPECT_EQ(open_existing(device, OpenMode::ReadWrite, fd), 5);
    std::uint64_t size = 0;
    EXPECT_EQ(open_regular(device, fd, size), 5);
    EXPECT_EQ(delete_file(device), 5);
    EXPECT_FALSE(FILEOF(record::ShortString<255>::of(device)));
  }
  // Names that only look like devices are files.
  for (const char* name : {"COM10.TXT", "console.TXT", "NULL"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(create_file(name, fd), 0);
    EXPECT_EQ(close_file(fd), 0);
  }
  ASSERT_TRUE(CreateDirectoryW(L"folder.TXT", nullptr));
  // The directory already holds the name, so CREATE_NEW fails, and Windows' error for it becomes
  // 5.
  EXPECT_EQ(create_file("folder.TXT", fd), 5);
  std::uint64_t size = 0;
  EXPECT_EQ(open_regular("folder.TXT", fd, size), 5);
  EXPECT_FALSE(FILEOF(record::ShortString<255>::of("folder.TXT")));
  EXPECT_EQ(open_regular("missing.TXT", fd, size), 2);
  EXPECT_EQ(create_file("no-such-folder\\guide.TXT", fd), 3);
}

TEST_F(WindowsFiles, RenamesNeverReplaceAndDeletesTakeOnlyFiles) {
  put("guide.TXT", "text");
  put("guide.BAK", "backup");
  EXPECT_EQ(rename_file("guide.TXT", "guide.BAK"), 5);
  EXPECT_EQ(contents("guide.TXT"), "text");
  EXPECT_EQ(contents("guide.BAK"), "backup");
  EXPECT_EQ(delete_file("guide.BAK"), 0);
  EXPECT_EQ(rename_file("guide.TXT", "guide.BAK"), 0);
  EXPECT_EQ(contents("guide.BAK"), "text");
  EXPECT_EQ(contents("guide.TXT"), "(missing)");
  EXPECT_EQ(delete_file("guide.TXT"), 2);
  // Works only because guide.TXT is free again, and needs a temporary directory on a file system
  // with hard links, such as NTFS.
  EXPECT_EQ(rename_by_link("guide.BAK", "guide.TXT"), 0);
  EXPECT_EQ(contents("guide.TXT"), "text");
  EXPECT_EQ(contents("guide.BAK"), "(missing)");
}

// The text stream writes its bytes as they are, CR LF and all, with no text
// mode of the C library in between, and reads them back the same.
TEST_F(WindowsFiles, TheTextStreamKeepsEveryByte) {
  std::string bytes;
  // 300 bytes run through all 256 values and then 0 to 43 again, so 1Ah and FFh both occur in
  // mid-file.
  for (int i = 0; i < 300; ++i) bytes += static_cast<char>(i % 256);
  bytes += "\r\n\n\x1A\r";
  TextFile file;
  file.assign("guide.TXT");
  ASSERT_EQ(file.rewrite(), 0);
  file.write(bytes);
  ASSERT_EQ(file.close(), 0);
  EXPECT_EQ(contents("guide.TXT"), bytes);
  ASSERT_EQ(file.reset(), 0);
  std::string back;
  // peek() must give byte FFh as 255: as a negative number it would end the loop early.
  for (int c; (c = file.peek()) >= 0; file.skip()) back += static_cast<char>(c);
  EXPECT_EQ(file.take_error(), 0);
  EXPECT_EQ(file.close(), 0);
  EXPECT_EQ(back, bytes);
}

// Names in UTF-8 reach the system as their characters, and a whole path
// of any length works.
TEST_F(WindowsFiles, NamesOfAnyCharacterAndLength) {
  put("F\xC3\xBChrer \xE2\x95\x90.TXT", "umlaut");
  WIN32_FIND_DATAW found{};
  // Asks the system for the stored name in UTF-16, since a wrong conversion used for both writing
  // and reading would go unnoticed. C3 BC is U+00FC, E2 95 90 is U+2550.
  const HANDLE h = FindFirstFileW(L"F*.TXT", &found);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FindClose(h);
  EXPECT_EQ(std::wstring(found.cFileName), L"F\u00FChrer \u2550.TXT");

  std::string deep = dir();
  for (int i = 0; i < 4; ++i) {
    // Each level adds 91 characters, 364 in all, past MAX_PATH (260), while each single name stays
    // below the limit of 255. CreateDirectoryW makes only the last level of a path, hence one call
    // per level.
    deep += "\\" + std::string(90, static_cast<char>('a' + i));
    ASSERT_TRUE(CreateDirectoryW(state::windows::system_path(deep).c_str(), nullptr));
  }
  ASSERT_GT(deep.size(), 300u);
  const std::string name = deep + "\\guide.TXT";
  put(name, "deep");
  EXPECT_EQ(contents(name), "deep");
}

}  // namespace
}  // namespace exchange
