// The document text file: code page 437 bytes, one line per document line,
// the title line first, every line ended by CR LF; no header, no trailer, no
// end mark. No byte is translated in either direction.
//
// Reading is lenient, so that files made by other editors load:
//   - the file ends at its physical end or at its first 1Ah, whichever comes
//     first, and nothing after a 1Ah is ever looked at;
//   - a CR ends a line, and an LF right after it belongs to the line end; an
//     LF anywhere else is an ordinary character (a file with LF-only line
//     ends is one line);
//   - a last line without a line end is still a line, and a file that ends
//     right after a CR LF holds no empty line after it;
//   - only the first 79 characters of a line are taken; the rest, up to and
//     including its line end, is skipped (a 1Ah in it still ends the file);
//   - every other byte, tab and NUL included, is a character of the line;
//   - at most 277 lines are taken.
//
// The rules are written once, over any byte source with peek (the next
// byte, or -1 at the end) and skip. The text load runs them over the text
// stream; read_document runs the very same code over bytes in memory, for
// the tests and the fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "record/record.h"

namespace exchange {

constexpr int CR = 0x0D;
constexpr int LF = 0x0A;
constexpr int EOFMARK = 0x1A;  // Ctrl-Z: the file ends here
constexpr std::string_view LINE_END = "\r\n";

// True when no line starts here: the next byte is 1Ah or there is none.
template <class Source>
bool at_document_end(Source& in) {
  const int b = in.peek();
  return b < 0 || b == EOFMARK;
}

// Reads one line into slot: its first 79 characters; the rest of the line
// and its line end are skipped. A 1Ah ends the line without being taken,
// so that the next end test sees it.
template <class Source>
void read_document_line(Source& in, record::Line& slot) {
  std::uint8_t chars[record::LINECAP];
  std::size_t n = 0;
  for (;;) {
    const int b = in.peek();
    if (b < 0 || b == EOFMARK) break;
    in.skip();
    if (b == CR) {
      if (in.peek() == LF) in.skip();
      break;
    }
    if (n < sizeof chars) chars[n++] = static_cast<std::uint8_t>(b);
  }
  slot.assign({reinterpret_cast<const char*>(chars), n});
}

// The points of the read at which the text load tests the outcome of its
// file requests.
enum class ReadStep { EndTest, Line };

// Reads lines into slots 0, 1, ... until the file ends or all 277 slots are
// filled. kex is the index of the last slot filled (-1 for none); after
// each end test and each line, after(step) runs.
template <class Source, class After>
void read_document_lines(Source& in, std::span<record::Line, record::LINECOUNT> slots,
                         std::int16_t& kex, After&& after) {
  kex = -1;
  for (;;) {
    const bool end = at_document_end(in);
    after(ReadStep::EndTest);
    if (end || kex >= record::MAXLINE) return;
    ++kex;
    read_document_line(in, slots[static_cast<std::size_t>(kex)]);
    after(ReadStep::Line);
  }
}

// A document read from bytes in memory.
struct DocumentRead {
  record::Line lines[record::LINECOUNT]{};
  std::int16_t count = 0;  // lines taken, 0 to 277
  bool more = false;       // text follows the 277th line
  std::size_t stop = 0;    // offset of the first byte not read
};

DocumentRead read_document(std::span<const std::uint8_t> bytes);

// Writes one line as the file holds it: its characters, then CR LF. Sink
// has write(std::string_view).
template <class Sink>
void write_document_line(Sink& out, const record::Line& line) {
  out.write(line.view());
  out.write(LINE_END);
}

// The file's bytes for lines 0 to maxent (none when maxent is below 0).
std::string format_document(std::span<const record::Line> lines, std::int16_t maxent);

}  // namespace exchange
