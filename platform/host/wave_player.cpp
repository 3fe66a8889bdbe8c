#include "platform/host/wave_player.h"

#include <SDL.h>
#include <dlfcn.h>

#include <cstring>
#include <vector>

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
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = 512;  // short, so an effect starts promptly
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (device_ == 0) return;
  format_ = have.format;
  channels_ = have.channels;
  rate_ = have.freq;
  frameBytes_ = static_cast<int>(SDL_AUDIO_BITSIZE(have.format) / 8 * have.channels);
  SDL_PauseAudioDevice(device_, 0);  // an empty queue plays silence
}

WavePlayer::~WavePlayer() {
  if (device_ != 0) SDL_CloseAudioDevice(device_);
  if (audioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

size_t WavePlayer::QueuedBytes() const { return device_ ? SDL_GetQueuedAudioSize(device_) : 0; }

void WavePlayer::Play(const std::string& fileName) {
  if (device_ == 0) return;
  SDL_ClearQueuedAudio(device_);
  if (fileName.empty()) return;
  SDL_AudioSpec wavFormat{};
  Uint8* data = nullptr;
  Uint32 length = 0;
  if (!SDL_LoadWAV(fileName.c_str(), &wavFormat, &data, &length)) return;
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
