#include "keys/input_queue.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace console {

void InputQueue::add_bytes(const std::uint8_t* bytes, std::size_t n, std::int64_t now_ms) {
  n = std::min(n, kChunkBytes);
  if (n == 0) return;
  if (!can_take_bytes()) drop_oldest_read();
  const std::size_t index = (chunk_head_ + chunk_count_) % kChunks;
  Chunk& chunk = chunks_[index];
  std::memcpy(bytes_[index], bytes, n);
  chunk.time = now_ms;
  chunk.pos = 0;
  chunk.len = n;
  ++chunk_count_;
  // A Ctrl-C drops whatever waits before it. The decoder may still hold the
  // start of a sequence; the Ctrl-C byte ends it, and the keys that come of
  // it go with the rest when the Ctrl-C key is pushed.
  const void* found = std::memchr(bytes, kCtrlC, n);
  if (found != nullptr) {
    std::size_t last = n - 1;
    while (bytes[last] != kCtrlC) --last;
    chunk_head_ = (chunk_head_ + chunk_count_ - 1) % kChunks;
    chunk_count_ = 1;
    chunks_[chunk_head_].pos = last;
    key_head_ = 0;
    key_count_ = 0;
  }
  decode();
}

void InputQueue::add_key(Key key) {
  decode();
  Key out[KeyDecoder::kMaxOut];
  push(out, decoder_.expire(std::numeric_limits<std::int64_t>::max(), out));
  push(&key, 1);
}

void InputQueue::decode() {
  Key out[KeyDecoder::kMaxOut];
  while (chunk_count_ > 0 && key_room()) {
    Chunk& chunk = chunks_[chunk_head_];
    while (chunk.pos < chunk.len && key_room()) {
      push(out, decoder_.feed(bytes_[chunk_head_][chunk.pos++], chunk.time, out));
    }
    if (chunk.pos < chunk.len) return;
    chunk_head_ = (chunk_head_ + 1) % kChunks;
    --chunk_count_;
  }
  // Typed keys are decoded as they come: each read then goes to the first
  // slot again, and only a paste that the keys cannot take at once touches
  // the others.
  if (chunk_count_ == 0) chunk_head_ = 0;
}

// Both stores are full. The oldest read's bytes still go through the
// decoder, so that what comes after them is decoded as it was sent; only
// their keys are dropped (a Ctrl-C among them still counts).
void InputQueue::drop_oldest_read() {
  Chunk& chunk = chunks_[chunk_head_];
  Key out[KeyDecoder::kMaxOut];
  while (chunk.pos < chunk.len) {
    const std::size_t n = decoder_.feed(bytes_[chunk_head_][chunk.pos++], chunk.time, out);
    for (std::size_t i = 0; i < n; ++i) {
      if (out[i] == plain(kCtrlC)) push(&out[i], 1);
    }
  }
  chunk_head_ = (chunk_head_ + 1) % kChunks;
  --chunk_count_;
  ++dropped_reads_;
}

void InputQueue::expire(std::int64_t now_ms) {
  decode();
  if (chunk_count_ > 0 || !key_room()) return;
  const auto due = decoder_.deadline();
  if (!due || now_ms < *due) return;
  Key out[KeyDecoder::kMaxOut];
  push(out, decoder_.expire(now_ms, out));
}

std::optional<std::int64_t> InputQueue::deadline() const {
  // Without room for its keys, what waits is completed once the program has
  // taken keys; a deadline now would only wake the wait again and again.
  if (chunk_count_ > 0 || !key_room()) return std::nullopt;
  return decoder_.deadline();
}

Key InputQueue::take_key() {
  if (key_count_ == 0) return plain(UNKNOWN);
  const Key k = keys_[key_head_].key;
  // An empty ring starts again at its first slot, as the bytes do: typed
  // keys keep to the ring's first page, and its others are touched only
  // when keys pile up.
  key_head_ = --key_count_ == 0 ? 0 : (key_head_ + 1) % kKeyCapacity;
  decode();
  return k;
}

void InputQueue::clear() {
  key_head_ = key_count_ = 0;
  chunk_head_ = chunk_count_ = 0;
}

void InputQueue::push(const Key* keys, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (keys[i] == plain(kCtrlC)) {
      key_head_ = 0;
      key_count_ = 0;
    }
    if (key_count_ == kKeyCapacity) continue;
    keys_[(key_head_ + key_count_) % kKeyCapacity].key = keys[i];
    ++key_count_;
  }
}

}  // namespace console
