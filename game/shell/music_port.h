// The four music-library calls the game makes.  The real port calls the library's
// exports; tests use a recorder.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zenti {

class MusicPort {
 public:
  virtual ~MusicPort() = default;
  virtual void Init(void* window) = 0;
  virtual void PlayMusic(const char* fileName) = 0;
  virtual void StopMusic() = 0;
  virtual void Trash() = 0;
};

// The port over the library's DRGL_ exports (only in the program, which links the library).
// The library gets the path `dataFile` makes of each song name (unset: the name itself).
std::unique_ptr<MusicPort> CreateLibraryMusicPort(std::function<std::string(const std::string&)> dataFile = {});

// Plays nothing: for a build without the library, and for benchmarks.
class SilentMusic : public MusicPort {
 public:
  void Init(void*) override {}
  void PlayMusic(const char*) override {}
  void StopMusic() override {}
  void Trash() override {}
};

// Records every call, in order: "Init", "PlayMusic <name>", "StopMusic", "Trash".
class MusicRecorder : public MusicPort {
 public:
  void Init(void*) override { calls.push_back("Init"); }
  void PlayMusic(const char* fileName) override {
    calls.push_back(std::string("PlayMusic ") + (fileName ? fileName : ""));
  }
  void StopMusic() override { calls.push_back("StopMusic"); }
  void Trash() override { calls.push_back("Trash"); }

  std::vector<std::string> calls;
};

}  // namespace zenti
