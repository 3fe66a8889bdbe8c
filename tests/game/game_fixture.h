// A headless window for the shell and presentation: the fake host with a clock that moves
// one frame period per reading (so every Wait is one reading), a recording music port and
// a synthetic atlas in which every screen pixel is distinct and every small sprite is a
// coloured square with a one-pixel transparent border.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "game/presentation/atlas_layout.h"
#include "game/shell/music_port.h"
#include "game/shell/zenti_m.h"
#include "platform/host/fake_host.h"

namespace zenti::testing {

inline constexpr uint32_t kFrameMs = 19;

// Distinct, never pure white or black, for the opaque screen zone.
inline gfx::Pixel ScreenPixel(int x, int y) {
  return 0x010101u + ((static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u)) % 0xFEFEFEu;
}
inline gfx::Pixel SpriteColour(int row) { return 0x102030u + 0x0B0907u * static_cast<uint32_t>(row); }

inline constexpr gfx::Pixel kBossColour = 0xC04080;

inline gfx::Bitmap TestAtlas() {
  gfx::Bitmap atlas(528, 1812, gfx::kWhite);
  for (int y = 0; y < 1812; ++y)
    for (int x = 256; x < 512; ++x) atlas.row(y)[x] = ScreenPixel(x, y);
  for (int r = 0; r < 16; ++r) {
    // The gauge-bar row is a 2-pixel bar over all 16 rows, as in the real atlas.
    const int x0 = 1, x1 = r == kStripGaugeBar ? 2 : 15, y0 = r == kStripGaugeBar ? 0 : 1,
              y1 = r == kStripGaugeBar ? 16 : 15;
    for (int y = y0; y < y1; ++y)
      for (int x = x0 - (r == kStripGaugeBar); x < x1; ++x) {
        atlas.row(16 * r + y)[512 + x] = SpriteColour(r);
        atlas.row(256 + 16 * r + y)[512 + x] = gfx::kBlack;
      }
  }
  // The round 1, kind 1 boss (row 0): a block in columns 20..87, rows 30..99.
  for (int y = 30; y < 100; ++y)
    for (int x = 20; x < 88; ++x) {
      atlas.row(y)[x] = kBossColour;
      atlas.row(y)[kBossMaskX + x] = gfx::kBlack;
    }
  return atlas;
}

class GameTest : public ::testing::Test {
 public:
  // Keys held over frame ranges [from, to).
  struct Hold {
    uint64_t from, to;
    host::KeySet keys;
  };

 protected:
  // Also called again by table tests, for a fresh window per case.
  void SetUp() override {
    form.reset();
    host = host::FakeHost();
    music.calls.clear();
    host.SetClockStep(kFrameMs);
    form = std::make_unique<Tform1>(host, music, TestAtlas());
    form->SeedRandom(7);
    form->v.GlyphRow = kGlyphsWhite;
  }

  GameVariables& v() { return form->v; }
  gfx::Bitmap& window() { return host.WindowSurface(); }

  // Keys by frame: frame n is the n-th clock reading from now (one per Wait on this clock).
  void Pilot(std::function<host::KeySet(uint64_t frame)> keysOf) {
    const uint64_t first = host.ClockReads();
    host.SetKeys(keysOf(0));
    host.SetDispatchHook([first, keysOf](host::FakeHost& h) { h.SetKeys(keysOf(h.ClockReads() - first)); });
  }

  // True when the window's w by h rectangle at (wx, wy) equals the atlas's at (ax, ay).
  bool WindowShowsAtlas(int wx, int wy, int ax, int ay, int w, int h) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (gfx::GetPixel(window(), wx + x, wy + y) != gfx::GetPixel(form->ImageBoss, ax + x, ay + y))
          return false;
    return true;
  }

  void Script(std::vector<Hold> holds) {
    Pilot([holds](uint64_t frame) {
      host::KeySet keys;
      for (const Hold& h : holds)
        if (frame >= h.from && frame < h.to)
          for (int k = 0; k <= static_cast<int>(host::Key::F1); ++k)
            if (h.keys.Has(static_cast<host::Key>(k))) keys.Set(static_cast<host::Key>(k), true);
      return keys;
    });
  }

  // The starfield as the play field shows it at window (x, y), y in 16..239.
  gfx::Pixel Star(int x, int y) const { return ScreenPixel(256 + x, (v_const().ScrollY + y - 16) & 255); }
  const GameVariables& v_const() const { return form->v; }

  host::FakeHost host;
  MusicRecorder music;
  std::unique_ptr<Tform1> form;
};

}  // namespace zenti::testing
