// A stand-in for the Windows form of the whole-file replace, until it is
// written: what the build's stamp needs of it, on a program file that is
// not running. It reads the file whole, writes the new copy beside it and
// moves it over the old one.
#include <windows.h>

#include <cstdio>

#include "selfupdate/file_replace.h"

namespace selfupdate {

Outcome read_whole_file(const std::string& path, std::vector<std::uint8_t>& bytes,
                        FileAttributes&) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return {Request::Open, ENOENT};
  bytes.clear();
  std::uint8_t block[65536];
  std::size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0)
    bytes.insert(bytes.end(), block, block + n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) return {Request::Read, EIO};
  return {};
}

Replacement::Replacement(std::string target, CopyKind kind)
    : target_(std::move(target)), kind_(kind) {}

Replacement::~Replacement() { discard(); }

Outcome Replacement::create(const FileAttributes&) {
  copy_name_ = target_ + ".new";
  std::FILE* f = std::fopen(copy_name_.c_str(), "wb");
  if (f == nullptr) return {Request::CreateCopy, EACCES};
  std::fclose(f);
  return {};
}

Outcome Replacement::write(std::span<const std::uint8_t> bytes) {
  std::FILE* f = std::fopen(copy_name_.c_str(), "ab");
  if (f == nullptr) return {Request::WriteCopy, EACCES};
  const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !whole) return {Request::WriteCopy, ENOSPC};
  return {};
}

Outcome Replacement::commit() {
  if (MoveFileExA(copy_name_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING) == 0) {
    return {Request::Rename, EACCES};
  }
  committed_ = true;
  return {};
}

void Replacement::discard() {
  if (!committed_ && !copy_name_.empty()) std::remove(copy_name_.c_str());
  copy_name_.clear();
}

}  // namespace selfupdate
