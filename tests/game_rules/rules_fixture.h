// A headless stage for the rules: the fake host with a clock that moves one frame period
// per reading (so every Wait releases at its first reading and the readings count the
// frames), keys from a pilot function, recorded sounds; a music port that records its
// calls; a plain white atlas whose boss masks a test can paint.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/shell/music_port.h"
#include "game/shell/zenti_m.h"
#include "platform/host/fake_host.h"

namespace zenti::testing {

class RecordingMusic : public MusicPort {
 public:
  void Init(void*) override { calls.push_back("Init"); }
  void PlayMusic(const char* fileName) override {
    calls.push_back(std::string("Play ") + fileName);
    if (onPlay) onPlay();
  }
  void StopMusic() override {
    calls.push_back("Stop");
    if (onStop) onStop();
  }
  void Trash() override { calls.push_back("Trash"); }
  std::vector<std::string> calls;
  std::function<void()> onPlay;
  std::function<void()> onStop;
};

// A white 528 by 1812 atlas: every boss mask is empty until a test paints it.
inline gfx::Bitmap WhiteAtlas() { return gfx::Bitmap(528, 1812, gfx::kWhite); }

// Gives glyph d of the white glyph row the colour DigitColour(d), so a test can read the
// digits PutNum drew on the window.
inline gfx::Pixel DigitColour(int d) { return 0x100000 * (d + 1) + 0x77; }
inline void PaintDigits(gfx::Bitmap& atlas) {
  for (int d = 0; d < 10; ++d)
    for (int y = 1780; y < 1796; ++y)
      for (int x = 256 + 8 * d; x < 264 + 8 * d; ++x) atlas.row(y)[x] = DigitColour(d);
}

// Paints a black rectangle into the mask of the boss picture that starts at atlas row
// `pictureRow`; (x, y) are relative to the boss's top-left corner.
inline void PaintMask(gfx::Bitmap& atlas, int pictureRow, int x, int y, int w, int h) {
  for (int yy = y; yy < y + h; ++yy)
    for (int xx = x; xx < x + w; ++xx) atlas.row(pictureRow + yy)[128 + xx] = gfx::kBlack;
}

class RulesTest : public ::testing::Test {
 protected:
  RulesTest() {
    host.SetClockStep(19);
    host.SetDispatchHook([this](host::FakeHost& h) {
      // Input is read once a frame, after the frame's wait: ask the pilot once a frame.
      if (pilot_ && h.ClockReads() != pilotFrame_) {
        pilotFrame_ = h.ClockReads();
        h.SetKeys(pilot_());
      }
      if (onDispatch_) onDispatch_();
    });
  }
  void SetUp() override { Build(WhiteAtlas()); }

  int Frames() const { return static_cast<int>(host.ClockReads()); }
  int Count(const std::string& wave) const {
    int n = 0;
    for (const auto& w : host.Waves()) n += w == wave;
    return n;
  }
  int WaveCount() const { return static_cast<int>(host.Waves().size()); }
  // Keys held from now on, asked again in every frame.
  void Pilot(std::function<host::KeySet()> pilot) {
    pilot_ = std::move(pilot);
    host.SetKeys(pilot_());
  }
  // Runs at every message dispatch, after the pilot.
  void OnDispatch(std::function<void()> hook) { onDispatch_ = std::move(hook); }

  void Build(gfx::Bitmap atlas) {
    form.reset();
    form = std::make_unique<Tform1>(host, music, std::move(atlas));
    form->SeedRandom(20261218);
  }

  GameVariables& v() { return form->v; }

  // The state GameMain leaves before a game: default options and continue point.
  void DefaultOptions() {
    v().SavedRound = v().SavedBossKind = 1;
    v().OptFighters = 2;
    v().GlyphRow = 1780;
  }

  // A stage of (round, kind) started as the game flow starts it.
  void BeginStage(int32_t round, int32_t kind) {
    DefaultOptions();
    v().Round = round;
    v().BossKind = kind;
    v().Lives = 3;
    form->StageStart();
  }

  // Runs stage frames until the boss has entered (its first routine call comes next).
  void SkipEntrance() {
    while (v().BossY < 16) form->StageFrame();
  }

  // Frees every bullet slot (a test that counts launches keeps the table from filling).
  void ClearBullets() {
    for (int i = 0; i < GameVariables::kBulletSlots; ++i) v().BulletY[i] = GameVariables::kFree;
  }

  int BusyBullets() const {
    int n = 0;
    for (int i = 0; i < GameVariables::kBulletSlots; ++i) n += form->v.BulletY[i] != GameVariables::kFree;
    return n;
  }

  host::FakeHost host;
  RecordingMusic music;
  int wavesBefore = 0;  // sounds recorded before the steps a test looks at
  std::function<host::KeySet()> pilot_;
  uint64_t pilotFrame_ = ~0ull;
  std::function<void()> onDispatch_;
  std::unique_ptr<Tform1> form;
};

// The direction 0..31 whose rates and signs a bullet carries at effective speed s.
inline int DirectionOf(const GameVariables& v, int slot, int s) {
  static const int kM[16] = {0, 13, 25, 36, 45, 53, 59, 63, 64, 63, 59, 53, 45, 36, 25, 13};
  for (int d = 0; d < 32; ++d) {
    const int sx = (d == 0 || d == 16) ? 0 : (d < 16 ? 1 : -1);
    const int sy = (d == 8 || d == 24) ? 0 : ((d >= 9 && d <= 23) ? 1 : -1);
    if (v.BulletRateX[slot] == kM[d % 16] * s && v.BulletRateY[slot] == kM[(d + 8) % 16] * s &&
        v.BulletSignX[slot] == sx && v.BulletSignY[slot] == sy)
      return d;
  }
  return -1;
}

}  // namespace zenti::testing
