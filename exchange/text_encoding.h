// Which encoding a text file is in, decided from the whole of it: UTF-8,
// UTF-8 with a few bytes of another encoding among its characters, code
// page 437, or Windows-1252 (which holds every printable character of
// Latin-1, ISO 8859-1, at the same byte).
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
// The rule, in this order:
//
// 1. A text that is all UTF-8 is UTF-8.
// 2. It is UTF-8 with strays when it holds at least one valid multi-byte
//    UTF-8 sequence and either every such sequence decodes to a character
//    that code page 437 has, or the sequences hold at least three in four
//    of its bytes 80h-FFh. The second half catches UTF-8 text that also
//    holds characters code page 437 lacks (typographic quotes beside a
//    stray é): code page 437 text makes valid sequences only now and then
//    (in the built-in manual, box drawing and all, about one in thirty of
//    its bytes 80h-FFh is in one; two in three in the tightest grid,
//    "╔╦╗"), while in UTF-8 text nearly every such byte is. Such a file
//    cannot be stored as written in either reading, and refusing it at the
//    stray byte tells the writer what is wrong.
// 3. It is code page 437 when it holds a byte that no Windows-1252 text
//    holds: a control character other than tab, line feed and carriage
//    return (01h-08h, 0Bh, 0Ch, 0Eh-1Fh, 7Fh; in code page 437 the glyphs
//    ☺ to ▼ and ⌂), or one of the five bytes Windows-1252 leaves undefined
//    (81h, 8Dh, 8Fh, 90h, 9Dh; ü, ì, Å, É and ¥).
// 4. Otherwise each byte 80h-FFh is weighed by the bytes beside it, B the
//    byte before and A the one after (none at the ends of the text), and
//    the text is Windows-1252 when the votes for it outnumber those for
//    code page 437; on a tie it is code page 437. A word start is a place
//    where B is a blank, a digit, ASCII punctuation or none. For
//    Windows-1252:
//    - C0h-FEh but D7h and F7h, after an ASCII letter or at a word start
//      before a lower-case ASCII letter: a Latin-1 letter inside, at the end
//      or at the start of a word ("Café", "crème", "être"); in code page
//      437 these are box drawing, Greek and mathematics, seldom beside a
//      letter;
//    - E0h-EFh between blanks (the words "à", "è", "é"), where code page
//      437 has Greek letters;
//    - 8Bh, 91h, 93h, 95h, 96h, 97h (‹ ‘ “ • – —) at a word start, and 80h
//      (€) there when A is no ASCII letter: punctuation that opens a word or
//      stands alone, where code page 437's lower-case accented letters and
//      Ç at these bytes seldom stand;
//    - 92h between ASCII letters with a lower-case A: the apostrophe of
//      "it’s", which code page 437 has as the capital Æ;
//    - A0h, the no-break space, before : ; ! ? » or a digit or after «,
//      where code page 437 has á;
//    - ABh («) before an ASCII letter or digit or after an ASCII letter,
//      and BBh (») beside one, where code page 437 has ½ and ╗.
//    For code page 437:
//    - 80h-9Ah and A0h-A5h, code page 437's accented letters, after an
//      ASCII letter and before an ASCII letter or another byte 80h-FFh:
//      inside a word ("naïve", "Käse"); except 83h, 8Ah, 8Ch, 8Eh, 92h,
//      96h, 97h and 9Ah (ƒ Š Œ Ž ’ – — š), which Windows-1252 text also
//      has inside words;
//    - B0h-DFh beside another byte B0h-DFh: box drawing, shading and
//      blocks in a run, where Windows-1252 has symbols and capitals that
//      seldom stand together.
//
// Every dump that F6 writes therefore reads back as code page 437: its box
// drawing stands in runs, its accented letters inside words, and the
// glyphs of 01h-1Fh decide it at once. Over 207 manual pages of thirteen
// European languages, saved in both code pages, every page but one (whose
// only such bytes are three middle dots) is told right both ways; of their
// single lines with a byte 80h-FFh, 97% in Windows-1252 and over 99% in
// code page 437 are. The rule fails on a
// code page 437 text whose only bytes 80h-FFh are ß or Greek letters after
// ASCII letters, and on a Windows-1252 text whose only such bytes are
// closing quotes or capitals at the start of words; --encoding reads
// either as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace exchange {

enum class Encoding { Utf8, Cp437, Latin1, Cp1252 };

// The encoding's name in messages: "UTF-8", "code page 437", "Latin-1",
// "Windows-1252".
std::string_view encoding_name(Encoding encoding);

struct EncodingFound {
  Encoding encoding = Encoding::Utf8;
  // UTF-8 with bytes of another encoding: the offset of the first byte
  // that is no part of a UTF-8 character.
  bool strays = false;
  std::size_t first_stray = 0;
};

// Utf8, Cp437 or Cp1252 by the rule above; never Latin1.
EncodingFound find_encoding(std::span<const std::uint8_t> bytes);

// Rules 3 and 4 alone, for a text that is not UTF-8: Cp437 or Cp1252.
Encoding single_byte_encoding(std::span<const std::uint8_t> bytes);

}  // namespace exchange
