/*
 * Turns each byte into one key as soon as it is fed, so no key is left for expire and no deadline
 * is set.
 */
#include "console/key_decoder.h"

namespace console {

KeyDecoder::KeyDecoder(int esc_delay_ms) : esc_delay_ms_(esc_delay_ms) {}

void KeyDecoder::add_sequence(std::string_view, std::uint8_t) {}

std::size_t KeyDecoder::feed(std::uint8_t byte, std::int64_t, Key* out) {
  out[0] = plain(byte);
  return 1;
}

std::size_t KeyDecoder::expire(std::int64_t, Key*) { return 0; }

std::optional<std::int64_t> KeyDecoder::deadline() const { return std::nullopt; }

}  // namespace console
