// Small synthetic program images with a record where a test wants it, the
// image a write-back must leave, and the run's program file pointed at one
// on disk.
//
// The images hold the tag only where a test puts it: their filler bytes
// never contain the two bytes of TAGLEN one after the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "record/record.h"

namespace test_support {

using Image = std::vector<std::uint8_t>;

// size filler bytes.
Image filler_image(std::size_t size);

// A record as a program file might hold it: the tag, every line slot full
// of characters beyond its length (so that a test can tell which bytes the
// write-back keeps), attribute tables of its own, the given OFFCNFG and a
// MAXENTREC of 184.
record::TABREC file_record(std::int32_t offcnfg);

// Puts rec at `at`, and KEYID directly behind it when keyid_behind.
void put_record(Image& image, std::size_t at, const record::TABREC& rec, bool keyid_behind = true);
// Puts the 31 bytes of KEYID, or only its first n bytes, at `at`.
void put_tag(Image& image, std::size_t at, std::size_t n = 31);

// The image that a write-back of the in-memory document into the record at
// `at` must leave, built byte by byte from the record's layout: each slot's
// length and characters, OFFCNFG = at - 1, MAXENTREC = MAXENT, every other
// byte as before.
Image expected_after_write_back(const Image& before, std::size_t at);

// Makes the file at path the program file of the run, as start-up does for
// the running program: its directory opened, its identity that of the file
// there now. The directory that the test opened before is closed; the
// fixture closes the last one.
void use_program_file(const std::string& path);

}  // namespace test_support
