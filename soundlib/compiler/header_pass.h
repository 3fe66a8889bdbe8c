// The header pass: reads every directive of section 0 into a SongHeader.
#pragma once

#include <cstdint>

#include "soundlib/compiler/song_header.h"
#include "soundlib/compiler/source_reader.h"

namespace npdrx::compiler {

// Returns 0 or a status code; on failure the reader stands where it was found.
int32_t RunHeaderPass(const SectionIndex& index, SourceReader& reader, SongHeader& header);

}  // namespace npdrx::compiler
