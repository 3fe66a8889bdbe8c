/*
 * Turns option text into checked values for the commands. Each parser accepts the whole string or
 * fails, and stores its result only on success, so a caller's default survives bad input. The
 * three time parsers share ParseTime, which holds the number rules and the upper limit. Channels
 * travel as a 64-bit mask, which ChannelsBeyond turns back into letters through ChannelName.
 */
#include "tools/drx/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace drx {
namespace {

constexpr int kLetters = 26;

bool ParseTime(const char* text, bool zeroAllowed, double* seconds) {
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(text, &end);
  // NaN has to be refused here, because every comparison on the next line is false for it.
  if (end == text || *end || errno == ERANGE || !std::isfinite(value)) return false;
  if (value < 0 || (value == 0 && !zeroAllowed) || value > kMaxSeconds) return false;
  *seconds = value;
  return true;
}

}  // namespace

bool ParseSeconds(const char* text, double* seconds) { return ParseTime(text, false, seconds); }

bool ParseSecondsOrZero(const char* text, double* seconds) { return ParseTime(text, true, seconds); }

bool ParseClockTime(const char* text, double* seconds) {
  double total = 0;
  const char* part = text;
  // Each part before a colon is added and the total multiplied by 60: "1:02:03" goes 60, then
  // 3720, then 3723.
  for (int parts = 0;; ++parts) {
    const char* colon = std::strchr(part, ':');
    if (colon == nullptr) {
      double last = 0;
      // Only a part after a colon must stay below 60, so "75.5" alone is accepted and "1:75" is
      // not.
      if (!ParseTime(part, true, &last) || (parts > 0 && last >= 60)) return false;
      total += last;
      break;
    }
    if (parts == 2 || colon == part) return false;
    char* end = nullptr;
    const long whole = std::strtol(part, &end, 10);
    // Overflow needs no errno check: strtol then returns its largest value, which fails the limit
    // below.
    if (end != colon || whole < 0 || (parts > 0 && whole >= 60)) return false;
    total = (total + static_cast<double>(whole)) * 60;
    part = colon + 1;
  }
  if (total > kMaxSeconds) return false;
  *seconds = total;
  return true;
}

bool ParseCount(const char* text, int64_t least, int64_t most, int64_t* count) {
  char* end = nullptr;
  errno = 0;
  const long long value = std::strtoll(text, &end, 10);
  if (end == text || *end || errno == ERANGE || value < least || value > most) return false;
  *count = value;
  return true;
}

bool ParseChannels(const char* text, uint64_t* mask, std::string* error) {
  uint64_t bits = 0;
  for (const char* c = text; *c; ++c) {
    if (*c == ',' || *c == ' ') continue;
    const char upper = (*c >= 'a' && *c <= 'z') ? static_cast<char>(*c - 'a' + 'A') : *c;
    if (upper < 'A' || upper > 'Z') {
      *error = std::string("\"") + *c + "\" is no channel letter (channels are A to Z)";
      return false;
    }
    // Repeated letters set the same bit: "AaC" gives 1 | 4 = 5.
    bits |= uint64_t{1} << (upper - 'A');
  }
  if (bits == 0) {
    *error = "no channel letter given (channels are A to Z)";
    return false;
  }
  *mask = bits;
  return true;
}

std::string ChannelsBeyond(uint64_t mask, int32_t channelCount) {
  std::string names;
  // A negative count is taken as 0, which keeps the shift valid. Channels A, B and D against a
  // count of 2 give "D".
  for (int i = channelCount < 0 ? 0 : channelCount; i < kLetters; ++i)
    if (mask >> i & 1) names += (names.empty() ? "" : ",") + ChannelName(i);
  return names;
}

std::string ChannelName(int32_t index) {
  if (index >= 0 && index < kLetters) return std::string(1, static_cast<char>('A' + index));
  return "[" + std::to_string(index) + "]";
}

}  // namespace drx
