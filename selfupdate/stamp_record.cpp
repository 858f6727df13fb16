// lisero-stamp PROGRAM: stores the record's own file offset, minus 1, in
// the record of a freshly built program file, so that the program's first
// write-back finds its record at the first probe.
//
// The record is found with the program's own search, from the start it
// takes when no offset is stored. The tool refuses a file in which that
// record is not unique: a write-back rewrites the first copy of the tag that
// it meets, so the record and KEYID directly behind it must be the only two
// copies of the tag in the whole file. The file is replaced by a stamped
// copy, never changed in place, so a failed stamp leaves the linked file as
// it was.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "record/record.h"
#include "selfupdate/file_replace.h"
#include "selfupdate/program_file.h"
#include "selfupdate/record_search.h"

namespace {

using selfupdate::Outcome;

int fail(const std::string& program, const std::string& why) {
  std::fprintf(stderr, "lisero-stamp: %s: %s\n", program.c_str(), why.c_str());
  return 1;
}

std::string failed_request(const Outcome& o) {
  static constexpr const char* names[] = {
      "",     "open",   "read",  "create the stamped copy", "write the stamped copy",
      "sync", "rename", "close", "find the file to replace"};
  return std::string("cannot ") + names[static_cast<int>(o.failed)] + ": " +
         selfupdate::describe_error(o.err);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lisero-stamp PROGRAM\n");
    return 2;
  }
  const std::string program = argv[1];
  std::vector<std::uint8_t> image;
  selfupdate::FileAttributes attrs;
  if (const Outcome o = selfupdate::read_whole_file(program, image, attrs); !o.ok()) {
    return fail(program, failed_request(o));
  }

  const selfupdate::SearchKey key = selfupdate::stored_key();
  const selfupdate::SearchResult found = selfupdate::FINDRECORD(image, 0, key);
  if (!found.found) return fail(program, "no record found from offset 7441 on");
  const auto at = static_cast<std::size_t>(found.offset);

  // Every copy of the tag in the file, from its first byte.
  std::vector<std::size_t> copies;
  for (std::size_t i = 0; i + sizeof(record::Tag) <= image.size(); ++i) {
    if (selfupdate::same_tag(std::span<const std::uint8_t>(image).subspan(i).first<31>(),
                             key.keyid)) {
      copies.push_back(i);
    }
  }
  if (copies.size() != 2 || copies[0] != at || copies[1] != at + record::RECLEN) {
    std::string where;
    for (auto c : copies) {
      where += ' ';
      where += std::to_string(c);
    }
    return fail(program, "the record at " + std::to_string(at) +
                             " is not unique: the tag is at offsets" + where +
                             ", but must be only at the record and at KEYID directly behind it");
  }

  record::Int32LE stamp{};
  stamp = static_cast<std::int32_t>(found.offset - 1);
  std::memcpy(image.data() + at + offsetof(record::TABREC, OFFCNFG), stamp.b, sizeof stamp.b);

  selfupdate::Replacement copy(program);
  Outcome o = copy.create(attrs);
  if (o.ok()) o = copy.write(image);
  if (o.ok()) o = copy.commit();
  if (!o.ok()) return fail(program, failed_request(o));
  return 0;
}
