// The key sequences that the decoder knows by itself, built into one sorted
// table by the compiler.
#include "keys/builtin_sequences.h"

#include <algorithm>
#include <array>

namespace console {
namespace {

struct Builtin {
  std::string_view bytes;
  Key key;
};

// The sequences as they are; the modified forms of the cursor and editing
// keys follow from kCursorFinals and kTildeKeys below.
constexpr Builtin kBuiltins[] = {
    // Arrows, in normal and in application cursor mode.
    {"\x1b[A", scan(scancode::UP)},
    {"\x1b[B", scan(scancode::DOWN)},
    {"\x1b[C", scan(scancode::RIGHT)},
    {"\x1b[D", scan(scancode::LEFT)},
    {"\x1bOA", scan(scancode::UP)},
    {"\x1bOB", scan(scancode::DOWN)},
    {"\x1bOC", scan(scancode::RIGHT)},
    {"\x1bOD", scan(scancode::LEFT)},
    // Home and End: xterm's two forms, the vt220 and the rxvt keypad forms.
    {"\x1b[H", scan(scancode::HOME)},
    {"\x1b[F", scan(scancode::END)},
    {"\x1bOH", scan(scancode::HOME)},
    {"\x1bOF", scan(scancode::END)},
    {"\x1b[1~", scan(scancode::HOME)},
    {"\x1b[4~", scan(scancode::END)},
    {"\x1b[7~", scan(scancode::HOME)},
    {"\x1b[8~", scan(scancode::END)},
    // The editing keys.
    {"\x1b[2~", scan(scancode::INSERT)},
    {"\x1b[3~", scan(scancode::DELETE)},
    {"\x1b[5~", scan(scancode::PGUP)},
    {"\x1b[6~", scan(scancode::PGDN)},
    // Keypad 5 with Num Lock off.
    {"\x1b[E", scan(scancode::CENTER)},
    {"\x1bOE", scan(scancode::CENTER)},
    {"\x1b[G", scan(scancode::CENTER)},
    // F1 to F12: the vt100 forms of F1 to F4, the vt220 forms of all.
    {"\x1bOP", scan(scancode::F1)},
    {"\x1bOQ", scan(scancode::F1 + 1)},
    {"\x1bOR", scan(scancode::F1 + 2)},
    {"\x1bOS", scan(scancode::F1 + 3)},
    {"\x1b[11~", scan(scancode::F1)},
    {"\x1b[12~", scan(scancode::F1 + 1)},
    {"\x1b[13~", scan(scancode::F1 + 2)},
    {"\x1b[14~", scan(scancode::F1 + 3)},
    {"\x1b[15~", scan(scancode::F1 + 4)},
    {"\x1b[17~", scan(scancode::F6)},
    {"\x1b[18~", scan(scancode::F6 + 1)},
    {"\x1b[19~", scan(scancode::F6 + 2)},
    {"\x1b[20~", scan(scancode::F6 + 3)},
    {"\x1b[21~", scan(scancode::F10)},
    {"\x1b[23~", scan(scancode::F11)},
    {"\x1b[24~", scan(scancode::F12)},
    // The Linux console's F1 to F5.
    {"\x1b[[A", scan(scancode::F1)},
    {"\x1b[[B", scan(scancode::F1 + 1)},
    {"\x1b[[C", scan(scancode::F1 + 2)},
    {"\x1b[[D", scan(scancode::F1 + 3)},
    {"\x1b[[E", scan(scancode::F1 + 4)},
    // xterm's Shift-F1 to Shift-F10 (modifier 2) and Ctrl-F1 to Ctrl-F10
    // (modifier 5), which have scan codes of their own.
    {"\x1b[1;2P", scan(scancode::SHIFT_F1)},
    {"\x1b[1;2Q", scan(scancode::SHIFT_F1 + 1)},
    {"\x1b[1;2R", scan(scancode::SHIFT_F1 + 2)},
    {"\x1b[1;2S", scan(scancode::SHIFT_F1 + 3)},
    {"\x1b[15;2~", scan(scancode::SHIFT_F1 + 4)},
    {"\x1b[17;2~", scan(scancode::SHIFT_F1 + 5)},
    {"\x1b[18;2~", scan(scancode::SHIFT_F1 + 6)},
    {"\x1b[19;2~", scan(scancode::SHIFT_F1 + 7)},
    {"\x1b[20;2~", scan(scancode::SHIFT_F1 + 8)},
    {"\x1b[21;2~", scan(scancode::SHIFT_F1 + 9)},
    {"\x1b[1;5P", scan(scancode::CTRL_F1)},
    {"\x1b[1;5Q", scan(scancode::CTRL_F1 + 1)},
    {"\x1b[1;5R", scan(scancode::CTRL_F1 + 2)},
    {"\x1b[1;5S", scan(scancode::CTRL_F1 + 3)},
    {"\x1b[15;5~", scan(scancode::CTRL_F1 + 4)},
    {"\x1b[17;5~", scan(scancode::CTRL_F1 + 5)},
    {"\x1b[18;5~", scan(scancode::CTRL_F1 + 6)},
    {"\x1b[19;5~", scan(scancode::CTRL_F1 + 7)},
    {"\x1b[20;5~", scan(scancode::CTRL_F1 + 8)},
    {"\x1b[21;5~", scan(scancode::CTRL_F1 + 9)},
    // rxvt's modified arrows: Shift as lower-case CSI, Ctrl as lower-case SS3.
    {"\x1b[a", scan(scancode::UP)},
    {"\x1b[b", scan(scancode::DOWN)},
    {"\x1b[c", scan(scancode::RIGHT)},
    {"\x1b[d", scan(scancode::LEFT)},
    {"\x1bOa", scan(scancode::UP)},
    {"\x1bOb", scan(scancode::DOWN)},
    {"\x1bOc", scan(scancode::RIGHT)},
    {"\x1bOd", scan(scancode::LEFT)},
    // The keypad in application mode (which keypad mode may switch on) sends
    // its digits, operators and Enter as SS3 sequences; they are the keys
    // printed on it.
    {"\x1bOM", plain(13)},
    {"\x1bOX", plain('=')},
    {"\x1bOj", plain('*')},
    {"\x1bOk", plain('+')},
    {"\x1bOl", plain(',')},
    {"\x1bOm", plain('-')},
    {"\x1bOn", plain('.')},
    {"\x1bOo", plain('/')},
    {"\x1bOp", plain('0')},
    {"\x1bOq", plain('1')},
    {"\x1bOr", plain('2')},
    {"\x1bOs", plain('3')},
    {"\x1bOt", plain('4')},
    {"\x1bOu", plain('5')},
    {"\x1bOv", plain('6')},
    {"\x1bOw", plain('7')},
    {"\x1bOx", plain('8')},
    {"\x1bOy", plain('9')},
};

// The cursor keys that xterm sends with a modifier as ESC [1;<m><final>, and
// those that it sends as ESC [<n>;<m>~ (rxvt as ESC [<n>$ and the like). A
// modified cursor key is the key itself: the program has no use for the
// modifier. make_builtin_table adds these forms to the table.
struct Final {
  char final;
  std::uint8_t scan_code;
};
constexpr Final kCursorFinals[] = {
    {'A', scancode::UP},   {'B', scancode::DOWN}, {'C', scancode::RIGHT},  {'D', scancode::LEFT},
    {'H', scancode::HOME}, {'F', scancode::END},  {'E', scancode::CENTER},
};
constexpr Final kTildeKeys[] = {
    {'1', scancode::HOME}, {'2', scancode::INSERT}, {'3', scancode::DELETE}, {'4', scancode::END},
    {'5', scancode::PGUP}, {'6', scancode::PGDN},   {'7', scancode::HOME},   {'8', scancode::END},
};
// xterm's modifier parameters: 2 Shift, 3 Alt, 4 Shift-Alt, 5 Ctrl, 6
// Ctrl-Shift, 7 Ctrl-Alt, 8 Ctrl-Shift-Alt.
constexpr std::string_view kModifiers = "2345678";
// rxvt ends a modified key with $ (Shift), ^ (Ctrl) or @ (Ctrl-Shift)
// instead of ~.
constexpr std::string_view kRxvtModifiers = "$^@";

static_assert(kBuiltinSequenceCount ==
              std::size(kBuiltins) +
                  (std::size(kCursorFinals) + std::size(kTildeKeys)) * kModifiers.size() +
                  std::size(kTildeKeys) * kRxvtModifiers.size());

// The built-in table, sorted by its bytes, built once by the compiler.
constexpr std::array<BuiltinSequence, kBuiltinSequenceCount> make_builtin_table() {
  std::array<BuiltinSequence, kBuiltinSequenceCount> table{};
  std::size_t n = 0;
  auto add = [&](std::string_view bytes, Key key) {
    BuiltinSequence& s = table[n++];
    for (std::size_t i = 0; i < bytes.size(); ++i) s.bytes[i] = bytes[i];
    s.len = static_cast<std::uint8_t>(bytes.size());
    s.key = key;
  };
  for (const Builtin& b : kBuiltins) add(b.bytes, b.key);
  char bytes[6] = {'\x1b', '[', '1', ';', 'm', 'X'};
  for (char m : kModifiers) {
    for (const Final& f : kCursorFinals) {
      bytes[2] = '1';
      bytes[4] = m;
      bytes[5] = f.final;
      add({bytes, 6}, scan(f.scan_code));
    }
    for (const Final& f : kTildeKeys) {
      bytes[2] = f.final;
      bytes[4] = m;
      bytes[5] = '~';
      add({bytes, 6}, scan(f.scan_code));
    }
  }
  for (char suffix : kRxvtModifiers) {
    for (const Final& f : kTildeKeys) {
      bytes[2] = f.final;
      bytes[3] = suffix;
      add({bytes, 4}, scan(f.scan_code));
    }
  }
  std::sort(table.begin(), table.end(),
            [](const BuiltinSequence& x, const BuiltinSequence& y) { return x.view() < y.view(); });
  return table;
}

constexpr std::array<BuiltinSequence, kBuiltinSequenceCount> kBuiltinTable = make_builtin_table();

constexpr bool no_sequence_twice() {
  for (std::size_t i = 1; i < kBuiltinTable.size(); ++i) {
    if (kBuiltinTable[i - 1].view() == kBuiltinTable[i].view()) return false;
  }
  return true;
}
static_assert(no_sequence_twice(), "every built-in sequence has one key");

}  // namespace

std::span<const BuiltinSequence, kBuiltinSequenceCount> builtin_sequences() {
  return kBuiltinTable;
}

}  // namespace console
