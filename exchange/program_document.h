// The document of another lisero program file, taken exactly as its record
// holds it, so that a document moves from one copy of the program to
// another (of any architecture) with every byte it has: bytes that no text
// file can carry (07h, 08h, ...), its title and its line count. Only the
// document is taken: the slots after its last line, and the bytes after
// each line's length, are not part of it.
//
// A program file is recognised by its record, never by the machine it was
// built for: the first copy of the tag in the file is the record's head,
// and the second copy lies directly behind the record, as in every program
// file the build makes. A file that starts as a program file does (ELF, or
// a Windows PE file) but holds no tag is a program file without a document
// record, and so is refused rather than read as text. A record that is cut short, lacks the second
// tag behind it, or holds a line longer than 79 characters or a last line
// index outside 23 to 276 is damaged, and its document is not taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "record/record.h"

namespace exchange {

// The most bytes of a program file that are read to find its record: far
// more than any build of the program, which is linked static at some
// 1.5 MB.
constexpr std::size_t MAXPROGRAM = std::size_t{64} << 20;

// Whether the first bytes of a file are those of a program file: an ELF
// file, of any architecture, or a Windows program (PE).
bool starts_as_program(std::span<const std::uint8_t> head);

struct ProgramDocument {
  enum class Status {
    NotAProgram,  // no tag, and no program file: a text
    Taken,        // lines and maxent hold the record's document
    Damaged,      // a program file whose document cannot be taken: why
  };
  Status status = Status::NotAProgram;
  // The title and lines 1 to maxent as stored; the slots after them empty.
  record::Line lines[record::LINECOUNT]{};
  std::int16_t maxent = 0;
  std::size_t offset = 0;  // the record's offset, where there is one
  std::string why;
};

ProgramDocument read_program_document(std::span<const std::uint8_t> bytes);

}  // namespace exchange
