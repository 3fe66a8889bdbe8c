// Real sound through an SDL audio device.  The SDL callback plays the streaming buffer or
// the queue of written buffers and signals or posts as the device would; SDL converts our
// format to whatever the hardware takes.  Without a usable device every open fails quietly.
#include <SDL.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio/backend.h"
#include "platform/audio/sdl_device_closer.h"

namespace audio {
namespace {

void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA writes its own complaints to stderr when it finds no card; a missing device is
// to be silent.  SDL loads the same library, so its error handler is replaced here once.
// The handler lives in this code: when the code is unloaded (a browser dropping the
// plug-in) ALSA gets its default handler back, or the process's next ALSA error would
// call into unmapped memory.
class QuietAlsa {
 public:
  void Install() {
    std::call_once(once_, [this] {
      alsa_ = dlopen("libasound.so.2", RTLD_LAZY);
      if (!alsa_) return;  // no ALSA, nothing to silence
      set_ = reinterpret_cast<SetHandler>(dlsym(alsa_, "snd_lib_error_set_handler"));
      if (set_) set_(&IgnoreAlsaError);
    });
  }
  ~QuietAlsa() {
    if (set_) set_(nullptr);  // null: ALSA's default handler
    if (alsa_) dlclose(alsa_);
  }

 private:
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  std::once_flag once_;
  void* alsa_ = nullptr;
  SetHandler set_ = nullptr;
} quietAlsa;

// SDL keeps some state of its own (its hints among them) after its audio subsystem quits,
// until SDL_Quit.  When this code is unloaded (a browser dropping the plug-in, which takes
// SDL with it) or the process ends, and no part of SDL is up any more, that state goes too;
// while anyone still uses SDL it is left alone.
struct ReleaseIdleSdl {
  ~ReleaseIdleSdl() {
    if (SDL_WasInit(0) == 0) SDL_Quit();
  }
} releaseIdleSdl;

// Keeps SDL's audio subsystem up while any device object lives.
class AudioSubsystem {
 public:
  AudioSubsystem() : ok_((quietAlsa.Install(), SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)) {}
  ~AudioSubsystem() {
    if (ok_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  bool ok() const { return ok_; }

 private:
  bool ok_;
};

// `frames`: how much the device takes at each callback, which bounds how close to its
// play position a client can write.
SDL_AudioDeviceID OpenDevice(const PcmFormat& format, int frames, SDL_AudioCallback callback, void* user,
                             uint8_t* silence) {
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = format.sampleRate;
  want.format = format.bytesPerSample == 1 ? AUDIO_U8 : AUDIO_S16LSB;
  want.channels = static_cast<Uint8>(format.channels);
  want.samples = static_cast<Uint16>(frames);
  want.callback = callback;
  want.userdata = user;
  SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id) *silence = have.silence;
  return id;
}

class SdlNotify : public PositionNotify {
 public:
  bool SetNotificationPositions(const NotifyPosition* positions, int32_t count) override {
    if (device_) SDL_LockAudioDevice(device_);
    positions_.assign(positions, positions + count);
    if (device_) SDL_UnlockAudioDevice(device_);
    return true;
  }
  SDL_AudioDeviceID device_ = 0;
  std::vector<NotifyPosition> positions_;  // read by the callback under the device lock
};

class SdlPrimaryBuffer : public SoundBuffer {
 public:
  bool Stop() override { return true; }
  bool SetFormat(const PcmFormat&) override { return true; }
  bool Play(bool) override { return true; }
  bool SetCurrentPosition(uint32_t) override { return false; }
  bool Lock(uint32_t, uint32_t, uint8_t**, uint32_t*, uint8_t**, uint32_t*) override { return false; }
  bool Unlock(uint8_t*, uint32_t, uint8_t*, uint32_t) override { return false; }
  PositionNotify* Notify() override { return nullptr; }
};

class SdlStreamingBuffer : public SoundBuffer {
 public:
  // 4096 bytes a take at 16-bit stereo: no more than the ring's client writes ahead of
  // the position, so a take never reaches a quarter whose fill it has just signalled.
  static constexpr int kStreamingFrames = 1024;
  SdlStreamingBuffer(uint32_t bytes, uint32_t caps, uint32_t block)
      : ring_(bytes, 0), hasNotify_(caps & kCapsCtrlPositionNotify), block_(block) {}
  ~SdlStreamingBuffer() override { CloseSdlDevice(); }
  bool Open(const PcmFormat& format) {
    format_ = format;
    return OpenSdlDevice();
  }
  // A stopped buffer lets its SDL device go: SDL streams silence from a paused device,
  // and through a sound server that costs the process its share of a core. Playing again
  // opens it again (a few milliseconds) and plays on from the current position.
  bool Stop() override {
    SetPlaying(false, looping_);
    if (device_) closer_.Close(device_);  // paused now, closed in the background
    device_ = 0;
    notify_.device_ = 0;
    return true;
  }
  bool SetFormat(const PcmFormat&) override { return false; }
  bool Play(bool looping) override {
    if (!device_ && !OpenSdlDevice()) return false;
    return SetPlaying(true, looping);
  }
  bool SetCurrentPosition(uint32_t offset) override {
    if (offset >= ring_.size()) return false;
    LockDevice();
    position_ = offset - offset % block_;
    UnlockDevice();
    return true;
  }
  // The device lock is held from Lock to Unlock: the callback never reads half-written bytes.
  bool Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstBytes, uint8_t** second,
            uint32_t* secondBytes) override {
    if (offset >= ring_.size() || bytes > ring_.size()) return false;
    LockDevice();
    uint32_t tail = static_cast<uint32_t>(ring_.size()) - offset;
    *first = ring_.data() + offset;
    *firstBytes = bytes < tail ? bytes : tail;
    *second = bytes > tail ? ring_.data() : nullptr;
    *secondBytes = bytes > tail ? bytes - tail : 0;
    return true;
  }
  bool Unlock(uint8_t*, uint32_t, uint8_t*, uint32_t) override {
    UnlockDevice();
    return true;
  }
  PositionNotify* Notify() override { return hasNotify_ ? &notify_ : nullptr; }

 private:
  bool SetPlaying(bool playing, bool looping) {
    LockDevice();
    playing_ = playing;
    looping_ = looping;
    UnlockDevice();
    return true;
  }
  // Without a device (stopped) no callback runs, and there is nothing to lock.
  void LockDevice() {
    if (device_) SDL_LockAudioDevice(device_);
  }
  void UnlockDevice() {
    if (device_) SDL_UnlockAudioDevice(device_);
  }
  bool OpenSdlDevice() {
    SDL_AudioDeviceID id = OpenDevice(format_, kStreamingFrames, &SdlStreamingBuffer::Callback, this, &silence_);
    if (!id && closer_.Finish())  // the last device may be what stood in the way
      id = OpenDevice(format_, kStreamingFrames, &SdlStreamingBuffer::Callback, this, &silence_);
    if (!id) return false;
    SDL_LockAudioDevice(id);  // the notify and the callback see the device only once it is whole
    device_ = id;
    notify_.device_ = id;
    SDL_UnlockAudioDevice(id);
    SDL_PauseAudioDevice(id, 0);
    return true;
  }
  void CloseSdlDevice() {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    notify_.device_ = 0;
  }
  static void Callback(void* user, Uint8* out, int len) {
    auto* self = static_cast<SdlStreamingBuffer*>(user);
    const uint32_t size = static_cast<uint32_t>(self->ring_.size());
    while (len > 0) {
      if (!self->playing_) {
        std::memset(out, self->silence_, len);
        return;
      }
      // Play up to the next notification offset or the end of the ring, whichever is first.
      uint32_t run = size - self->position_;
      for (const NotifyPosition& p : self->notify_.positions_) {
        uint32_t ahead = (p.offset + size - self->position_) % size;
        if (ahead == 0) ahead = size;
        if (ahead < run) run = ahead;
      }
      if (run > static_cast<uint32_t>(len)) run = static_cast<uint32_t>(len);
      std::memcpy(out, self->ring_.data() + self->position_, run);
      out += run;
      len -= static_cast<int>(run);
      self->position_ = (self->position_ + run) % size;
      if (self->position_ == 0 && !self->looping_) self->playing_ = false;
      for (const NotifyPosition& p : self->notify_.positions_)
        if (p.offset % size == self->position_) p.event->Set();
    }
  }

  AudioSubsystem audio_;
  SdlDeviceCloser closer_;  // after audio_: its closes end before SDL's audio goes
  PcmFormat format_;
  SDL_AudioDeviceID device_ = 0;  // 0 while stopped
  std::vector<uint8_t> ring_;
  SdlNotify notify_;
  const bool hasNotify_;
  const uint32_t block_;
  uint8_t silence_ = 0;
  // Guarded by the device lock.
  bool playing_ = false;
  bool looping_ = false;
  uint32_t position_ = 0;
};

class SdlStreamingDevice : public StreamingDevice {
 public:
  bool ok() const { return audio_.ok(); }
  bool SetCooperativeLevel(void*, int32_t) override { return true; }
  std::unique_ptr<SoundBuffer> CreatePrimaryBuffer(uint32_t caps) override {
    if (!(caps & kCapsPrimaryBuffer)) return nullptr;
    return std::make_unique<SdlPrimaryBuffer>();
  }
  std::unique_ptr<SoundBuffer> CreateStreamingBuffer(const PcmFormat& format, uint32_t bytes,
                                                     uint32_t caps) override {
    if (bytes == 0 || format.BlockAlign() <= 0) return nullptr;
    auto buffer = std::make_unique<SdlStreamingBuffer>(bytes, caps, static_cast<uint32_t>(format.BlockAlign()));
    if (!buffer->Open(format)) return nullptr;
    return buffer;
  }

 private:
  AudioSubsystem audio_;
};

class SdlWaveOut : public WaveOut {
 public:
  SdlWaveOut(MessageQueue* notify) : notify_(notify) {}
  ~SdlWaveOut() override {
    if (device_) SDL_CloseAudioDevice(device_);
  }
  bool Open(const PcmFormat& format) {
    device_ = OpenDevice(format, 1024, &SdlWaveOut::Callback, this, &silence_);
    if (device_) SDL_PauseAudioDevice(device_, 0);
    return device_ != 0;
  }
  bool Pause() override { return SetPaused(true); }
  bool Restart() override { return SetPaused(false); }
  bool Prepare(WaveHeader* header) override {
    if (!header->data || header->length == 0) return false;
    SDL_LockAudioDevice(device_);
    header->flags |= kHeaderPrepared;
    SDL_UnlockAudioDevice(device_);
    return true;
  }
  bool Write(WaveHeader* header) override {
    SDL_LockAudioDevice(device_);
    bool ok = (header->flags & kHeaderPrepared) && !(header->flags & kHeaderQueued) && queue_.Push(header);
    if (ok) header->flags = (header->flags & ~kHeaderDone) | kHeaderQueued;
    SDL_UnlockAudioDevice(device_);
    return ok;
  }
  bool Reset() override {
    SDL_LockAudioDevice(device_);
    while (WaveHeader* h = queue_.Pop()) HandBack(h);
    offset_ = 0;
    SDL_UnlockAudioDevice(device_);
    return true;
  }
  bool Unprepare(WaveHeader* header) override {
    SDL_LockAudioDevice(device_);
    bool ok = !(header->flags & kHeaderQueued);
    if (ok) header->flags &= ~kHeaderPrepared;
    SDL_UnlockAudioDevice(device_);
    return ok;
  }

 private:
  bool SetPaused(bool paused) {
    SDL_LockAudioDevice(device_);
    paused_ = paused;
    SDL_UnlockAudioDevice(device_);
    return true;
  }
  void HandBack(WaveHeader* h) {
    h->flags = (h->flags & ~kHeaderQueued) | kHeaderDone;
    notify_->Post({ThreadMessage::kBufferDone, h});
  }
  static void Callback(void* user, Uint8* out, int len) {
    auto* self = static_cast<SdlWaveOut*>(user);
    while (len > 0) {
      WaveHeader* h = self->paused_ ? nullptr : self->queue_.Front();
      if (!h) {
        std::memset(out, self->silence_, len);
        return;
      }
      uint32_t run = h->length - self->offset_;
      if (run > static_cast<uint32_t>(len)) run = static_cast<uint32_t>(len);
      std::memcpy(out, h->data + self->offset_, run);
      out += run;
      len -= static_cast<int>(run);
      self->offset_ += run;
      if (self->offset_ >= h->length) {
        self->queue_.Pop();
        self->offset_ = 0;
        self->HandBack(h);
      }
    }
  }

  AudioSubsystem audio_;
  MessageQueue* const notify_;
  SDL_AudioDeviceID device_ = 0;
  uint8_t silence_ = 0;
  // Guarded by the device lock.
  HeaderQueue queue_;
  uint32_t offset_ = 0;
  bool paused_ = false;
};

class Sdl : public Backend {
 public:
  std::unique_ptr<StreamingDevice> CreateStreamingDevice() override {
    auto device = std::make_unique<SdlStreamingDevice>();
    if (!device->ok()) return nullptr;
    return device;
  }
  // One device, the default output; SDL converts every standard format for it.
  int32_t WaveOutDeviceCount() override {
    AudioSubsystem audio;
    return audio.ok() ? 1 : 0;
  }
  bool WaveOutCaps(int32_t device, WaveCaps* caps) override {
    if (device != 0) return false;
    *caps = WaveCaps{};
    caps->formats = kWaveAllFormats;
    std::strncpy(caps->name, "default", sizeof caps->name - 1);
    return true;
  }
  std::unique_ptr<WaveOut> OpenWaveOut(int32_t device, const PcmFormat& format, MessageQueue* notify) override {
    if (device != 0 || !notify) return nullptr;
    auto wave = std::make_unique<SdlWaveOut>(notify);
    if (!wave->Open(format)) return nullptr;
    return wave;
  }
};
}  // namespace

Backend& SdlBackend() {
  static Sdl sdl;
  return sdl;
}

}  // namespace audio
