// The streaming-buffer path: a 24576-byte looping ring in four quarters.  Each quarter's
// event fires when the play position is kRefillLeadBytes short of that quarter, and the
// output thread fills it then, close before it plays.  A ring whose users are all quiet
// rests until one of them speaks.
#include <cstring>

#include "soundlib/output/device_paths.h"

namespace npdrx {
namespace {

constexpr uint32_t kStreamingCaps = audio::kCapsGetCurrentPosition2 | audio::kCapsGlobalFocus |
                                    audio::kCapsCtrlPositionNotify | audio::kCapsCtrlVolume |
                                    audio::kCapsCtrlPan | audio::kCapsCtrlFrequency;

audio::PcmFormat ToPcm(const StreamFormat& f) { return {f.bytesPerSample, f.channels, f.sampleRate}; }

bool FillQuarter(SharedOutput& shared, OutputStreamDevice& device, int32_t quarter, bool* quiet) {
  uint8_t *first = nullptr, *second = nullptr;
  uint32_t firstBytes = 0, secondBytes = 0;
  if (!device.streaming->Lock(static_cast<uint32_t>(kQuarterBytes * quarter), kQuarterBytes, &first, &firstBytes,
                              &second, &secondBytes))
    return false;
  *quiet = FillForDevice(shared, first, static_cast<int32_t>(firstBytes));
  if (second) *quiet = FillForDevice(shared, second, static_cast<int32_t>(secondBytes)) && *quiet;
  device.streaming->Unlock(first, firstBytes, second, secondBytes);
  return true;
}

// A ring whose last two fills were quiet holds nothing still to be heard: the quarter
// being played and the one after it are silence.  It stops where it is.
constexpr int32_t kQuietFillsToRest = 2;

// Back from rest: the first quarter is filled at once and played from its start, and
// the events go on from there as after an open.  Events signalled before the ring
// stopped are dropped, or a quarter still to be played would be filled again.  False
// when the device does not play again (it could not be opened): the next wake tries again.
bool Resume(SharedOutput& shared, OutputStreamDevice& device) {
  for (audio::Event& e : device.quarterDone) e.Reset();
  bool quiet = false;
  FillQuarter(shared, device, 0, &quiet);
  device.streaming->SetCurrentPosition(0);
  return device.streaming->Play(true);
}

void StreamingThread(SharedOutput* shared, OutputStreamDevice* device) {
  audio::Event* waits[6] = {&device->quarterDone[0], &device->quarterDone[1], &device->quarterDone[2],
                            &device->quarterDone[3], &device->stop, &shared->wake};
  int32_t quietFills = 0;
  bool resting = false;
  for (;;) {
    int32_t which = audio::WaitForAny(waits, 6);
    if (which == 4 || which < 0) return;
    if (which == 5) {  // a user has something to play
      if (resting) resting = !Resume(*shared, *device);
      quietFills = 0;
      continue;
    }
    if (resting) continue;  // signalled before the ring stopped: nothing plays there now
    // A quarter that cannot be locked (the buffer was lost) is skipped: it replays what it
    // held, and the next quarter is tried as usual.
    bool quiet = false;
    if (!FillQuarter(*shared, *device, which, &quiet)) continue;
    quietFills = quiet ? quietFills + 1 : 0;
    // A user that speaks after this has signalled the wake event, which the next wait
    // takes: nothing said while the ring stops is missed.
    if (quietFills >= kQuietFillsToRest) {
      device->streaming->Stop();
      resting = true;
    }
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
    positions[q] = {static_cast<uint32_t>((q * kQuarterBytes + kRingBytes - kRefillLeadBytes) % kRingBytes),
                    &device.quarterDone[q]};
  }
  device.stop.Reset();
  shared.wake.Reset();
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
  // The ring was zeroed at creation: its first quarter plays silence while the next is
  // filled, and so on.
  device.streaming->SetCurrentPosition(0);
  device.streaming->Play(true);
  shared.streamingRuns.store(true, std::memory_order_release);
  return true;
}

void CloseStreamingPath(SharedOutput& shared, OutputStreamDevice& device) {
  shared.streamingRuns.store(false, std::memory_order_release);
  device.stop.Set();
  if (device.thread.joinable()) device.thread.join();
  device.streaming->Stop();
  device.primary->Stop();
  Release(device);
}

}  // namespace npdrx
