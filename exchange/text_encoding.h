// Which encoding a text file is in, decided from the whole of it: UTF-8,
// UTF-8 with a few bytes of another encoding among its characters, or code
// page 437.
//
// Code page 437 text often holds valid UTF-8 sequences by accident: its box
// drawing and block bytes (C0h-DFh) are UTF-8 lead bytes, and its accented
// letters, shades and box drawing (80h-BFh) are continuation bytes, so
// "═╗" (CDh BBh) reads as U+037B. What such an accident decodes to is
// scattered over Greek, Latin Extended, Cyrillic and the rest of Unicode.
// What a person writes in UTF-8 for a document is a character that code
// page 437 has, or the document could not be stored at all. A stray byte
// of Latin-1 or Windows-1252 (a lone E9h for é, 96h for an en dash) among
// UTF-8 characters is the likelier accident today, and reading such a file
// as code page 437 would garble every character of it without a word.
//
// The rule: a text that is all UTF-8 is UTF-8. Otherwise it is UTF-8 with
// strays when it holds at least one valid multi-byte UTF-8 sequence and
// either every such sequence decodes to a character that code page 437 has,
// or the sequences hold at least three in four of its bytes 80h-FFh; else
// it is code page 437. The second half of the "either" catches UTF-8 text that
// also holds characters code page 437 lacks (typographic quotes beside a
// stray é): code page 437 text makes valid sequences only now and then (in
// the built-in manual, box drawing and all, about one in thirty of its
// bytes 80h-FFh is in one; two in three in the tightest grid, "╔╦╗"), while
// in UTF-8 text nearly every such byte is. Such a file
// cannot be stored as written in either reading, and refusing it at the
// stray byte tells the writer what is wrong, where a code page 437 reading
// would store a garbled document.
//
// A file with no valid multi-byte sequence at all (ASCII and bytes 80h-FFh
// standing alone) is code page 437: a Latin-1 file cannot be told from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace exchange {

enum class Encoding { Utf8, Cp437 };

struct EncodingFound {
  Encoding encoding = Encoding::Utf8;
  // UTF-8 with bytes of another encoding: the offset of the first byte
  // that is no part of a UTF-8 character.
  bool strays = false;
  std::size_t first_stray = 0;
};

EncodingFound find_encoding(std::span<const std::uint8_t> bytes);

}  // namespace exchange
