// The key sequences that terminals send whatever their description says:
// the vt and rxvt forms, xterm's (its cursor and editing keys with every
// modifier), the Linux console's and tmux's, each with the PC key it
// stands for. The key decoder (keys/key_decoder.h) starts from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "keys/key.h"

namespace console {

struct BuiltinSequence {
  char bytes[15] = {};
  std::uint8_t len = 0;
  Key key;

  constexpr std::string_view view() const { return {bytes, len}; }
};

// How many there are: the decoder keeps room for them.
inline constexpr std::size_t kBuiltinSequenceCount = 219;

// Sorted by their bytes, no sequence twice.
std::span<const BuiltinSequence, kBuiltinSequenceCount> builtin_sequences();

}  // namespace console
