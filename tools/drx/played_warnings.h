// Warnings that only playing the song shows: a mix that wraps around, and channels whose
// loops do not line up.  drx check runs them after the compiler, on a render bounded
// to the song's length (an end and its tail, or the intro and one pass of the loop), at
// most kPlayedSeconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "soundlib/compiler/compile_warnings.h"
#include "tools/drx/song_input.h"

namespace drx {

inline constexpr double kPlayedSeconds = 600;

// The warnings, without a place (line 0): they are about the whole song.
std::vector<npdrx::CompileWarning> PlayedWarnings(const SongInput& song);

// Where the mix of the channels heard (all, or as --solo and --mute choose) wraps, over the
// same bound, as MixWrapSentence says it; "" when it never does.
std::string WrapSentence(const SongInput& song, int32_t rate, int32_t bufferBytes, uint64_t solo, uint64_t mute);

}  // namespace drx
