// Any sequence of sound-effect calls a game can make, mixed with music, into the library's
// exports over a virtual device: the eight numbered slots, the local slot, songs started
// and stopped, the library opened (streaming device) and closed, and a fresh library that
// plays its music through the queued-buffer device.  The input is
//   device formats (2 bytes, little-endian) | failing device step (1 byte)
// then records
//   op (1 byte) | slot (1 byte, signed) | shape (1 byte) | length (2 bytes) | that many bytes
// where the shape picks width, channel count, rate and the sign of the length.  Results
// are checked against the exports' documented contract after every call (as far as they do
// not depend on how far the output thread has played); the sanitizers
// catch reads outside the caller's sound, leaks and races with the output thread.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "include/npdrx.h"
#include "platform/audio/virtual_backend.h"
#include "soundlib/output/shared_output.h"

namespace {

using fuzzing::PropertyFailed;

// Frames the device plays per consuming record (at most) and per input, so one input
// stays short whatever the music.
constexpr int32_t kFramesPerUnit = 64;
constexpr int32_t kFramesPerInput = 48 * 1024;
// A song costs a load and often a compilation; past this many per input the call is skipped.
constexpr int kSongsPerInput = 6;
// The device waits this long for the output thread's answer (the default is seconds).
constexpr int32_t kAnswerTimeoutMs = 250;

constexpr int32_t kRates[8] = {44100, 22050, 11025, 8000, 48000, 0, -22050, 1};

struct Shape {
  int32_t width, channels, rate;
  bool negativeLength;
};

Shape ShapeOf(uint8_t b) {
  return Shape{b & 3, (b >> 2) & 3, kRates[(b >> 4) & 7], (b & 0x80) != 0};
}

bool ValidShape(const Shape& s) { return s.width > 0 && s.channels > 0 && s.rate > 0; }

audio::VirtualBackend* g_device = nullptr;

class Session {
 public:
  Session(uint16_t formats, uint8_t failingStep) {
    audio::VirtualBackend::Config config;
    config.waveDevices = {formats & 0xFFFu};
    if (formats & 0x8000u) config.waveDevices.push_back(0xFFFu);  // a second device takes anything
    config.fail = failingStep < 8 ? static_cast<audio::VirtualBackend::Fail>(failingStep)
                                  : audio::VirtualBackend::Fail::kNone;
    config.answerTimeoutMs = kAnswerTimeoutMs;
    g_device->Configure(config);
  }

  ~Session() {
    // The numbered slots play our memory in place: the library lets go of it first.
    DRGL_Trash();
    npdrx::SelectOutput(0, 1, nullptr);
    g_device->ClearRecorded();
  }

  void Step(uint8_t op, int8_t slot, const Shape& shape, const uint8_t* bytes, size_t n) {
    switch (op % 13) {
      case 0:
      case 1:
        PlayNumbered(slot, shape, Keep(bytes, n), n);
        break;
      case 2:
        PlayAuto(shape, Keep(bytes, n), n);
        break;
      case 3:
        PlayLocal(shape, bytes, n);
        break;
      case 4: {
        const int32_t result = DRGL_StopSound(slot);
        if (result != (slot < 0 ? -1 : slot % 8)) PropertyFailed();
        if (slot >= 0 && DRGL_Check(slot % 8) != 0) PropertyFailed();
        break;
      }
      case 5: {
        const int32_t busy = DRGL_Check(slot);
        if (busy != 0 && busy != 1) PropertyFailed();
        if ((slot < 0 || slot > 8 || !open_) && busy != 0) PropertyFailed();
        break;
      }
      case 6:
        DRGL_StopSoundAll();
        for (int32_t s = 0; s < 8; ++s) {
          if (DRGL_Check(s) != 0) PropertyFailed();
        }
        break;
      case 7:
        DRGL_StopSoundLocal();
        if (DRGL_Check(8) != 0) PropertyFailed();
        break;
      case 8:
        Consume(static_cast<int32_t>(static_cast<uint8_t>(slot)) * kFramesPerUnit);
        break;
      case 9:
        open_ = DRGL_Init(nullptr) != nullptr;
        break;
      case 10:
        DRGL_Trash();
        open_ = false;
        for (int32_t s = 0; s <= 8; ++s) {
          if (DRGL_Check(s) != 0) PropertyFailed();
        }
        break;
      case 11:
        PlaySong(bytes, n, shape.negativeLength);
        break;
      default:  // a fresh library: its music goes to the queued-buffer device until DRGL_Init
        DRGL_Trash();
        open_ = false;
        npdrx::SelectOutput(0, 1, nullptr);
        break;
    }
  }

 private:
  // A numbered slot plays the caller's memory until it is stopped: held until the end.
  const uint8_t* Keep(const uint8_t* bytes, size_t n) {
    kept_.emplace_back(bytes, bytes + n);
    kept_.back().push_back(0);  // never empty, so the address is never null
    return kept_.back().data();
  }

  static int32_t Length(const Shape& shape, size_t n) {
    return shape.negativeLength ? -static_cast<int32_t>(n) - 1 : static_cast<int32_t>(n);
  }

  void PlayNumbered(int8_t slot, const Shape& shape, const uint8_t* sound, size_t n) {
    const int32_t result = DRGL_PlaySound(slot, sound, Length(shape, n), shape.width, shape.channels, shape.rate);
    const bool plays = open_ && slot >= 0 && ValidShape(shape);
    if (result != (plays ? slot % 8 : -1)) PropertyFailed();
  }

  void PlayAuto(const Shape& shape, const uint8_t* sound, size_t n) {
    const int32_t result = DRGL_PlaySoundAuto(sound, Length(shape, n), shape.width, shape.channels, shape.rate);
    const bool plays = open_ && ValidShape(shape);
    if (plays ? (result < 0 || result > 7) : result != -1) PropertyFailed();
  }

  // The local slot plays a copy: the bytes handed over are gone when the call returns.
  void PlayLocal(const Shape& shape, const uint8_t* bytes, size_t n) {
    std::vector<uint8_t> handed(bytes, bytes + n);
    const int32_t length = Length(shape, n);
    DRGL_PlaySoundLocal(handed.empty() ? nullptr : handed.data(), length, shape.width, shape.channels, shape.rate);
    handed.assign(handed.size(), 0x55);
    // Whether a sound still plays also depends on the output thread's pace; what cannot
    // play is certain: nothing before DRGL_Init, and an empty sound just stops the slot.
    if (!open_ || (ValidShape(shape) && (n == 0 || length <= 0))) {
      if (DRGL_Check(8) != 0) PropertyFailed();
    }
  }

  void PlaySong(const uint8_t* bytes, size_t n, bool emptySong) {
    if (++songs_ > kSongsPerInput) return;
    // The library copies what it keeps: the bytes go away at once.
    std::vector<uint8_t> handed(bytes, bytes + n);
    const int32_t result = emptySong ? DRGL_PlayMusicBuffer(nullptr, 0)
                                     : DRGL_PlayMusicBuffer(handed.data(), static_cast<int32_t>(handed.size()));
    if (result != 0 && result != 1) PropertyFailed();
    if (emptySong && result != 1) PropertyFailed();  // the empty song always starts
    handed.assign(handed.size(), 0xAA);
    if (n % 3 == 0) DRGL_StopMusic();
  }

  void Consume(int32_t frames) {
    frames = std::min(frames, kFramesPerInput - consumed_);
    if (frames <= 0) return;
    consumed_ += frames;
    g_device->Consume(frames);
    g_device->ClearRecorded();
  }

  std::deque<std::vector<uint8_t>> kept_;
  bool open_ = false;
  int songs_ = 0;
  int32_t consumed_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static audio::VirtualBackend device;  // never destroyed while a test can run
  g_device = &device;
  audio::SelectBackend(g_device);
  npdrx::SelectOutput(0, 1, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzing::Reader in{data, size};
  uint16_t formats = 0xFFF;
  uint8_t failing = 0xFF;
  in.Take(&formats, 2);
  in.Take(&failing, 1);
  Session session(formats, failing);
  uint8_t op = 0;
  while (in.Take(&op, 1)) {
    int8_t slot = 0;
    uint8_t shape = 0;
    uint16_t length = 0;
    if (!in.Take(&slot, 1) || !in.Take(&shape, 1) || !in.Take(&length, 2)) break;
    const size_t n = length < in.left ? length : in.left;
    session.Step(op, slot, ShapeOf(shape), in.at, n);
    in.at += n;
    in.left -= n;
  }
  return 0;
}
