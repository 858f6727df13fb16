// Fuzzes the document reader: any bytes read as a document must give lines
// of at most 79 characters, the very lines and the very stop that the
// reading rules give when followed one by one (a plain second reading,
// below), read back unchanged once written, and leave MAXENT within 23 to
// 276 after the load's last steps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/document_format.h"
#include "exchange/load_text.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// The reading rules followed one by one over the bytes, written apart from
// the reader so that the two must agree: the file ends at its end or its
// first 1Ah; a line is the bytes up to its CR or the end, of which the
// first 79 are taken; the CR and an LF right behind it end the line; a line
// starts only before the end; at most 277 lines are taken.
struct PlainReading {
  std::vector<std::string> lines;
  std::size_t stop = 0;  // where the next line would start
  bool more = false;     // a 278th line would start there
};

PlainReading plain_reading(const std::uint8_t* data, std::size_t size) {
  const void* mark = std::memchr(data, exchange::EOFMARK, size);
  const std::size_t end =
      mark ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - data) : size;
  PlainReading r;
  std::size_t at = 0;
  while (at < end && r.lines.size() < static_cast<std::size_t>(record::LINECOUNT)) {
    std::size_t cr = at;
    while (cr < end && data[cr] != exchange::CR) ++cr;
    r.lines.emplace_back(reinterpret_cast<const char*>(data + at),
                         std::min<std::size_t>(cr - at, static_cast<std::size_t>(record::LINECAP)));
    at = cr;
    if (at < end) {  // at the CR
      ++at;
      if (at < end && data[at] == exchange::LF) ++at;
    }
  }
  r.stop = at;
  r.more = at < end;
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace exchange;
  const std::span<const std::uint8_t> bytes(data, size);
  const DocumentRead doc = read_document(bytes);

  require(doc.count >= 0 && doc.count <= record::LINECOUNT);
  require(doc.stop <= size);
  // Nothing at or after a 1Ah is taken.
  require(std::memchr(data, EOFMARK, doc.stop) == nullptr);
  // The read stops at the end of the file, at a 1Ah, or after 277 lines
  // with more text behind them.
  const bool at_end = doc.stop == size || data[doc.stop] == EOFMARK;
  require(doc.more == !at_end);
  require(!doc.more || doc.count == record::LINECOUNT);
  const PlainReading plain = plain_reading(data, size);
  require(static_cast<std::size_t>(doc.count) == plain.lines.size());
  require(doc.stop == plain.stop && doc.more == plain.more);
  for (int i = 0; i < doc.count; ++i)
    require(doc.lines[i].view() == plain.lines[static_cast<std::size_t>(i)]);
  for (int i = 0; i < record::LINECOUNT; ++i) {
    const auto line = doc.lines[i].view();
    require(line.size() <= static_cast<std::size_t>(record::LINECAP));
    require(line.find('\r') == std::string_view::npos &&
            line.find('\x1A') == std::string_view::npos);
    require(i < doc.count || line.empty());
  }

  // What was read is written and read back line for line.
  const std::string again = format_document(doc.lines, static_cast<std::int16_t>(doc.count - 1));
  const DocumentRead back =
      read_document({reinterpret_cast<const std::uint8_t*>(again.data()), again.size()});
  require(back.count == doc.count && !back.more && back.stop == again.size());
  for (int i = 0; i < doc.count; ++i) require(back.lines[i].view() == doc.lines[i].view());

  // The load's last steps over the lines read.
  record::Line slots[record::LINECOUNT];
  std::memcpy(slots, doc.lines, sizeof slots);
  const LoadEnd end = finish_load(slots, static_cast<std::int16_t>(doc.count - 1));
  require(end.maxent >= record::PAGELEN && end.maxent <= record::MAXLINE);
  require(end.maxent == (doc.count - 1 < record::PAGELEN ? record::PAGELEN : doc.count - 1));
  require(end.kex >= end.maxent && end.kex <= record::MAXLINE);
  require(end.kex % record::PAGELEN == 0);
  for (int i = doc.count; i <= end.kex; ++i) require(slots[i].size() == 0);
  return 0;
}
