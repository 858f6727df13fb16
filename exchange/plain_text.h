// The document as plain text, the form that pipes, editors and scripts
// handle: one line per document line, the title first, each line ended by
// LF, in the characters of the user's locale.
//
// Writing shows each code page 437 byte as its glyph, in UTF-8 or as the
// ASCII stand-in, which the caller chooses (for a terminal whose locale
// has no UTF-8).
//
// Reading takes text as editors write it, and is strict, because a script
// that loads a document wants to hear of every character that would not
// come out as written:
//   - UTF-8, code page 437 or Windows-1252, decided from the whole text
//     (text_encoding.h) unless the caller names one of those or Latin-1; a
//     leading UTF-8 byte-order mark is skipped;
//   - lines end in LF, CR LF or CR; a last line needs no line end, and a
//     line end at the very end makes no empty line after it;
//   - a tab moves to the next multiple of 8 columns, filled with blanks;
//   - where asked for, the common typographic characters that code page
//     437 lacks (curly quotes, dashes, the ellipsis, the euro sign) and the
//     no-break space become their look-alikes (cp437::look_alike), and are
//     counted;
//   - in UTF-8, Latin-1 and Windows-1252, every other character must have
//     a code page 437 form that
//     the viewer draws as a glyph: the C0 and C1 controls and DEL are not
//     text, and the five glyphs whose bytes the viewer and the document
//     text file act on as controls (07h, 08h, 0Ah, 0Dh, 1Ah: a bell, a
//     backspace, two line ends and the end of the text) are refused with
//     them; a byte that is no part of a UTF-8 character, or that
//     Windows-1252 leaves undefined, is refused;
//   - in code page 437, a byte is its glyph, as the text load from the
//     viewer takes it, the glyphs of 01h-1Fh and 7Fh included; only NUL,
//     07h, 08h and 1Ah are refused;
//   - at most 79 columns a line and 277 lines.
// Every problem is reported with its line and column; a text with any
// problem gives no document. A character that would not show on its own in
// a message, or would turn the rest of the line around on a terminal, is
// named by its code point alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "exchange/text_encoding.h"
#include "record/record.h"

namespace exchange {

enum class Glyphs { Unicode, Ascii };

// The title line and lines 1 to maxent, each followed by LF (nothing when
// maxent is below 0).
std::string plain_text(std::span<const record::Line> lines, std::int16_t maxent, Glyphs glyphs);

// A problem in a text, at line `line` (from 1) and display column `column`
// (from 1, counted after tab expansion; 0 when it is the whole line's).
struct TextProblem {
  int line = 0;
  int column = 0;
  std::string what;  // UTF-8
};

struct PlainTextRead {
  // The lines as code page 437, the title first; empty when there are
  // problems.
  std::vector<record::Line> lines;
  // The first problems in the order of the text, at most kMaxProblems.
  std::vector<TextProblem> problems;
  // All problems found, also those beyond the first kMaxProblems.
  std::size_t problem_count = 0;
  Encoding encoding = Encoding::Utf8;  // how the text was read
  std::size_t replaced = 0;            // characters replaced by their look-alikes

  static constexpr std::size_t kMaxProblems = 10;
  bool ok() const { return problem_count == 0; }
};

// Reads bytes in the encoding found from the whole text, or in `forced`;
// with look_alikes, the characters that have one are replaced by it. Read
// as UTF-8 with strays (text_encoding.h), every stray byte is a problem,
// and the first one says that the rest of the text is UTF-8.
PlainTextRead read_plain_text(std::span<const std::uint8_t> bytes,
                              std::optional<Encoding> forced = std::nullopt,
                              bool look_alikes = false);

}  // namespace exchange
