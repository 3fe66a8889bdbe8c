// The music port over the library's exports: the game ignores every result.
#include "include/npdrx.h"

#include "game/shell/music_port.h"

namespace zenti {

namespace {

class LibraryMusicPort : public MusicPort {
 public:
  void Init(void* window) override { DRGL_Init(window); }
  void PlayMusic(const char* fileName) override { DRGL_PlayMusic(fileName); }
  void StopMusic() override { DRGL_StopMusic(); }
  void Trash() override { DRGL_Trash(); }
};

}  // namespace

std::unique_ptr<MusicPort> CreateLibraryMusicPort() { return std::make_unique<LibraryMusicPort>(); }

}  // namespace zenti
