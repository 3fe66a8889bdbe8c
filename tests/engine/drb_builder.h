// Builds small DRB images for tests: header, channel table, streams, extras.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soundlib/engine/byte_codes.h"

namespace npdrx::test {

using Bytes = std::vector<uint8_t>;

// Turns a description of streams, waves and envelopes into the bytes of a DRB image. Build writes
// magic, version, padded title and channel table, then the streams back to back; layout C also
// gets an extras offset after the table and the extras themselves at the end. TableAt and
// FirstStreamAt must match that order, because the offsets are written before the streams they
// point to. Numbers go out high byte first.
struct DrbBuilder {
  uint8_t major = 0;
  uint8_t minor = 85;
  std::string title = "t";
  std::vector<Bytes> streams;
  struct Wave {
    uint8_t number;
    std::vector<int8_t> samples;  // 32
    // Written independently of samples: 32 sample bytes follow whatever this says.
    uint8_t lengthByte = 32;
  };
  struct Envelope {
    uint8_t number;
    std::vector<int8_t> values;
  };
  std::vector<Wave> waves;
  std::vector<Envelope> envelopes;

  int Version() const { return major * 100 + minor; }
  // The default version 0.85 gives 85 and so layout C; 20 is the last A and 60 the last B.
  char Layout() const { return Version() <= 20 ? 'A' : Version() <= 60 ? 'B' : 'C'; }
  // Offset of the channel count field.
  size_t TableAt() const { return 18 + title.size() + (title.size() & 1); }
  // Where the first stream is written.
  size_t FirstStreamAt() const { return TableAt() + 2 + 8 * streams.size() + (Layout() == 'C' ? 4 : 0); }

  Bytes Build() const {
    Bytes out(drb::kMagic, drb::kMagic + drb::kMagicBytes);
    out.push_back(major);
    out.push_back(minor);
    Put16(out, title.size());
    out.insert(out.end(), title.begin(), title.end());
    if (title.size() & 1) out.push_back(0);
    Put16(out, streams.size());
    // With title "t" and one stream, the table is at 20 and the first stream at 20 + 2 + 8 + 4 =
    // 34.
    size_t at = FirstStreamAt();
    for (const Bytes& s : streams) {
      Put32(out, Layout() == 'A' ? 0xDEADBEEF : at);  // layout A never reads the offset
      Put32(out, s.size());
      at += s.size();
    }
    if (Layout() == 'C') Put32(out, at);  // extras right after the last stream
    for (const Bytes& s : streams) out.insert(out.end(), s.begin(), s.end());
    if (Layout() == 'C') AppendExtras(out);
    return out;
  }

  void AppendExtras(Bytes& out) const {
    Put16(out, waves.size());
    for (const Wave& w : waves) {
      out.push_back(w.number);
      out.push_back(w.lengthByte);
      // A short sample list is filled up with zeros, and samples past the 32nd are dropped.
      for (int i = 0; i < 32; ++i) out.push_back(static_cast<uint8_t>(i < int(w.samples.size()) ? w.samples[i] : 0));
    }
    Put16(out, envelopes.size());
    for (const Envelope& e : envelopes) {
      out.push_back(e.number);
      // The count is one byte but the loop writes every value, so a table must stay within 255
      // values.
      out.push_back(static_cast<uint8_t>(e.values.size()));
      for (int8_t v : e.values) out.push_back(static_cast<uint8_t>(v));
    }
  }

  static void Put16(Bytes& out, size_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  }
  static void Put32(Bytes& out, size_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
  }
};

// One-stream song in the newest layout.
inline Bytes SongOf(std::vector<Bytes> streams) {
  DrbBuilder b;
  b.streams = std::move(streams);
  return b.Build();
}

}  // namespace npdrx::test
