// The four music-library calls the game makes.  The real port calls the library's
// exports; tests use a recorder.
#pragma once

namespace zenti {

class MusicPort {
 public:
  virtual ~MusicPort() = default;
  virtual void Init(void* window) = 0;
  virtual void PlayMusic(const char* fileName) = 0;
  virtual void StopMusic() = 0;
  virtual void Trash() = 0;
};

}  // namespace zenti
