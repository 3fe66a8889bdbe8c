// Option values shared by the commands that play a song: times in seconds and channel
// lists.  Channels are named by their letters, as the source names its blocks: "#A" is
// channel A, the first; "A,C" or "ac" lists two.
#pragma once

#include <cstdint>
#include <string>

namespace drx {

// The most a command renders or plays by a time limit: six hours (a WAV file holds a
// little more than that at 44100 Hz).
inline constexpr double kMaxSeconds = 6 * 3600;

// A time: a finite number above 0 and at most kMaxSeconds ("0", "-1", "nan", "inf" fail).
bool ParseSeconds(const char* text, double* seconds);
// A time that may also be 0 (a fade of no length).
bool ParseSecondsOrZero(const char* text, double* seconds);
// A time as seconds ("75.5") or minutes and seconds ("1:15.5"), or hours too ("1:02:03"):
// 0 or more, at most kMaxSeconds.
bool ParseClockTime(const char* text, double* seconds);
// A whole number from `least` to `most`.
bool ParseCount(const char* text, int64_t least, int64_t most, int64_t* count);

// Channel letters A to Z (either case), separated by commas or not, into a mask with bit
// i for channel i.  On failure `error` says which part is wrong.
bool ParseChannels(const char* text, uint64_t* mask, std::string* error);
// Bits of `mask` at or above `channelCount`, as letters, for "the song has no channel D".
std::string ChannelsBeyond(uint64_t mask, int32_t channelCount);
// The letter of channel `index` (0 is 'A'); channels past Z have none and are shown as
// their number in brackets.
std::string ChannelName(int32_t index);

}  // namespace drx
