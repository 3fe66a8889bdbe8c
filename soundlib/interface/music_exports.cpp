// The music exports and the lifecycle of the library-wide objects.  Nothing crosses an
// export as an exception: every body catches everything, and a failure is silence.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

#include "include/npdrx.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/interface/effect_mixer.h"
#include "soundlib/interface/library_state.h"
#include "soundlib/interface/song_file.h"
#include "soundlib/output/shared_output.h"

namespace npdrx {

static_assert(kMaxSongFileBytes <= INT32_MAX, "a song file's length is handed on as 32 bits");

LibraryState& Library() {
  static LibraryState state;
  return state;
}

void DiscardCurrentPlayer() {
  std::unique_ptr<SongPlayer>& player = Library().currentPlayer;
  if (!player) return;
  player->Discard();
  player.reset();
}

namespace {

// Steps 1 to 3: the old song goes whatever follows; the new bytes are tried as a binary song.
void LoadBinary(const void* image, int32_t length) {
  DiscardCurrentPlayer();
  // A negative length holds no bytes.
  const size_t bytes = length > 0 ? static_cast<size_t>(length) : 0;
  try {
    Library().currentPlayer = std::make_unique<SongPlayer>(static_cast<const uint8_t*>(image), bytes);
  } catch (const std::bad_alloc&) {
    Library().currentPlayer.reset();
  }
}

// Step 4, taken when the binary loader rejected the image (whatever the reason): the same
// bytes are compiled as source text and the compiled image becomes the current song.
void LoadFromSource(const void* image, int32_t length) {
  DiscardCurrentPlayer();
  // ---- source-text fallback: the compiler plugs in here ----
  // The compiler is tried once; its diagnostics stay inside it. No image, no song.
  std::unique_ptr<uint8_t[]> compiled;
  size_t size = 0;
  {
    // The compiler (its copy of the text, its streams, its image) is gone before the player
    // makes its own copy: at most two images are held at once.
    SourceCompiler compiler(image, length);
    if (compiler.CompileStatus() != 0) return;
    size = static_cast<size_t>(compiler.OutputSize());
    compiled.reset(new (std::nothrow) uint8_t[size]);
    if (!compiled || !compiler.CopyOutput(compiled.get())) return;
  }
  try {
    Library().currentPlayer = std::make_unique<SongPlayer>(compiled.get(), size);
  } catch (const std::bad_alloc&) {
    Library().currentPlayer.reset();
  }
}

// A program may return from main while music plays, without DRGL_Trash: an exit handler
// then stops the music and the effects, and with them the output thread, before the
// objects that thread uses (the library's, the output's, the sound device's) are
// destroyed.  Handlers and static destructors run in the reverse order of their
// registration, so this one is registered once a device is open: after all of those
// exist.  It is a static object's destructor rather than an atexit handler so that it
// belongs to this library: a host that unloads the library (a browser dropping the
// plug-in) runs it then, and never calls into unmapped code at its own exit.
struct ReleaseAtExit {
  ~ReleaseAtExit() {
    try {
      DiscardCurrentPlayer();
      DestroyEffectMixer();
    } catch (...) {
    }
  }
};

void ReleaseAtExitOnceOpen() { static const ReleaseAtExit release; }

int32_t PlayMusicBuffer(const void* image, int32_t length) {
  LoadBinary(image, length);
  std::unique_ptr<SongPlayer>& player = Library().currentPlayer;
  if (player && player->Status() < 0) LoadFromSource(image, length);
  if (!player) return 0;
  const int32_t started = player->Start();
  ReleaseAtExitOnceOpen();
  return started;
}

}  // namespace
}  // namespace npdrx

extern "C" {

NPDRX_EXPORT void* DRGL_Init(void* window) {
  try {
    npdrx::DiscardCurrentPlayer();
    npdrx::DestroyEffectMixer();
    // The cooperative level has no effect on our devices; it is kept for the record.
    npdrx::SelectOutput(1, 3, window);
    void* mixer = npdrx::CreateEffectMixer();
    npdrx::ReleaseAtExitOnceOpen();
    return mixer;
  } catch (...) {
    return nullptr;
  }
}

NPDRX_EXPORT void DRGL_Trash(void) {
  try {
    npdrx::DiscardCurrentPlayer();
    npdrx::DestroyEffectMixer();
  } catch (...) {
  }
}

NPDRX_EXPORT int32_t DRGL_PlayMusicBuffer(const void* image, int32_t length) {
  try {
    return npdrx::PlayMusicBuffer(image, length);
  } catch (...) {
    return 0;
  }
}

NPDRX_EXPORT void DRGL_PlayMusic(const char* fileName) {
  try {
    // A file that cannot be read whole (missing, a directory, a FIFO, a device, too large)
    // is treated like one that cannot be opened, so the current song is not stopped for nothing.
    if (fileName == nullptr) return;
    const npdrx::SongFile file = npdrx::ReadSongFile(fileName);
    if (!file.ok) return;
    npdrx::PlayMusicBuffer(file.bytes.data(), static_cast<int32_t>(file.bytes.size()));
  } catch (...) {
  }
}

NPDRX_EXPORT void DRGL_StopMusic(void) {
  try {
    npdrx::DiscardCurrentPlayer();
  } catch (...) {
  }
}

}  // extern "C"
