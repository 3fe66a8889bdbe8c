#include "platform/host/wave_player.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "platform/audio/sdl_device_closer.h"

namespace host {

namespace {

void DiscardAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// Without a sound card ALSA prints its complaints on stderr while SDL looks for a device;
// the game says nothing about missing sound, so its messages go nowhere.
void SilenceAlsa() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD);
  if (!alsa) alsa = dlopen("libasound.so.2", RTLD_LAZY);
  if (!alsa) return;  // kept open: the handler must outlive every ALSA call
  if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
    set(&DiscardAlsaMessage);
}

}  // namespace

WavePlayer::WavePlayer() {
  SilenceAlsa();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
  audioInit_ = true;
  OpenDevice();
}

bool WavePlayer::OpenDevice() {
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;  // short, so an effect starts promptly
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (device_ == 0 && closer_ && closer_->Finish())  // the last device may be what stood in the way
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (device_ == 0) return false;
  format_ = have.format;
  channels_ = have.channels;
  rate_ = have.freq;
  frameBytes_ = static_cast<int>(SDL_AUDIO_BITSIZE(have.format) / 8 * have.channels);
  SDL_PauseAudioDevice(device_, 0);  // an empty queue plays silence
  idle_ = false;
  return true;
}

void WavePlayer::Rest(uint32_t nowMs) {
  if (device_ == 0) return;
  if (SDL_GetQueuedAudioSize(device_) != 0) {
    idle_ = false;
    return;
  }
  if (!idle_) {
    idle_ = true;
    idleSinceMs_ = nowMs;
  } else if (nowMs - idleSinceMs_ >= kIdleCloseMs) {  // long after the last sound left the device
    if (!closer_) closer_ = std::make_unique<audio::SdlDeviceCloser>();
    closer_->Close(device_);  // not waited for: the frame goes on
    device_ = 0;
  }
}

WavePlayer::~WavePlayer() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  closer_.reset();  // the devices let go earlier are closed before SDL's audio goes
  if (audioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

size_t WavePlayer::QueuedBytes() const { return device_ ? SDL_GetQueuedAudioSize(device_) : 0; }

void WavePlayer::Play(const std::string& fileName) {
  if (device_ != 0) SDL_ClearQueuedAudio(device_);
  if (fileName.empty() || !audioInit_) return;
  SDL_AudioSpec wavFormat{};
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(fileName.c_str(), &wavFormat, &data, &length)) return;
  // Opened again after a rest: a few milliseconds.
  if (device_ == 0 && !OpenDevice()) {
    SDL_FreeWAV(data);
    return;
  }
  idle_ = false;
  SDL_AudioCVT cvt{};
  if (SDL_BuildAudioCVT(&cvt, wavFormat.format, wavFormat.channels, wavFormat.freq, format_, channels_, rate_) >= 0) {
    std::vector<Uint8> buffer(static_cast<size_t>(length) * static_cast<size_t>(cvt.len_mult));
    if (!buffer.empty()) {
      std::memcpy(buffer.data(), data, length);
      cvt.buf = buffer.data();
      cvt.len = static_cast<int>(length);
      if (cvt.needed == 0 || SDL_ConvertAudio(&cvt) == 0) {
        const int bytes = cvt.needed ? cvt.len_cvt : cvt.len;
        // Whole frames only: a torn frame would swap the channels of everything after it.
        const int whole = frameBytes_ > 0 ? bytes - bytes % frameBytes_ : bytes;
        SDL_QueueAudio(device_, buffer.data(), static_cast<Uint32>(whole));
      }
    }
  }
  SDL_FreeWAV(data);
}

}  // namespace host
