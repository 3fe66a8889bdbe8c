/*
 * Stands in for a sound card without playing anything: time moves only while Consume is called,
 * and the bytes a device would have played are appended to a record that can be read back.
 * Devices, buffers and the backend share one Impl and its mutex, and each step also updates a
 * status snapshot. Consume drives the streaming buffer if one is open, otherwise the wave device.
 * While it waits for the client to refill or write, the mutex is released, so the client has to
 * run on another thread to answer before the timeout. Devices keep a bare pointer to Impl and must
 * be destroyed before the backend.
 */
#include "platform/audio/virtual_backend.h"

#include <chrono>
#include <cstring>

namespace audio {

class VirtualBuffer;
class VirtualWaveOut;

// Devices lock this even in their destructors. The mutex is not recursive, so code that holds it
// must not call a public method of the backend or of a device.
struct VirtualBackend::Impl {
  mutable std::mutex lock;
  std::condition_variable changed;  // an unlock, a write, a device closing
  Config config;
  Status status;
  std::vector<uint8_t> recorded;
  // Not owned: the client holds the objects, and their destructors put these back to null. Null
  // also means that a new one may be opened, since there is at most one of each at a time.
  VirtualBuffer* streaming = nullptr;
  VirtualWaveOut* wave = nullptr;
  // Changes whenever a device opens or closes: a player woken from a wait checks it before
  // touching its device again (a new device may sit at the old address).
  uint64_t generation = 0;

  // One step at most is set to fail at a time. Call with the lock held, because Configure can
  // replace the config from another thread.
  bool Fails(Fail step) const { return config.fail == step; }
  std::chrono::milliseconds Timeout() const { return std::chrono::milliseconds(config.answerTimeoutMs); }
};

namespace {
class VirtualNotify : public PositionNotify {
 public:
  explicit VirtualNotify(VirtualBackend::Impl* impl) : impl_(impl) {}
  bool SetNotificationPositions(const NotifyPosition* positions, int32_t count) override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    // A refused call leaves the earlier positions in force.
    if (impl_->Fails(VirtualBackend::Fail::kPositions)) return false;
    positions_.assign(positions, positions + count);
    impl_->status.notifyOffsets.clear();
    for (const NotifyPosition& p : positions_) impl_->status.notifyOffsets.push_back(p.offset);
    return true;
  }
  std::vector<NotifyPosition> positions_;  // guarded by impl_->lock

 private:
  VirtualBackend::Impl* impl_;
};
}  // namespace

class VirtualBuffer : public SoundBuffer {
 public:
  VirtualBuffer(VirtualBackend::Impl* impl, bool primary, const PcmFormat& format, uint32_t bytes, uint32_t caps)
      : impl_(impl), primary_(primary), format_(format), ring_(bytes, 0), notify_(impl) {
    hasNotify_ = (caps & kCapsCtrlPositionNotify) != 0;
  }
  // The generation changes before the wake-up, so a PlayFrames still waiting on this buffer sees
  // that it is gone and returns without reading a member. The primary buffer is never played, so
  // closing it leaves the generation alone.
  ~VirtualBuffer() override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (primary_) {
      impl_->status.primaryOpen = impl_->status.primaryPlaying = false;
    } else {
      impl_->status.streamingOpen = impl_->status.streamingPlaying = false;
      impl_->streaming = nullptr;
      ++impl_->generation;
    }
    impl_->changed.notify_all();
  }
  bool Stop() override {
    {
      // The inner scope gives the mutex back before the notify, so a player woken by it can go on
      // at once. The position is kept, and a later Play continues from there.
      std::lock_guard<std::mutex> hold(impl_->lock);
      playing_ = false;
      (primary_ ? impl_->status.primaryPlaying : impl_->status.streamingPlaying) = false;
    }
    impl_->changed.notify_all();
    return true;
  }
  bool SetFormat(const PcmFormat& format) override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (!primary_) return false;
    format_ = format;
    impl_->status.primaryFormat = format;
    return true;
  }
  // Produces no sound by itself; it only lets the next Consume take frames.
  bool Play(bool looping) override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    playing_ = true;
    looping_ = looping;
    if (primary_) {
      impl_->status.primaryPlaying = true;
    } else {
      impl_->status.streamingPlaying = true;
      impl_->status.streamingLooping = looping;
    }
    return true;
  }
  bool SetCurrentPosition(uint32_t offset) override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (primary_ || offset >= ring_.size()) return false;
    // Rounds down to a whole frame: with 4-byte frames, offset 4099 becomes 4096. PlayFrames
    // compares positions exactly, so a position off the frame grid would step past the registered
    // offsets.
    position_ = offset - offset % format_.BlockAlign();
    impl_->status.playPosition = position_;
    return true;
  }
  // The lock is held from Lock to Unlock, so the player never reads half-written bytes.
  bool Lock(uint32_t offset, uint32_t bytes, uint8_t** first, uint32_t* firstBytes, uint8_t** second,
            uint32_t* secondBytes) override {
    // A refused Lock does not take the mutex, so it must not be followed by Unlock.
    if (primary_ || offset >= ring_.size() || bytes > ring_.size()) return false;
    // Locked by hand because it has to outlast this call. The same thread must call Unlock, and
    // until then it must not call anything else that takes the mutex, or it would block on itself.
    impl_->lock.lock();
    // Bytes from the offset to the end of the ring. In a ring of 16, a Lock of 8 bytes at 12 has a
    // tail of 4: the first region is bytes 12 to 15, the second bytes 0 to 3.
    uint32_t tail = static_cast<uint32_t>(ring_.size()) - offset;
    *first = ring_.data() + offset;
    *firstBytes = bytes < tail ? bytes : tail;
    *second = bytes > tail ? ring_.data() : nullptr;
    *secondBytes = bytes > tail ? bytes - tail : 0;
    return true;
  }
  bool Unlock(uint8_t*, uint32_t, uint8_t*, uint32_t) override {
    // Counted while the mutex is still held; this count is what PlayFrames takes as the client's
    // answer to a signal.
    ++unlocks_;
    impl_->lock.unlock();
    impl_->changed.notify_all();
    return true;
  }
  PositionNotify* Notify() override { return hasNotify_ ? &notify_ : nullptr; }

  // Called with impl_->lock held.
  int32_t PlayFrames(std::unique_lock<std::mutex>& hold, int32_t frames) {
    // Goes one frame at a time so that no offset is passed unnoticed. With a 16-byte ring, 4-byte
    // frames and offsets 0 and 8, starting at 0, the events fire after the second frame and,
    // through the wrap, after the fourth. The result is below the request if the buffer stops or
    // closes.
    int32_t played = 0;
    const uint32_t block = static_cast<uint32_t>(format_.BlockAlign());
    // A local copy, since the wait below releases the mutex and this object may be destroyed
    // meanwhile; Impl can then still be reached without going through a member.
    VirtualBackend::Impl* const impl = impl_;
    const uint64_t generation = impl->generation;
    while (played < frames && playing_) {
      impl_->recorded.insert(impl_->recorded.end(), ring_.begin() + position_, ring_.begin() + position_ + block);
      ++played;
      position_ += block;
      if (position_ >= ring_.size()) {
        position_ = 0;
        if (!looping_) playing_ = false;
      }
      impl_->status.playPosition = position_;
      for (const NotifyPosition& p : notify_.positions_) {
        if (p.offset != position_) continue;
        // Answered by the next unlock: one made before the signal (a client filling
        // ahead of the position) does not count. A buffer stopped meanwhile plays no more.
        p.event->Set();
        // The mutex is held from the signal to the wait, so the client cannot slip an unlock in
        // before the count is taken. If no answer comes in time, playing goes on with whatever the
        // ring holds.
        const uint64_t unlocksBefore = unlocks_;
        impl->changed.wait_for(hold, impl->Timeout(), [&] {
          // The generation must be tested first: once it differs, the other two operands would
          // read a destroyed buffer.
          return impl->generation != generation || unlocks_ > unlocksBefore || !playing_;
        });
        if (impl->generation != generation) return played;
      }
    }
    return played;
  }

 private:
  VirtualBackend::Impl* impl_;
  const bool primary_;
  PcmFormat format_;
  std::vector<uint8_t> ring_;
  VirtualNotify notify_;
  bool hasNotify_ = false;
  // The rest is guarded by impl_->lock.
  bool playing_ = false;
  bool looping_ = false;
  uint32_t position_ = 0;
  uint64_t unlocks_ = 0;
};

namespace {
class VirtualStreamingDevice : public StreamingDevice {
 public:
  explicit VirtualStreamingDevice(VirtualBackend::Impl* impl) : impl_(impl) {}
  ~VirtualStreamingDevice() override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->status.streamingDeviceOpen = false;
  }
  bool SetCooperativeLevel(void* window, int32_t level) override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (impl_->Fails(VirtualBackend::Fail::kCooperativeLevel)) return false;
    impl_->status.cooperativeWindow = window;
    impl_->status.cooperativeLevel = level;
    return true;
  }
  std::unique_ptr<SoundBuffer> CreatePrimaryBuffer(uint32_t caps) override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (impl_->Fails(VirtualBackend::Fail::kPrimaryBuffer) || !(caps & kCapsPrimaryBuffer)) return nullptr;
    impl_->status.primaryOpen = true;
    // Has no bytes and is not entered in Impl, so Consume never plays it; it only reports its
    // format and play state.
    return std::make_unique<VirtualBuffer>(impl_, true, PcmFormat{}, 0, caps);
  }
  std::unique_ptr<SoundBuffer> CreateStreamingBuffer(const PcmFormat& format, uint32_t bytes,
                                                     uint32_t caps) override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (impl_->Fails(VirtualBackend::Fail::kStreamingBuffer) || impl_->streaming || bytes == 0) return nullptr;
    // This failure still yields a buffer, but one whose Notify returns null; the status shows the
    // reduced capabilities too.
    if (impl_->Fails(VirtualBackend::Fail::kNotify)) caps &= ~kCapsCtrlPositionNotify;
    auto buffer = std::make_unique<VirtualBuffer>(impl_, false, format, bytes, caps);
    impl_->streaming = buffer.get();
    ++impl_->generation;
    VirtualBackend::Status& s = impl_->status;
    s.streamingOpen = true;
    s.streamingBytes = bytes;
    s.streamingCaps = caps;
    s.streamingFormat = format;
    s.playPosition = 0;
    s.notifyOffsets.clear();
    return buffer;
  }

 private:
  VirtualBackend::Impl* impl_;
};
}  // namespace

class VirtualWaveOut : public WaveOut {
 public:
  VirtualWaveOut(VirtualBackend::Impl* impl, const PcmFormat& format, MessageQueue* notify)
      : impl_(impl), format_(format), notify_(notify) {}
  // Headers still queued get no done message here; only Reset or playing them out hands them back.
  ~VirtualWaveOut() override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    impl_->wave = nullptr;
    ++impl_->generation;
    impl_->status.waveOpen = false;
    impl_->status.waveQueued = 0;
    impl_->changed.notify_all();
  }
  bool Pause() override { return SetPaused(true); }
  bool Restart() override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    ++impl_->status.waveRestarts;
    paused_ = impl_->status.wavePaused = false;
    impl_->changed.notify_all();
    return true;
  }
  bool Prepare(WaveHeader* header) override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (!header->data || header->length == 0) return false;
    header->flags |= kHeaderPrepared;
    return true;
  }
  bool Write(WaveHeader* header) override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (!(header->flags & kHeaderPrepared) || (header->flags & kHeaderQueued)) return false;
    if (!queue_.Push(header)) return false;
    // Changed only after the push succeeded, so a refused header keeps its flags. The queued flag
    // bars a second Write and an Unprepare until the header is handed back.
    header->flags = (header->flags & ~kHeaderDone) | kHeaderQueued;
    ++impl_->status.waveWrites;
    impl_->status.waveQueued = queue_.Count();
    // Wakes a PlayFrames that is waiting on an empty queue.
    impl_->changed.notify_all();
    return true;
  }
  bool Reset() override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    while (WaveHeader* h = queue_.Pop()) HandBack(h);
    // The front header may have been partly played; the next one written must start at its first
    // byte. A pause stays in force.
    offset_ = 0;
    impl_->status.waveQueued = 0;
    return true;
  }
  bool Unprepare(WaveHeader* header) override {
    std::lock_guard<std::mutex> hold(impl_->lock);
    if (header->flags & kHeaderQueued) return false;
    header->flags &= ~kHeaderPrepared;
    return true;
  }

  // Called with impl_->lock held.
  int32_t PlayFrames(std::unique_lock<std::mutex>& hold, int32_t frames) {
    // Unlike the streaming buffer, this waits only when the queue runs empty, and gives up after
    // the timeout with the frames played so far. While paused it returns at once.
    int32_t played = 0;
    const uint32_t block = static_cast<uint32_t>(format_.BlockAlign());
    VirtualBackend::Impl* const impl = impl_;
    const uint64_t generation = impl->generation;
    while (played < frames && !paused_) {
      if (!queue_.Count() &&
          !impl->changed.wait_for(hold, impl->Timeout(), [&] {
            return impl->generation != generation || paused_ || queue_.Count() > 0;
          }))
        break;
      // The wait also ends for a closed device or a pause, so both are checked before the queue is
      // touched; after a close, only locals are used.
      if (impl->generation != generation || paused_) break;
      WaveHeader* h = queue_.Front();
      impl_->recorded.insert(impl_->recorded.end(), h->data + offset_, h->data + offset_ + block);
      ++played;
      offset_ += block;
      // Done when no whole frame is left: with 4-byte frames, a header of 10 bytes plays 8 and its
      // last 2 are dropped.
      if (offset_ + block > h->length) {
        queue_.Pop();
        offset_ = 0;
        impl_->status.waveQueued = queue_.Count();
        HandBack(h);
      }
    }
    return played;
  }

 private:
  bool SetPaused(bool paused) {
    std::lock_guard<std::mutex> hold(impl_->lock);
    paused_ = impl_->status.wavePaused = paused;
    return true;
  }
  void HandBack(WaveHeader* h) {
    // The flags are settled before the message goes out, so the receiving thread finds a header it
    // can unprepare or write again.
    h->flags = (h->flags & ~kHeaderQueued) | kHeaderDone;
    notify_->Post({ThreadMessage::kBufferDone, h});
  }

  VirtualBackend::Impl* impl_;
  const PcmFormat format_;
  MessageQueue* const notify_;
  // Guarded by impl_->lock.
  HeaderQueue queue_;
  uint32_t offset_ = 0;
  bool paused_ = false;
};

VirtualBackend::VirtualBackend(Config config) : impl_(new Impl) { impl_->config = std::move(config); }
VirtualBackend::~VirtualBackend() { delete impl_; }

// Takes effect from the next check: open devices stay open, and a wait already begun keeps its old
// timeout.
void VirtualBackend::Configure(Config config) {
  std::lock_guard<std::mutex> hold(impl_->lock);
  impl_->config = std::move(config);
}

int32_t VirtualBackend::Consume(int32_t frames) {
  // A unique_lock, because PlayFrames has to release it while waiting.
  std::unique_lock<std::mutex> hold(impl_->lock);
  if (impl_->streaming) return impl_->streaming->PlayFrames(hold, frames);
  if (impl_->wave) return impl_->wave->PlayFrames(hold, frames);
  return 0;
}

std::vector<uint8_t> VirtualBackend::Recorded() const {
  std::lock_guard<std::mutex> hold(impl_->lock);
  // A copy, gathered over all devices since the last ClearRecorded.
  return impl_->recorded;
}

void VirtualBackend::ClearRecorded() {
  std::lock_guard<std::mutex> hold(impl_->lock);
  impl_->recorded.clear();
}

VirtualBackend::Status VirtualBackend::GetStatus() const {
  std::lock_guard<std::mutex> hold(impl_->lock);
  return impl_->status;
}

std::unique_ptr<StreamingDevice> VirtualBackend::CreateStreamingDevice() {
  std::lock_guard<std::mutex> hold(impl_->lock);
  if (impl_->Fails(Fail::kCreateDevice)) return nullptr;
  ++impl_->status.streamingDevicesCreated;
  impl_->status.streamingDeviceOpen = true;
  return std::make_unique<VirtualStreamingDevice>(impl_);
}

int32_t VirtualBackend::WaveOutDeviceCount() {
  std::lock_guard<std::mutex> hold(impl_->lock);
  return static_cast<int32_t>(impl_->config.waveDevices.size());
}

bool VirtualBackend::WaveOutCaps(int32_t device, WaveCaps* caps) {
  std::lock_guard<std::mutex> hold(impl_->lock);
  if (device < 0 || device >= static_cast<int32_t>(impl_->config.waveDevices.size())) return false;
  *caps = WaveCaps{};
  // Each entry of waveDevices is one device's format mask, so the length of the list is the device
  // count.
  caps->formats = impl_->config.waveDevices[device];
  std::strncpy(caps->name, "virtual", sizeof caps->name - 1);
  return true;
}

std::unique_ptr<WaveOut> VirtualBackend::OpenWaveOut(int32_t device, const PcmFormat& format, MessageQueue* notify) {
  std::lock_guard<std::mutex> hold(impl_->lock);
  if (impl_->Fails(Fail::kWaveOpen) || impl_->wave || !notify || device < 0 ||
      device >= static_cast<int32_t>(impl_->config.waveDevices.size()))
    return nullptr;
  auto wave = std::make_unique<VirtualWaveOut>(impl_, format, notify);
  impl_->wave = wave.get();
  // A Consume still waiting on an earlier device ends even if this one has the same address. The
  // counts of opens, writes and restarts run on across devices.
  ++impl_->generation;
  Status& s = impl_->status;
  ++s.waveOpens;
  s.waveOpen = true;
  s.waveDevice = device;
  s.waveFormat = format;
  s.wavePaused = false;
  s.waveQueued = 0;
  return wave;
}

void* VirtualBackend::ForegroundWindow() {
  std::lock_guard<std::mutex> hold(impl_->lock);
  return impl_->config.foregroundWindow;
}

}  // namespace audio
