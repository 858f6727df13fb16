/*
 * Builds the bytes that take the pen from one look to another. change_of decides whether a reset
 * is needed and gathers the capability strings to send; sgr_change then merges their parameters
 * into one sequence or sends the strings one after the other. A single string that sgr_params
 * refuses makes the whole change go out separately.
 */
#include "frame/sgr.h"

#include <optional>
#include <string_view>

namespace console {
namespace {

// The parameters of an ECMA-48 "ESC [ params m", or nothing if the string
// is not one.
std::optional<std::string_view> sgr_params(std::string_view s) {
  if (s.size() < 3 || s.substr(0, 2) != "\x1b[" || s.back() != 'm') return std::nullopt;
  const std::string_view params = s.substr(2, s.size() - 3);
  // An empty parameter counts as 0, a reset, so merging it would undo the parameters before it.
  if (params.empty()) return std::nullopt;
  for (char c : params) {
    if ((c < '0' || c > '9') && c != ';') return std::nullopt;
  }
  return params;
}

struct Part {
  std::uint8_t flag;
  const std::string TerminalCaps::*cap;
};
constexpr Part kParts[] = {
    {Look::kBold, &TerminalCaps::enter_bold_mode},
    {Look::kUnderline, &TerminalCaps::enter_underline_mode},
    {Look::kBlink, &TerminalCaps::enter_blink_mode},
    {Look::kReverse, &TerminalCaps::enter_reverse_mode},
};

// The capability strings, in the order they are sent.
struct Change {
  bool reset = false;
  // Room for the four attributes of kParts and the two colours, the most that change_of adds.
  std::string parts[6];
  int count = 0;
};

Change change_of(const TerminalCaps& caps, const Look& from, const Look& to) {
  Change change;
  // A negative colour is the terminal's default; like a dropped attribute, it is reached here only
  // through a reset.
  change.reset =
      (from.flags & ~to.flags) != 0 || (from.fg >= 0 && to.fg < 0) || (from.bg >= 0 && to.bg < 0);
  // A reset clears everything, so all that `to` has is sent again. From {15, 4, bold} to {7, 4, 0}
  // the background 4 is repeated although it has not changed.
  const auto add = static_cast<std::uint8_t>(change.reset ? to.flags : to.flags & ~from.flags);
  for (const Part& part : kParts) {
    if ((add & part.flag) != 0 && !(caps.*part.cap).empty())
      change.parts[change.count++] = caps.*part.cap;
  }
  if (to.fg >= 0 && (change.reset || to.fg != from.fg) && caps.set_a_foreground) {
    change.parts[change.count++] = caps.set_a_foreground(to.fg);
  }
  if (to.bg >= 0 && (change.reset || to.bg != from.bg) && caps.set_a_background) {
    change.parts[change.count++] = caps.set_a_background(to.bg);
  }
  return change;
}

}  // namespace

std::string sgr_change(const TerminalCaps& caps, const Look& from, const Look& to) {
  if (from == to) return {};
  const Change change = change_of(caps, from, to);
  std::string out;
  if (change.reset && change.count == 0) return caps.exit_attribute_mode;
  // One string without a reset has nothing to merge with and goes out as it is.
  if (caps.ecma48_sgr && (change.count > 1 || change.reset)) {
    std::string params = change.reset ? "0" : "";
    bool combined = true;
    for (int i = 0; i < change.count && combined; ++i) {
      const auto p = sgr_params(change.parts[i]);
      if (!p) {
        combined = false;
        break;
      }
      if (!params.empty()) params += ';';
      params += *p;
    }
    if (combined) return "\x1b[" + params + "m";
  }
  if (change.reset) out = caps.exit_attribute_mode;
  for (int i = 0; i < change.count; ++i) out += change.parts[i];
  return out;
}

}  // namespace console
