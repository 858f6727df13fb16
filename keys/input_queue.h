// The keyboard's queue: the bytes read from the terminal that wait to be
// decoded, the key decoder, and the decoded keys that wait for the program.
//
// Pure: bytes go in with the time they were read, keys come out; the
// terminal input (terminal/posix/terminal_input.cpp) does the reading, whenever the
// program waits, sounds a tone or draws, so that whoever writes to the
// terminal is never held up and a Ctrl-C is always seen. Both stores are
// fixed in size: a paste of some thousand keys is taken whole and in order.
// What does not fit is dropped: when both stores are full, the oldest bytes
// that wait are decoded and their keys dropped, so that the next read finds
// room, and the decoder, which sees every byte, never takes the rest of a
// sequence for keys.
//
// Ctrl-C goes ahead of everything: the user wants out now. The keys and
// bytes that wait before a Ctrl-C are dropped as soon as it is read, so it
// is the next key the program takes, however many keys were typed before
// it; the bytes store lets the terminal be read on while the keys wait, so
// a Ctrl-C is seen behind thousands of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "keys/key.h"
#include "keys/key_decoder.h"

namespace console {

class InputQueue {
 public:
  static constexpr std::size_t kKeyCapacity = 4096;
  static constexpr std::size_t kChunkBytes = 4096;
  static constexpr std::size_t kChunks = 64;
  static constexpr std::uint8_t kCtrlC = 3;

  explicit InputQueue(int esc_delay_ms = KeyDecoder::kDefaultEscDelayMs) : decoder_(esc_delay_ms) {}

  void add_sequence(std::string_view bytes, std::uint8_t scan_code) {
    decoder_.add_sequence(bytes, scan_code);
  }

  // Room for one more read of at most kChunkBytes without a drop.
  bool can_take_bytes() const { return chunk_count_ < kChunks; }
  // Takes the bytes of one read (at most kChunkBytes), read at now_ms, and
  // decodes what fits. Without room, the keys of the oldest read that waits
  // are dropped first.
  void add_bytes(const std::uint8_t* bytes, std::size_t n, std::int64_t now_ms);
  // Takes a key that the keyboard gave whole (the Windows console's keys):
  // it follows whatever was read before it, which is completed as it is.
  void add_key(Key key);
  // The number of reads whose keys were dropped for want of room.
  std::size_t dropped_reads() const { return dropped_reads_; }

  // Completes what waits longer than the Esc delay, once every byte read is
  // decoded.
  void expire(std::int64_t now_ms);
  // When expire must be called, if a sequence waits and its keys would
  // find room.
  std::optional<std::int64_t> deadline() const;

  bool key_waiting() const { return key_count_ > 0; }
  // The next key is Ctrl-C.
  bool ctrl_c_next() const { return key_count_ > 0 && keys_[key_head_].key == plain(kCtrlC); }
  std::size_t keys() const { return key_count_; }
  // The next key; UNKNOWN when none waits.
  Key take_key();
  // Drops every waiting key and byte.
  void clear();

 private:
  // The read in slot i: bytes_[i] from pos up to len, read at time.
  struct Chunk {
    std::int64_t time = 0;
    std::size_t pos = 0;
    std::size_t len = 0;
  };

  void decode();
  void drop_oldest_read();
  void push(const Key* keys, std::size_t n);
  bool key_room() const { return kKeyCapacity - key_count_ >= KeyDecoder::kMaxOut; }

  // A slot of the ring of keys, left uninitialised like the bytes below: a
  // slot is written before it is read, and the ring's pages are touched
  // only once keys come.
  union KeySlot {
    KeySlot() {}
    Key key;
  };

  // The decoder and the bookkeeping first, the two stores after them: what
  // a start touches lies together, in as few pages as it takes.
  KeyDecoder decoder_;
  std::size_t key_head_ = 0;
  std::size_t key_count_ = 0;
  Chunk chunks_[kChunks];
  std::size_t chunk_head_ = 0;
  std::size_t chunk_count_ = 0;
  std::size_t dropped_reads_ = 0;
  KeySlot keys_[kKeyCapacity];
  // The bytes of the chunks, apart from their bookkeeping and left
  // uninitialised: a slot's pages are touched only once a read fills them,
  // and typed keys use the first slot alone (decode), so the store costs no
  // memory until a paste comes.
  std::uint8_t bytes_[kChunks][kChunkBytes];
};

}  // namespace console
