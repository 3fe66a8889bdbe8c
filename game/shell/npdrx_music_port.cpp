// The music port over the library's exports: the game ignores every result.
#include <utility>

#include "include/npdrx.h"

#include "game/shell/music_port.h"

namespace zenti {

namespace {

class LibraryMusicPort : public MusicPort {
 public:
  explicit LibraryMusicPort(std::function<std::string(const std::string&)> dataFile) : dataFile_(std::move(dataFile)) {}
  void Init(void* window) override { DRGL_Init(window); }
  void PlayMusic(const char* fileName) override {
    // Calling an empty std::function throws, and a std::string cannot be made from null, so both
    // cases bypass the mapping.
    if (!dataFile_ || !fileName) {
      DRGL_PlayMusic(fileName);
      return;
    }
    // The temporary path lives until the call returns, which is enough because the library copies
    // whatever it keeps.
    DRGL_PlayMusic(dataFile_(fileName).c_str());
  }
  void StopMusic() override { DRGL_StopMusic(); }
  void Trash() override { DRGL_Trash(); }

 private:
  std::function<std::string(const std::string&)> dataFile_;
};

}  // namespace

std::unique_ptr<MusicPort> CreateLibraryMusicPort(std::function<std::string(const std::string&)> dataFile) {
  return std::make_unique<LibraryMusicPort>(std::move(dataFile));
}

}  // namespace zenti
