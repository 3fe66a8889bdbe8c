// The streaming-buffer path: a 24576-byte looping ring in four quarters.  Each quarter's
// event fires when that quarter has just been played, and the output thread refills it
// for its next pass.
#include <cstring>

#include "soundlib/output/device_paths.h"

namespace npdrx {
namespace {

constexpr uint32_t kStreamingCaps = audio::kCapsGetCurrentPosition2 | audio::kCapsGlobalFocus |
                                    audio::kCapsCtrlPositionNotify | audio::kCapsCtrlVolume |
                                    audio::kCapsCtrlPan | audio::kCapsCtrlFrequency;

audio::PcmFormat ToPcm(const StreamFormat& f) { return {f.bytesPerSample, f.channels, f.sampleRate}; }

void StreamingThread(SharedOutput* shared, OutputStreamDevice* device) {
  audio::Event* waits[5] = {&device->quarterDone[0], &device->quarterDone[1], &device->quarterDone[2],
                            &device->quarterDone[3], &device->stop};
  for (;;) {
    int32_t which = audio::WaitForAny(waits, 5);
    if (which == 4 || which < 0) return;
    uint8_t *first = nullptr, *second = nullptr;
    uint32_t firstBytes = 0, secondBytes = 0;
    // A quarter that cannot be locked (the buffer was lost) is skipped: it replays what it
    // held, and the next quarter is tried as usual.
    if (!device->streaming->Lock(static_cast<uint32_t>(kQuarterBytes * which), kQuarterBytes, &first,
                                 &firstBytes, &second, &secondBytes))
      continue;
    FillForDevice(*shared, first, static_cast<int32_t>(firstBytes));
    if (second) FillForDevice(*shared, second, static_cast<int32_t>(secondBytes));
    device->streaming->Unlock(first, firstBytes, second, secondBytes);
  }
}

void Release(OutputStreamDevice& device) {
  device.notify = nullptr;
  device.streaming.reset();
  device.primary.reset();
  device.device.reset();
}

}  // namespace

bool OpenStreamingPath(SharedOutput& shared, OutputStreamDevice& device) {
  audio::Backend& backend = audio::CurrentBackend();
  device.device = backend.CreateStreamingDevice();
  if (!device.device) return false;

  void* window = shared.cooperativeWindow;
  if (!window) window = backend.ForegroundWindow();
  if (!window) window = audio::DesktopWindow();
  const audio::PcmFormat format = ToPcm(shared.format);
  if (!device.device->SetCooperativeLevel(window, CooperativeLevel) ||
      !(device.primary = device.device->CreatePrimaryBuffer(audio::kCapsPrimaryBuffer | audio::kCapsCtrlVolume))) {
    Release(device);
    return false;
  }
  // What the primary buffer says to these three does not matter: the ring plays anyway.
  device.primary->Stop();
  device.primary->SetFormat(format);
  device.primary->Play(true);

  device.streaming = device.device->CreateStreamingBuffer(format, kRingBytes, kStreamingCaps);
  if (device.streaming) device.notify = device.streaming->Notify();
  audio::NotifyPosition positions[4];
  for (int q = 0; q < 4; ++q) {
    device.quarterDone[q].Reset();
    positions[q] = {static_cast<uint32_t>(((q + 1) % 4) * kQuarterBytes), &device.quarterDone[q]};
  }
  device.stop.Reset();
  if (!device.notify || !device.notify->SetNotificationPositions(positions, 4)) {
    Release(device);
    return false;
  }
  try {
    device.thread = std::thread(StreamingThread, &shared, &device);
  } catch (...) {
    Release(device);
    return false;
  }
  // The ring was zeroed at creation: its first pass plays silence while each quarter is
  // filled for its second pass.
  device.streaming->SetCurrentPosition(0);
  device.streaming->Play(true);
  return true;
}

void CloseStreamingPath(SharedOutput&, OutputStreamDevice& device) {
  device.stop.Set();
  if (device.thread.joinable()) device.thread.join();
  device.streaming->Stop();
  device.primary->Stop();
  Release(device);
}

}  // namespace npdrx
