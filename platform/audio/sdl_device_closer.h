// Closes SDL audio devices on threads of their own. Through a sound server SDL first lets
// the server play out what it still holds, which takes up to a couple of seconds (1.7 s on
// a null sink), and whoever lets a device go (a game's frame loop, an output thread that
// may have a sound to start next) must not wait for that. The device is paused first, so
// its callback has run for the last time when Close returns; a new device may be opened
// at once (where the driver allows two; see Finish). Header-only: the game's sound player and the library's device layer each keep
// their own.
#pragma once

#include <SDL.h>

#include <atomic>
#include <list>
#include <memory>
#include <thread>

namespace audio {

class SdlDeviceCloser {
 public:
  SdlDeviceCloser() = default;
  SdlDeviceCloser(const SdlDeviceCloser&) = delete;
  SdlDeviceCloser& operator=(const SdlDeviceCloser&) = delete;
  // Every close has ended: SDL may be shut down after this.
  ~SdlDeviceCloser() { Finish(); }

  // Waits for the closes under way. A driver with one device only (SDL's dummy and disk
  // drivers) refuses to open another before the last one is closed.
  bool Finish() {
    const bool any = !closing_.empty();
    for (Closing& c : closing_) c.thread.join();
    closing_.clear();
    return any;
  }

  void Close(SDL_AudioDeviceID device) {
    if (device == 0) return;
    SDL_PauseAudioDevice(device, 1);
    Reap();
    auto done = std::make_shared<std::atomic<bool>>(false);
    try {
      closing_.push_back({std::thread([device, done] {
                            SDL_CloseAudioDevice(device);
                            done->store(true, std::memory_order_release);
                          }),
                          done});
    } catch (...) {
      SDL_CloseAudioDevice(device);  // no thread to be had: the caller waits instead
    }
  }

 private:
  struct Closing {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  // Threads whose close has ended are joined, so that finished ones do not pile up.
  void Reap() {
    for (auto it = closing_.begin(); it != closing_.end();) {
      if (it->done->load(std::memory_order_acquire)) {
        it->thread.join();
        it = closing_.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::list<Closing> closing_;
};

}  // namespace audio
