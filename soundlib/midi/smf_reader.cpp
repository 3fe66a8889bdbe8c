/*
 * Parses the bytes of a Standard MIDI File into a File, checking each length against the bytes
 * left before using it. ReadFile refuses oversized input, then has a Reader take the header chunk
 * and walk the chunks after it, turning each MTrk chunk into a Track whose events carry absolute
 * ticks summed from the deltas. The first fault stops the parse, and its offset and message go to
 * the caller's ReadError. Kept meta events store their bytes in the texts shared by all tracks and
 * refer to them by index.
 */
#include <cstdio>

#include "soundlib/midi/smf.h"

namespace npdrx::midi {
namespace {

std::string Hex(unsigned value) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", value);
  return b;
}

// Borrows the bytes and the error object, so both must outlive it.
class Reader {
 public:
  Reader(const uint8_t* bytes, size_t size, ReadError* error) : p_(bytes), size_(size), error_(error) {}

  // Returns false so that a caller can record the fault and leave in one statement.
  bool Fail(size_t at, const std::string& message) {
    error_->offset = at;
    error_->message = message;
    return false;
  }
  // Gives 0 when `at` has passed `end`, where a plain unsigned subtraction would wrap to a huge
  // count.
  size_t Left(size_t at, size_t end) const { return at < end ? end - at : 0; }
  // Big-endian, without a bounds check: callers first make sure that the four bytes exist.
  uint32_t U32(size_t at) const {
    return uint32_t{p_[at]} << 24 | uint32_t{p_[at + 1]} << 16 | uint32_t{p_[at + 2]} << 8 | p_[at + 3];
  }
  uint16_t U16(size_t at) const { return static_cast<uint16_t>(p_[at] << 8 | p_[at + 1]); }

  // A variable-length quantity of at most four bytes, within [at, end).
  bool Number(size_t& at, size_t end, uint32_t& value, const char* what) {
    // Seven bits a byte, highest group first, with the top bit set on all but the last: 0x81 0x48
    // gives 1 << 7 | 0x48 = 200. On success `at` stands just after the quantity.
    value = 0;
    const size_t start = at;
    for (int i = 0; i < 4; ++i) {
      if (at >= end) return Fail(at, std::string("the track ends inside ") + what);
      const uint8_t b = p_[at++];
      value = value << 7 | (b & 0x7F);
      if (!(b & 0x80)) return true;
    }
    return Fail(start, std::string(what) + " is longer than four bytes");
  }

  bool Header(File* out, size_t& at, int& tracks) {
    if (size_ < 8 || U32(0) != 0x4D546864)  // "MThd"
      return Fail(0, size_ < 4 ? "the file is too short to be a MIDI file" : "not a Standard MIDI File (no MThd header)");
    const uint32_t length = U32(4);
    if (length < 6) return Fail(4, "the header chunk is " + std::to_string(length) + " bytes long, less than 6");
    // The three fields read below need these 6 bytes, whatever length the chunk claims.
    if (Left(8, size_) < 6) return Fail(size_, "the file ends inside the header chunk");
    if (length > Left(8, size_)) return Fail(4, "the header chunk's length runs past the end of the file");
    const int format = U16(8);
    tracks = U16(10);
    const uint16_t division = U16(12);
    if (format == 2) return Fail(8, "MIDI file type 2 (independent sequences) is not supported, only types 0 and 1");
    if (format > 2) return Fail(8, "unknown MIDI file type " + std::to_string(format));
    // With the top bit set, the high byte is a negative frame rate in two's complement: 0xE7 is
    // 231, so 256 - 231 = 25 frames a second.
    if (division & 0x8000)
      return Fail(12, "SMPTE time division (" + std::to_string(256 - (division >> 8)) +
                          " frames a second) is not supported, only ticks per quarter note");
    if (division == 0) return Fail(12, "the time division is 0 ticks per quarter note");
    if (format == 0 && tracks != 1)
      return Fail(10, "a type 0 file holds one track, this one says " + std::to_string(tracks));
    out->format = format;
    out->division = division;
    // Steps by the stated length, not by 6, so that extra bytes in a longer header are passed
    // over.
    at = 8 + length;
    return true;
  }

  bool TrackEvents(File* out, Track& track, size_t at, size_t end) {
    int64_t tick = 0;
    // 0 stands for no running status; a real status byte has its top bit set.
    uint8_t running = 0;
    while (at < end) {
      uint32_t delta = 0;
      if (!Number(at, end, delta, "an event's delta time")) return false;
      tick += delta;
      if (at >= end) return Fail(at, "the track ends after a delta time, before its event");
      // Kept so that a fault found later in the event can be reported at its start.
      const size_t eventAt = at;
      uint8_t status = p_[at];
      if (status & 0x80) {
        ++at;
      } else if (running) {
        // `at` is not advanced here, so the data read below still finds this byte.
        status = running;  // running status: this byte is the first data byte
      } else {
        return Fail(at, "data byte " + Hex(status) + " without a status byte (no running status in effect)");
      }
      if (status < 0xF0) {
        // Program change (0xC0) and channel pressure (0xD0) carry one data byte: the mask drops
        // the bit in which they differ. The other kinds carry two.
        const int bytes = (status & 0xE0) == 0xC0 ? 1 : 2;
        if (Left(at, end) < static_cast<size_t>(bytes)) return Fail(eventAt, "the track ends inside a channel message");
        Event e;
        e.tick = tick;
        e.status = status;
        e.data1 = p_[at];
        e.data2 = bytes == 2 ? p_[at + 1] : 0;
        for (int i = 0; i < bytes; ++i)
          if (p_[at + i] & 0x80)
            return Fail(at + i, "status byte " + Hex(p_[at + i]) + " inside a channel message's data");
        at += bytes;
        running = status;
        track.events.push_back(e);
        continue;
      }
      running = 0;  // system-exclusive and meta events cancel running status
      if (status == 0xF0 || status == 0xF7) {
        uint32_t length = 0;
        if (!Number(at, end, length, "a system-exclusive length")) return false;
        if (length > Left(at, end)) return Fail(eventAt, "a system-exclusive event runs past the end of its track");
        at += length;
        continue;
      }
      if (status != kMetaEvent)
        return Fail(eventAt, "status byte " + Hex(status) + " does not belong in a MIDI file");
      if (at >= end) return Fail(eventAt, "the track ends inside a meta event");
      const uint8_t type = p_[at++];
      uint32_t length = 0;
      if (!Number(at, end, length, "a meta event's length")) return false;
      if (length > Left(at, end)) return Fail(eventAt, "a meta event runs past the end of its track");
      // Whatever follows in the chunk is ignored; Read moves on by the chunk's length, not by
      // where parsing stopped.
      if (type == kMetaEndOfTrack) {
        track.endTick = tick;
        return true;
      }
      // Only the kinds the songs use are kept: the rest (lyrics, key signatures, ...) would
      // only cost memory.
      if (type == kMetaText || type == kMetaTrackName || type == kMetaMarker || type == kMetaTempo ||
          type == kMetaTimeSignature) {
        Event e;
        e.tick = tick;
        e.status = kMetaEvent;
        e.data1 = type;
        // Taken before the bytes are appended, so it is the index the new string will get.
        e.text = static_cast<uint32_t>(out->texts.size());
        out->texts.emplace_back(reinterpret_cast<const char*>(p_ + at), length);
        track.events.push_back(e);
      }
      // Kinds that are not kept must be stepped over too, or their bytes would be read as events.
      at += length;
    }
    track.endTick = tick;  // no End of Track: the track ends with its last event
    return true;
  }

  bool Read(File* out) {
    size_t at = 0;
    int tracks = 0;
    if (!Header(out, at, tracks)) return false;
    // Counts only the MTrk chunks found, so chunks of other types don't use up the header's track
    // count. Bytes after the last counted track are not looked at.
    while (static_cast<int>(out->tracks.size()) < tracks) {
      if (Left(at, size_) < 8) {
        return Fail(at, "the file ends after " + std::to_string(out->tracks.size()) + " of its " +
                            std::to_string(tracks) + " tracks");
      }
      const uint32_t type = U32(at), length = U32(at + 4);
      // Once this holds, the whole chunk lies inside the buffer, which lets TrackEvents check
      // against the chunk's end alone.
      if (length > Left(at + 8, size_)) {
        return Fail(at + 4, "chunk of " + std::to_string(length) + " bytes runs past the end of the file (" +
                                std::to_string(Left(at + 8, size_)) + " bytes are left)");
      }
      if (type == 0x4D54726B) {  // "MTrk"
        out->tracks.emplace_back();
        if (!TrackEvents(out, out->tracks.back(), at + 8, at + 8 + length)) return false;
      }  // chunks of other types are skipped, as the format asks
      at += 8 + length;
    }
    return true;
  }

 private:
  const uint8_t* p_;
  size_t size_;
  ReadError* error_;
};

}  // namespace

bool ReadFile(const uint8_t* bytes, size_t size, File* out, ReadError* error) {
  *out = File{};
  if (size > kMaxFileBytes) {
    error->offset = 0;
    error->message = "the file is larger than 16 MiB, more than any song";
    return false;
  }
  Reader reader(bytes, size, error);
  // A failed read may have filled in some tracks already; they are cleared so that the caller gets
  // an empty File.
  if (reader.Read(out)) return true;
  *out = File{};
  return false;
}

}  // namespace npdrx::midi
