// The library-wide music objects: the one song that may exist at a time.  The effect mixer
// lives beside it (effect_mixer.h).  Touched only by the lifecycle exports, on the caller's
// thread.
#pragma once

#include <memory>

#include "soundlib/engine/song_player.h"

namespace npdrx {

struct LibraryState {
  std::unique_ptr<SongPlayer> currentPlayer;
};

LibraryState& Library();

// Discards and destroys the current song, if any: returns once the output thread has left
// its fill for good.
void DiscardCurrentPlayer();

}  // namespace npdrx
