// Standard MIDI Files in memory: the reader (types 0 and 1, running status, meta and
// system-exclusive events, any ticks-per-quarter division) and the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace npdrx::midi {

inline constexpr uint8_t kMetaEvent = 0xFF;
inline constexpr uint8_t kMetaText = 0x01;
inline constexpr uint8_t kMetaTrackName = 0x03;
inline constexpr uint8_t kMetaMarker = 0x06;
inline constexpr uint8_t kMetaEndOfTrack = 0x2F;
inline constexpr uint8_t kMetaTempo = 0x51;
inline constexpr uint8_t kMetaTimeSignature = 0x58;

// One event at its absolute tick. Channel messages keep their status (0x80-0xEF) and data
// bytes; a meta event has status 0xFF, its type in `data1` and its bytes in `text`.
// System-exclusive events are read over and not kept.
struct Event {
  int64_t tick = 0;
  uint8_t status = 0;
  uint8_t data1 = 0, data2 = 0;
  uint32_t text = 0;  // meta events: index into File::texts
  uint8_t Kind() const { return status & 0xF0; }
  uint8_t Channel() const { return status & 0x0F; }
};

struct Track {
  std::vector<Event> events;  // in file order, ticks ascending
  int64_t endTick = 0;        // of the End of Track event (or the last event)
};

struct File {
  int format = 1;
  int division = 48;  // ticks per quarter note
  std::vector<Track> tracks;
  std::vector<std::string> texts;  // meta events' bytes
  const std::string& Text(const Event& e) const { return texts[e.text]; }
};

// Files larger than this are refused before they are read (no song comes near it).
inline constexpr size_t kMaxFileBytes = size_t{16} << 20;  // as a song file

struct ReadError {
  size_t offset = 0;    // of the byte where the fault was found
  std::string message;  // what is wrong, for people
};

// False, with `error` set, for a file that is not a Standard MIDI File this reader takes:
// damaged or truncated, format 2, SMPTE division.
bool ReadFile(const uint8_t* bytes, size_t size, File* out, ReadError* error);

// Format and division as given; tracks' events must be ordered by tick. An End of Track is
// written at each track's endTick (or its last event's tick if later).
std::vector<uint8_t> WriteFile(const File& file);

}  // namespace npdrx::midi
