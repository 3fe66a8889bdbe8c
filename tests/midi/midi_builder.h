// Small MIDI files for the tests, written byte by byte so that each shows exactly the
// encoding it is about (running status, a meta event, a fault at a known offset).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace npdrx::test {

using Bytes = std::vector<uint8_t>;

inline void Add(Bytes& b, std::initializer_list<int> values) {
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
}

inline void AddNumber(Bytes& b, uint32_t v) {  // variable-length quantity
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = v & 0x7F;
    v >>= 7;
  } while (v);
  while (n > 1) b.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  b.push_back(groups[0]);
}

// An MTrk chunk around `body` (End of Track added unless `end` is false).
inline Bytes TrackChunk(Bytes body, bool end = true) {
  if (end) Add(body, {0, 0xFF, 0x2F, 0});
  Bytes b = {'M', 'T', 'r', 'k'};
  const uint32_t n = static_cast<uint32_t>(body.size());
  Add(b, {static_cast<int>(n >> 24), static_cast<int>(n >> 16 & 255), static_cast<int>(n >> 8 & 255),
          static_cast<int>(n & 255)});
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

inline Bytes SmfFile(int format, int division, const std::vector<Bytes>& tracks) {
  Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  Add(b, {format >> 8, format & 255, static_cast<int>(tracks.size() >> 8), static_cast<int>(tracks.size() & 255),
          division >> 8, division & 255});
  for (const Bytes& t : tracks) b.insert(b.end(), t.begin(), t.end());
  return b;
}

// Track bodies from (delta, bytes) steps.
struct Step {
  uint32_t delta;
  Bytes bytes;
};
inline Bytes Body(const std::vector<Step>& steps) {
  Bytes b;
  for (const Step& s : steps) {
    AddNumber(b, s.delta);
    b.insert(b.end(), s.bytes.begin(), s.bytes.end());
  }
  return b;
}

inline Bytes Meta(int type, const std::string& text) {
  Bytes b = {0xFF, static_cast<uint8_t>(type)};
  AddNumber(b, static_cast<uint32_t>(text.size()));
  b.insert(b.end(), text.begin(), text.end());
  return b;
}

inline Bytes TempoMeta(uint32_t micros) {
  return {0xFF, 0x51, 3, static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
          static_cast<uint8_t>(micros)};
}

}  // namespace npdrx::test
