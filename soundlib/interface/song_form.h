// What a song's bytes are, decided the way the library decides when it plays them: what
// the DRB loader accepts is a compiled image, everything else is DRX source text.  Bytes
// that begin with the DRB magic but that the loader refuses are neither: they are reported
// as a damaged or too new image rather than as text that fails at line 1.  The song API,
// drx and the web player all tell songs apart here, so they say the same words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace npdrx {

enum class SongForm {
  kImage,        // a DRB image the player loads
  kDamagedImage, // starts with the DRB magic but is cut short or broken
  kTooNewImage,  // a DRB image of a newer format version than the player reads
  kSource,       // DRX source text (the compiler decides whether it is good text)
  kTooLarge,     // not an image, and more text than any song's source may hold
};

struct SongBytes {
  SongForm form = SongForm::kSource;
  // A clause to follow "FILE: " or "FILE: error: ": for kImage "this is a compiled DRB
  // image, not DRX source text", for the refused images why the player refuses it ("DRB version
  // newer than 0.85 (this file's is 1.00)"), for kTooLarge the limit; empty for kSource.
  std::string what;
};

SongBytes ClassifySong(const uint8_t* bytes, size_t size);

}  // namespace npdrx
