#include "soundlib/interface/song_form.h"

#include <cstring>

#include "soundlib/engine/byte_codes.h"
#include "soundlib/engine/drb_image.h"
#include "soundlib/engine/song_limits.h"

namespace npdrx {
namespace {

// The 13 letters of the magic: text that starts with them is meant as an image even when
// the zero byte after them or the rest of the header is missing.
bool StartsWithMagic(const uint8_t* bytes, size_t size) {
  const size_t letters = drb::kMagicBytes - 1;
  return size >= letters && std::memcmp(bytes, drb::kMagic, letters) == 0;
}

std::string VersionText(int32_t version) {
  const int32_t minor = version % 100;
  return std::to_string(version / 100) + (minor < 10 ? ".0" : ".") + std::to_string(minor);
}

}  // namespace

SongBytes ClassifySong(const uint8_t* bytes, size_t size) {
  static const uint8_t kNothing = 0;  // an empty file is still bytes, never a null image
  if (bytes == nullptr) bytes = &kNothing, size = 0;
  DrbHeader header;
  int32_t status = kStatusOutOfMemory;
  try {
    status = ParseDrbHeader(bytes, size, header);
  } catch (const std::bad_alloc&) {
  }
  if (status == 0) return {SongForm::kImage, "this is a compiled DRB image, not DRX source text"};
  if (!StartsWithMagic(bytes, size)) {
    if (size <= kMaxSongSourceBytes) return {SongForm::kSource, ""};
    return {SongForm::kTooLarge, "DRX source text of " + std::to_string(size) + " bytes is more than the " +
                                     std::to_string(kMaxSongSourceBytes >> 20) + " MiB a song's text may hold"};
  }
  if (status == kStatusTooNew)
    return {SongForm::kTooNewImage, "DRB version newer than " + VersionText(drb::kNewestVersion) +
                                        " (this file's is " + VersionText(header.version) + ")"};
  if (status == kStatusOutOfMemory) return {SongForm::kDamagedImage, "out of memory while loading the DRB image"};
  if (size > drb::kMagicBytes - 1 && bytes[drb::kMagicBytes - 1] != 0)
    return {SongForm::kDamagedImage,
            "this starts like a DRB image, but \"Melodraxotron\" is not followed by a zero byte"};
  return {SongForm::kDamagedImage, "this DRB image is cut short: its header needs more than the file's " +
                                      std::to_string(size) + " bytes"};
}

}  // namespace npdrx
