// The tests' files on Windows, through the C++ library's streams and file
// system: the modes of POSIX systems have no counterpart and are left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>

#include "test_support/files.h"

namespace test_support {

namespace fs = std::filesystem;

namespace {

// Names are UTF-8 throughout the program; the system's are UTF-16.
fs::path path_of(const std::string& name) {
  // The char8_t string makes the library decode UTF-8; from a plain std::string it would assume
  // the system's narrow encoding.
  return fs::path(std::u8string(name.begin(), name.end()));
}

std::string name_of(const fs::path& path) {
  const std::u8string u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

std::optional<std::string> bytes_of(const std::string& path) {
  std::ifstream in(path_of(path), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  // An empty file inserts nothing and sets only the failbit of s; str() still gives "", so it
  // stays distinct from nullopt.
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string read_file(const std::string& path) { return bytes_of(path).value_or("<missing>"); }

std::vector<std::uint8_t> read_image(const std::string& path) {
  // Unlike read_file, a file that cannot be opened looks the same here as an empty one.
  const std::string bytes = bytes_of(path).value_or("");
  return {bytes.begin(), bytes.end()};
}

void write_file(const std::string& path, std::string_view bytes, mode_t) {
  std::ofstream out(path_of(path), std::ios::binary | std::ios::trunc);
  // A failed ASSERT returns from this function only; the calling test goes on, already marked as
  // failed.
  ASSERT_TRUE(out) << "cannot create " << path;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << path;
}

void write_file(const std::string& path, const std::vector<std::uint8_t>& bytes, mode_t mode) {
  write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
             mode);
}

bool exists(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link whose target is gone still exists. ec is read
  // after the call, as && goes left to right.
  return fs::symlink_status(path_of(path), ec).type() != fs::file_type::not_found && !ec;
}

ScratchDir::ScratchDir() {
  std::random_device random;
  const fs::path base = fs::temp_directory_path();
  for (;;) {
    const fs::path top = base / ("lisero-test-" + std::to_string(random()));
    // create_directory returns false when the directory is already there, so a taken name leads to
    // another random number; other errors throw.
    if (fs::create_directory(top)) {
      top_ = name_of(top);
      break;
    }
  }
  path_ = top_ + "/a-directory-with-a-name-long-enough-that-the-whole-path-passes-79-characters";
  fs::create_directory(path_of(path_));
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // The overload with ec reports failure without throwing, which would end the program in a
  // destructor. Removing top_ takes path_ with it.
  fs::remove_all(path_of(top_), ec);
}

std::vector<std::string> ScratchDir::names() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_of(path_))) {
    names.push_back(name_of(entry.path().filename()));
  }
  // The directory iterator promises no order; sorting lets a test compare the list directly.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace test_support
