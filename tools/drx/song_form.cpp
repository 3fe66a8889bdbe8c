#include "tools/drx/song_form.h"

#include <cstdio>
#include <cstring>

#include "soundlib/engine/byte_codes.h"
#include "soundlib/engine/drb_image.h"
#include "soundlib/engine/song_limits.h"

namespace drx {
namespace {

// The 13 letters of the magic: text that starts with them is meant as an image even when
// the zero byte after them or the rest of the header is missing.
bool StartsWithMagic(const uint8_t* bytes, size_t size) {
  const size_t letters = npdrx::drb::kMagicBytes - 1;
  return size >= letters && std::memcmp(bytes, npdrx::drb::kMagic, letters) == 0;
}

std::string VersionText(int32_t version) {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%02d", version / 100, version % 100);
  return text;
}

}  // namespace

SongBytes ClassifySong(const uint8_t* bytes, size_t size) {
  static const uint8_t kNothing = 0;  // an empty file is still bytes, never a null image
  if (bytes == nullptr) bytes = &kNothing, size = 0;
  npdrx::DrbHeader header;
  int32_t status = npdrx::kStatusOutOfMemory;
  try {
    status = npdrx::ParseDrbHeader(bytes, size, header);
  } catch (const std::bad_alloc&) {
  }
  if (status == 0) return {SongForm::kImage, "this is a compiled DRB image, not DRX source text"};
  if (!StartsWithMagic(bytes, size)) {
    if (size <= npdrx::kMaxSongSourceBytes) return {SongForm::kSource, ""};
    return {SongForm::kTooLarge, "DRX source text of " + std::to_string(size) + " bytes is more than the " +
                                     std::to_string(npdrx::kMaxSongSourceBytes >> 20) + " MiB a song's text may hold"};
  }
  if (status == npdrx::kStatusTooNew)
    return {SongForm::kBrokenImage, "DRB version newer than " + VersionText(npdrx::drb::kNewestVersion) +
                                        " (this file's is " + VersionText(header.version) + ")"};
  if (status == npdrx::kStatusOutOfMemory) return {SongForm::kBrokenImage, "out of memory while loading the DRB image"};
  if (size > npdrx::drb::kMagicBytes - 1 && bytes[npdrx::drb::kMagicBytes - 1] != 0)
    return {SongForm::kBrokenImage,
            "this starts like a DRB image, but \"Melodraxotron\" is not followed by a zero byte"};
  return {SongForm::kBrokenImage, "this DRB image is cut short: its header needs more than the file's " +
                                      std::to_string(size) + " bytes"};
}

}  // namespace drx
