// Reads the header, channel table and extras section of a DRB image without
// copying it. All reads stay inside the image, whatever its bytes say.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace npdrx {

enum PlayerStatus : int32_t {
  kStatusTooNew = -3,
  kStatusWrongMagic = -2,
  kStatusOutOfMemory = -1,
  kStatusEmpty = 0,
  kStatusLoaded = 1,
  kStatusReady = 2,
  kStatusPlaying = 3,
  kStatusResetting = 4,
};

enum class DrbLayout : char { kA = 'A', kB = 'B', kC = 'C' };

struct DrbStream {
  uint32_t offset = 0;      // where the stream starts (from the image start)
  uint32_t tableLength = 0; // the length field of its table entry
  uint32_t readable = 0;    // bytes from offset to the image end (0 if it starts outside)
};

struct DrbWave {
  uint8_t number = 0;
  uint8_t lengthByte = 0;  // written as 32, never read
  const int8_t* samples = nullptr;  // 32 values
};

struct DrbEnvelope {
  uint8_t number = 0;
  uint8_t count = 0;
  const int8_t* values = nullptr;  // count values
};

struct DrbHeader {
  int32_t version = 0;
  DrbLayout layout = DrbLayout::kA;
  std::string title;
  std::vector<DrbStream> streams;
  bool hasExtras = false;
  uint32_t extrasOffset = 0;
};

// Checks the magic and the version and indexes the channel table. Returns 0 or
// the rejection status (kStatusWrongMagic, kStatusTooNew). A header that does not
// fit in the image (shorter than the magic, or a title, channel table or extras
// offset past its end) is no DRB image: kStatusWrongMagic, so that the library
// retries the bytes as source text. Streams whose start lies outside the image
// load as empty streams. May throw std::bad_alloc.
int32_t ParseDrbHeader(const uint8_t* image, size_t length, DrbHeader& header);

struct DrbExtras {
  std::vector<DrbWave> waves;
  std::vector<DrbEnvelope> envelopes;
  bool truncated = false;  // an entry past the image end; it and the rest are skipped
};

// Reads the extras section at `offset`. Entries that do not lie wholly inside
// the image are dropped with all that follow them.
DrbExtras ParseDrbExtras(const uint8_t* image, size_t length, uint32_t offset);

}  // namespace npdrx
