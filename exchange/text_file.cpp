// The buffered text stream over the program's file requests.
#include "exchange/text_file.h"

#include <cstring>

#include "console/console.h"
#include "exchange/file_request.h"

namespace exchange {

TextFile TXTFILE;

void TextFile::assign(std::string_view name) { name_ = name; }

void TextFile::drop() {
  // Neither unwritten bytes nor the outcome of this close are reported; name_ is kept for the open
  // that follows.
  if (fd_ >= 0) close_file(fd_);
  fd_ = -1;
  mode_ = Mode::Closed;
  pos_ = end_ = 0;
  error_ = 0;
  at_end_ = false;
  left_ = 0;
}

int TextFile::rewrite() {
  drop();
  const SystemName name(name_);
  const int err = create_file(name.text, fd_);
  if (err == 0) mode_ = Mode::Output;
  return err;
}

int TextFile::reset() {
  drop();
  const SystemName name(name_);
  std::uint64_t size = 0;
  const int err = open_regular(name.text, fd_, size);
  if (err != 0) return err;
  mode_ = Mode::Input;
  left_ = size;
  return 0;
}

int TextFile::flush() {
  const int err = write_block(fd_, {buffer_, pos_});
  // Emptied even after a failure, so a failed block is not sent again once the error is taken.
  pos_ = 0;
  return err;
}

void TextFile::write(std::string_view bytes) {
  if (mode_ != Mode::Output || error_ != 0) return;
  while (!bytes.empty()) {
    // A full buffer is flushed at once, so there is room here and n is at least 1. From an empty
    // buffer, 300 bytes go as 128, 128 and 44.
    const std::size_t n = bytes.size() < BLOCK - pos_ ? bytes.size() : BLOCK - pos_;
    std::memcpy(buffer_ + pos_, bytes.data(), n);
    pos_ += n;
    bytes.remove_prefix(n);
    if (pos_ == BLOCK) {
      error_ = flush();
      if (error_ != 0) return;
    }
  }
}

int TextFile::peek() {
  if (mode_ != Mode::Input || error_ != 0) return -1;
  if (pos_ == end_) {
    // Once the file has said it ends, asking again would only cost a call.
    if (at_end_) return -1;
    console::CHECKBREAK();
    std::size_t got = 0;
    // A file of 300 bytes is asked for as 128, 128 and 44; then want is 0 and the end is reached
    // without a read.
    const std::size_t want = left_ < BLOCK ? static_cast<std::size_t>(left_) : BLOCK;
    error_ = want == 0 ? 0 : read_block(fd_, {buffer_, want}, got);
    pos_ = 0;
    end_ = got;
    left_ -= got;
    if (got == 0) {
      // A failed read is not the end: once the error is taken, peek tries again.
      at_end_ = error_ == 0;
      return -1;
    }
  }
  // The bytes are unsigned, so FFh comes out as 255 and not as -1.
  return buffer_[pos_];
}

void TextFile::skip() {
  if (pos_ < end_) ++pos_;
}

int TextFile::take_error() {
  const int err = error_;
  error_ = 0;
  return err;
}

int TextFile::close() {
  int err = error_;
  // After a pending error the rest of the buffer is discarded, not written.
  if (mode_ == Mode::Output && err == 0 && pos_ > 0) err = flush();
  if (fd_ >= 0) {
    const int closed = close_file(fd_);
    if (err == 0) err = closed;
  }
  fd_ = -1;
  mode_ = Mode::Closed;
  pos_ = end_ = 0;
  error_ = 0;
  at_end_ = false;
  return err;
}

}  // namespace exchange
