// The header pass: reads every directive of section 0 into a SongHeader.
#pragma once

#include <cstdint>
#include <vector>

#include "soundlib/compiler/failure_description.h"
#include "soundlib/compiler/song_header.h"
#include "soundlib/compiler/source_reader.h"
#include "soundlib/compiler/warning_log.h"

namespace npdrx::compiler {

// Where the header's values were written, for warnings and error notes.
struct HeaderPlaces {
  ReaderPosition channel_count;       // the '#' of the "#CHANNEL" that set the count
  ReaderPosition title;               // the '#' of the last "#TITLE"
  std::vector<ReaderPosition> waves;  // the '#' of each wave record's "#WAV"; none for FAMICOM's triangle
  std::vector<ReaderPosition> pragmas;  // the '#' of each "#PRAGMA" that set a chip mode
  std::vector<ChipMode> pragma_modes;   // ... and the mode it set
  Finding failure;                      // what the pass found where it failed
};

// Returns 0 or a status code; on failure the reader stands where it was found. `places`
// may be null.
int32_t RunHeaderPass(const SectionIndex& index, SourceReader& reader, SongHeader& header,
                      HeaderPlaces* places = nullptr);

// Warnings about the header as a whole, once the pass has read all of it (the last
// "#PRAGMA" decides the chip mode): waves a FAMICOM song never plays.
void WarnAboutHeader(const SongHeader& header, const HeaderPlaces& places, WarningLog& log);

}  // namespace npdrx::compiler
