/*
 * Serialises a File: a six-byte header, then one MTrk chunk per track. Absolute ticks become
 * deltas, and repeated channel statuses are left out as running status.
 */
#include <algorithm>

#include "soundlib/midi/smf.h"

namespace npdrx::midi {
namespace {

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// Groups come out lowest first and are written in reverse: 200 splits into 0x48 and 1, written
// 0x81 0x48. The do loop makes 0 one byte.
void PutNumber(std::vector<uint8_t>& out, uint32_t v) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = v & 0x7F;
    v >>= 7;
  } while (v && n < 5);
  while (n > 1) out.push_back(static_cast<uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

}  // namespace

std::vector<uint8_t> WriteFile(const File& file) {
  std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0, 0, 0, 6};
  out.push_back(static_cast<uint8_t>(file.format >> 8));
  out.push_back(static_cast<uint8_t>(file.format));
  out.push_back(static_cast<uint8_t>(file.tracks.size() >> 8));
  out.push_back(static_cast<uint8_t>(file.tracks.size()));
  // The top bit is masked off because it would mark an SMPTE division.
  out.push_back(static_cast<uint8_t>(file.division >> 8 & 0x7F));
  out.push_back(static_cast<uint8_t>(file.division));
  for (const Track& track : file.tracks) {
    // Built apart because the chunk's length goes before its contents.
    std::vector<uint8_t> body;
    int64_t tick = 0;
    uint8_t running = 0;
    for (const Event& e : track.events) {
      PutNumber(body, static_cast<uint32_t>(e.tick - tick));
      tick = e.tick;
      if (e.status == kMetaEvent) {
        const std::string& text = file.Text(e);
        body.insert(body.end(), {kMetaEvent, e.data1});
        PutNumber(body, static_cast<uint32_t>(text.size()));
        body.insert(body.end(), text.begin(), text.end());
        // Meta events cancel running status, so the next channel message must spell out its
        // status.
        running = 0;
        continue;
      }
      if (e.status != running) body.push_back(e.status);
      running = e.status;
      body.push_back(e.data1);
      if ((e.status & 0xE0) != 0xC0) body.push_back(e.data2);
    }
    // The max keeps this delta from going negative when endTick lies before the last event.
    PutNumber(body, static_cast<uint32_t>(std::max(track.endTick, tick) - tick));
    body.insert(body.end(), {kMetaEvent, kMetaEndOfTrack, 0});
    out.insert(out.end(), {'M', 'T', 'r', 'k'});
    Put32(out, static_cast<uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
  }
  return out;
}

}  // namespace npdrx::midi
