/*
 * Does the tests' file work through POSIX calls, with std::filesystem for walking and removing
 * directories. Both readers share bytes_of and differ only in what they make of a failure.
 * ScratchDir keeps two levels: the tests work in path_, while top_ is what the destructor removes.
 */
#include "test_support/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> bytes_of(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string s;
  char block[4096];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) > 0) s.append(block, static_cast<std::size_t>(n));
  ::close(fd);
  // A read error discards what was already read, so a directory, which opens but cannot be read,
  // counts as missing.
  if (n < 0) return std::nullopt;
  return s;
}

}  // namespace

std::string read_file(const std::string& path) { return bytes_of(path).value_or("<missing>"); }

std::vector<std::uint8_t> read_image(const std::string& path) {
  const std::string bytes = bytes_of(path).value_or("");
  return {bytes.begin(), bytes.end()};
}

void write_file(const std::string& path, std::string_view bytes, mode_t mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0) << "cannot create " << path;
  EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())) << path;
  ::close(fd);
  // The mode is set after the writing, so that it may be read-only, and by chmod, which the umask
  // does not alter.
  EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, mode_t mode) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
             mode);
}

bool exists(const std::string& path) {
  struct stat st {};
  // lstat looks at the link itself, where stat would fail on one that leads nowhere.
  return ::lstat(path.c_str(), &st) == 0;
}

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/lisero-test-XXXXXX";
  // mkdtemp writes the chosen name into pattern and makes the directory for its owner alone, hence
  // the wider modes set below.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  top_ = pattern;
  path_ = top_ + "/a-directory-with-a-name-long-enough-that-the-whole-path-passes-79-characters";
  fs::create_directory(path_);
  ::chmod(top_.c_str(), 0755);
  ::chmod(path_.c_str(), 0777);
}

ScratchDir::~ScratchDir() {
  // A directory left without write or search permission stops a remove for
  // every user but root.
  std::error_code ec;
  ::chmod(path_.c_str(), 0777);
  for (auto it = fs::recursive_directory_iterator(top_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // An entry's mode is changed before the iterator's next step descends into it. Links are
    // passed over because chmod would follow them to directories outside the scratch directory.
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0755);
  }
  fs::remove_all(top_, ec);
}

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
