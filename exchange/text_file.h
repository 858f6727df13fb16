// The text stream `TXTFILE`: one file at a time, read or written through a
// buffer of 128 bytes.
//
// Written bytes collect in the buffer and go to the system one full block of
// 128 bytes per write; what is left goes out on close. Reading fills the
// buffer a block at a time and hands the bytes out one by one, as the
// document reader asks for them.
//
// Like the file variables of the original system, the stream keeps the
// first failure as a pending error: the operations after it do nothing
// until the caller takes the error with take_error and acts on it. Opening
// and closing answer their outcome directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "record/record.h"

namespace exchange {

class TextFile {
 public:
  static constexpr std::size_t BLOCK = 128;

  // Binds the stream to a file name, cut to 79 characters.
  void assign(std::string_view name);

  // Creates the bound file, which must not exist yet, and opens it for
  // writing (create_file).
  int rewrite();
  // Opens the bound file, which must exist and be a regular file, for
  // reading only. The stream ends where the file ended when it was opened,
  // however it grows afterwards; anything that is no regular file (a FIFO,
  // a device, a directory) could give bytes for ever, or none for ever, and
  // is refused with error 5.
  int reset();
  bool is_open() const { return fd_ >= 0; }

  // Writing: the bytes go into the buffer, and each full block to the file.
  void write(std::string_view bytes);

  // Reading: the next byte, or -1 at the file's physical end (and after a
  // failure, which is then pending); skip moves past the byte that peek
  // gave. A pending Ctrl-Break ends the run at each block that is read, so
  // that even a long file never holds the run beyond a signal.
  int peek();
  void skip();

  // Takes the pending error: 0 when there is none. The stream works again
  // afterwards.
  int take_error();

  // Writes what is left in the buffer and closes the file. The file is
  // closed afterwards whatever the outcome; the answer is the first
  // failure, a pending one included.
  int close();

 private:
  enum class Mode { Closed, Input, Output };

  int flush();
  // A file that was still open when a run ended at a failure is dropped
  // unwritten before the stream is opened again.
  void drop();

  record::ShortString<79> name_{};
  int fd_ = -1;
  Mode mode_ = Mode::Closed;
  std::uint8_t buffer_[BLOCK]{};
  std::size_t pos_ = 0;  // next byte to hand out, or next free byte
  std::size_t end_ = 0;  // bytes of the buffer that hold data read
  int error_ = 0;
  bool at_end_ = false;     // a read gave 0 bytes: the file ends here
  std::uint64_t left_ = 0;  // bytes of the file that reading may still take
};

// The one text stream of the program, used by the text dump and the text
// load.
extern TextFile TXTFILE;

}  // namespace exchange
