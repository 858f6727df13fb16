// Fuzzes the document reader: any bytes read as a document must give lines
// of at most 79 characters, stop where the reading rules say, read back
// unchanged once written, and leave MAXENT within 23 to 276 after the
// load's last steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "exchange/document_format.h"
#include "exchange/load_text.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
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
  for (int i = 0; i < record::LINECOUNT; ++i) {
    const auto line = doc.lines[i].view();
    require(line.size() <= static_cast<std::size_t>(record::LINECAP));
    require(line.find('\r') == std::string_view::npos && line.find('\x1A') == std::string_view::npos);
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
