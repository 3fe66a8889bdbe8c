// Warnings that only playing the song shows: a mix that wraps around, and channels whose
// loops do not line up.  drx check runs them after the compiler, on a render bounded
// to the song's length (an end and its tail, or the intro and one pass of the loop), at
// most kPlayedSeconds.
#pragma once

#include <cstdint>
#include <vector>

#include "soundlib/compiler/compile_warnings.h"
#include "tools/drx/song_input.h"

namespace drx {

inline constexpr double kPlayedSeconds = 600;

// The warnings, without a place (line 0): they are about the whole song.
std::vector<npdrx::CompileWarning> PlayedWarnings(const SongInput& song);

}  // namespace drx
