// The document text file format over bytes in memory.
#include "exchange/document_format.h"

namespace exchange {
namespace {

// The peek and skip source over bytes in memory. It holds a view, so the bytes must outlive it.
class ByteSource {
 public:
  explicit ByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  int peek() const { return pos_ < bytes_.size() ? bytes_[pos_] : -1; }
  void skip() {
    if (pos_ < bytes_.size()) ++pos_;
  }
  std::size_t pos() const { return pos_; }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

struct StringSink {
  std::string& out;
  void write(std::string_view bytes) { out.append(bytes); }
};

}  // namespace

DocumentRead read_document(std::span<const std::uint8_t> bytes) {
  DocumentRead doc;
  ByteSource in(bytes);
  std::int16_t kex = -1;
  read_document_lines(in, doc.lines, kex, [](ReadStep) {});
  // kex is the last index filled, so an empty document's -1 becomes a count of 0.
  doc.count = static_cast<std::int16_t>(kex + 1);
  // True only when the slots ran out first; otherwise reading stopped at a 1Ah or the physical
  // end.
  doc.more = !at_document_end(in);
  doc.stop = in.pos();
  return doc;
}

std::string format_document(std::span<const record::Line> lines, std::int16_t maxent) {
  std::string out;
  StringSink sink{out};
  // The sign is tested before the cast, which would turn -2 into a huge count.
  const std::size_t count = maxent < 0 ? 0 : static_cast<std::size_t>(maxent) + 1;
  for (std::size_t i = 0; i < count && i < lines.size(); ++i) write_document_line(sink, lines[i]);
  return out;
}

}  // namespace exchange
