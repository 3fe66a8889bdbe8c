/*
 * Indexes the bytes of a song image, copying only the title. ParseDrbHeader comes first; for
 * layout C it yields the offset at which ParseDrbExtras starts. Both test a range through ByteView
 * before they read it. The sample and envelope pointers lead into the image, so the image must
 * outlive the DrbExtras.
 */
#include "soundlib/engine/drb_image.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "soundlib/engine/byte_codes.h"

namespace npdrx {
namespace {

class ByteView {
 public:
  ByteView(const uint8_t* data, size_t length) : data_(data), length_(length) {}
  // Testing offset first keeps length_ - offset from underflowing, and offset + bytes, which could
  // wrap, is never formed. U16, U32 and At do not check, so call this before them.
  bool Has(uint64_t offset, uint64_t bytes) const { return offset <= length_ && bytes <= length_ - offset; }
  uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(data_[at] << 8 | data_[at + 1]); }
  uint32_t U32(uint64_t at) const {
    return static_cast<uint32_t>(data_[at]) << 24 | static_cast<uint32_t>(data_[at + 1]) << 16 |
           static_cast<uint32_t>(data_[at + 2]) << 8 | data_[at + 3];
  }
  uint32_t ReadableFrom(uint64_t offset) const {
    return offset < length_ ? static_cast<uint32_t>(length_ - offset) : 0;
  }
  const uint8_t* At(uint64_t at) const { return data_ + at; }

 private:
  const uint8_t* data_;
  size_t length_;
};

DrbLayout LayoutOf(int32_t version) {
  if (version <= 20) return DrbLayout::kA;
  if (version <= 60) return DrbLayout::kB;
  return DrbLayout::kC;
}

}  // namespace

int32_t ParseDrbHeader(const uint8_t* image, size_t length, DrbHeader& header) {
  const ByteView in(image, length);
  if (!image || !in.Has(0, drb::kMagicBytes) || std::memcmp(image, drb::kMagic, drb::kMagicBytes) != 0)
    return kStatusWrongMagic;
  if (!in.Has(14, 2)) return kStatusWrongMagic;
  // Bytes 0 and 85 give 85, which is layout C; 1 and 0 give 100, which is refused as too new.
  header.version = image[14] * 100 + image[15];
  if (header.version > drb::kNewestVersion) return kStatusTooNew;
  header.layout = LayoutOf(header.version);
  if (!in.Has(16, 2)) return kStatusWrongMagic;

  const uint32_t titleLength = in.U16(16);
  // An odd title is padded to an even length: 5 bytes put the channel count at 18 + 5 + 1 = 24 and
  // the entries at 26.
  const uint64_t tableAt = 18 + uint64_t{titleLength} + (titleLength & 1);
  if (!in.Has(18, titleLength) || !in.Has(tableAt, 2)) return kStatusWrongMagic;
  header.title.assign(reinterpret_cast<const char*>(image + 18), titleLength);

  const uint32_t n = in.U16(tableAt);
  const uint64_t entries = tableAt + 2;
  const uint64_t afterTable = entries + 8 * uint64_t{n};
  if (!in.Has(entries, 8 * uint64_t{n})) return kStatusWrongMagic;
  header.hasExtras = header.layout == DrbLayout::kC;
  if (header.hasExtras) {
    if (!in.Has(afterTable, 4)) return kStatusWrongMagic;
    header.extrasOffset = in.U32(afterTable);
  }

  header.streams.resize(n);
  uint64_t next = afterTable;  // layout A: streams back to back after the table
  for (uint32_t i = 0; i < n; ++i) {
    DrbStream& s = header.streams[i];
    s.tableLength = in.U32(entries + 8 * uint64_t{i} + 4);
    // Layout A ignores the stored start and adds up the lengths: after a table ending at 50,
    // lengths 10 and 20 give starts 50, 60 and 80. The sum is 64-bit, so it cannot wrap back into
    // the image.
    const uint64_t start = header.layout == DrbLayout::kA ? next : in.U32(entries + 8 * uint64_t{i});
    next += s.tableLength;
    s.readable = in.ReadableFrom(start);
    s.offset = static_cast<uint32_t>(std::min<uint64_t>(start, UINT32_MAX));
  }
  return 0;
}

DrbExtras ParseDrbExtras(const uint8_t* image, size_t length, uint32_t offset) {
  const ByteView in(image, length);
  DrbExtras extras;
  uint64_t at = offset;
  if (!in.Has(at, 2)) {
    extras.truncated = true;
    return extras;
  }
  const uint32_t waves = in.U16(at);
  at += 2;
  for (uint32_t i = 0; i < waves; ++i, at += 34) {
    if (!in.Has(at, 34)) {
      extras.truncated = true;
      return extras;
    }
    extras.waves.push_back({image[at], image[at + 1], reinterpret_cast<const int8_t*>(in.At(at + 2))});
  }
  if (!in.Has(at, 2)) {
    extras.truncated = true;
    return extras;
  }
  const uint32_t envelopes = in.U16(at);
  at += 2;
  for (uint32_t i = 0; i < envelopes; ++i) {
    // The first test must pass before image[at + 1] may be read as the count; a count of 5 makes
    // an entry of 7 bytes.
    if (!in.Has(at, 2) || !in.Has(at + 2, image[at + 1])) {
      extras.truncated = true;
      return extras;
    }
    const uint8_t count = image[at + 1];
    extras.envelopes.push_back({image[at], count, reinterpret_cast<const int8_t*>(in.At(at + 2))});
    at += 2 + uint64_t{count};
  }
  return extras;
}

}  // namespace npdrx
