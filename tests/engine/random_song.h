// Generated DRB songs for equivalence checks: every voice type, pitch and volume mode,
// release, sweep, vibrato, envelopes, tempo changes, sides, loops, scratch-buffer routing
// and modulation, with operands drawn across their whole ranges. The generator uses its
// own integer random source, so a seed gives the same bytes with every compiler and library.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/engine/drb_builder.h"

namespace npdrx::test {

class SongDice {
 public:
  explicit SongDice(uint64_t seed) : state_(seed) {}
  uint64_t Next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int In(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  bool Chance(int percent) { return In(0, 99) < percent; }
  template <typename T>
  T Of(std::initializer_list<T> values) {
    return values.begin()[In(0, static_cast<int>(values.size()) - 1)];
  }

 private:
  uint64_t state_;
};

class RandomSong {
 public:
  explicit RandomSong(uint64_t seed) : dice_(seed) {}

  Bytes Build() {
    DrbBuilder b;
    b.title = "random";
    for (int i = 0, n = dice_.In(0, 4); i < n; ++i) {
      std::vector<int8_t> wave(32);
      for (auto& s : wave) s = static_cast<int8_t>(dice_.In(-128, 127));
      b.waves.push_back({static_cast<uint8_t>(dice_.In(0, 5)), wave});
    }
    for (int i = 0, n = dice_.In(0, 3); i < n; ++i) {
      std::vector<int8_t> values(static_cast<size_t>(dice_.Of({0, 1, 3, 8, 20})));
      for (auto& v : values) v = static_cast<int8_t>(dice_.In(-60, 60));
      b.envelopes.push_back({static_cast<uint8_t>(dice_.In(0, 3)), values});
    }
    const int channels = dice_.Of({1, 2, 3, 4, 6, 8, 10});
    for (int c = 0; c < channels; ++c) b.streams.push_back(Stream());
    return b.Build();
  }

 private:
  void Op(std::initializer_list<uint8_t> bytes) { s_.insert(s_.end(), bytes); }
  uint8_t Byte(int lo, int hi) { return static_cast<uint8_t>(dice_.In(lo, hi)); }

  void Length() {
    if (dice_.Chance(4)) return Op({0xFF, Byte(0, 1), Byte(0, 255)});
    Op({dice_.Chance(6) ? uint8_t{0} : Byte(1, 20)});
  }

  void Note() {
    // Register pitches are meaningful from note 36 on; other modes take any note.
    s_.push_back(dice_.Chance(80) ? Byte(24, 108) : Byte(0, 127));
    Length();
  }

  void VoiceType() {
    const uint8_t type = dice_.Chance(92) ? dice_.Of<uint8_t>({0, 1, 2, 3, 4, 13, 14}) : dice_.Of<uint8_t>({5, 15});
    Op({0xFE, static_cast<uint8_t>(type | (dice_.Chance(20) ? 0x80 : 0))});
    if (type == 13 || type == 14) Op({0xF0, 3});  // register voices want register pitches
  }

  // One setting code with operands from its whole range, now and then an odd one.
  void Setting() {
    switch (dice_.In(0, 23)) {
      case 0: Op({0x81, dice_.Chance(10) ? uint8_t{0} : Byte(1, 255)}); break;
      case 1: Op({0x82, dice_.Chance(40) ? uint8_t{0} : Byte(1, 60)}); break;
      case 2: Op({0x83, dice_.Chance(70) ? Byte(0, 6) : Byte(0, 255)}); break;
      case 3: Op({0x84, dice_.Chance(70) ? static_cast<uint8_t>(dice_.In(-20, 20)) : Byte(0, 255)}); break;
      case 4: Op({dice_.Of<uint8_t>({0x85, 0x86}), Byte(0, 255)}); break;
      case 5: Op({0x87, Byte(0, 3)}); break;
      case 6: Op({dice_.Of<uint8_t>({0x88, 0x89}), Byte(0, 255)}); break;
      case 7: {
        const int period = dice_.Chance(3) ? 0 : dice_.In(40, 700);
        Op({0x90, static_cast<uint8_t>(period >> 8), static_cast<uint8_t>(period)});
        break;
      }
      case 8: Op({0xA0, 0, Byte(0, 30)}); break;
      case 9: Op({0xA1, Byte(0, 30)}); break;
      case 10: Op({0xA2, Byte(0, 6)}); break;
      case 11: Op({0xA3, static_cast<uint8_t>(dice_.In(-8, 8))}); break;
      case 12: Op({0xA4, Byte(0, 3)}); break;
      case 13: Op({0xB8, Byte(0, 4), Byte(0, 4)}); break;
      case 14: Op({0xF0, dice_.Chance(90) ? Byte(0, 3) : Byte(4, 9)}); break;
      case 15: Op({0xF1, dice_.Chance(95) ? Byte(0, 1) : uint8_t{2}}); break;
      case 16: Op({0xF8, dice_.Chance(70) ? static_cast<uint8_t>(Byte(0, 8) << 4 | Byte(0, 4)) : Byte(0, 255)}); break;
      case 17: Op({0xF9, dice_.Chance(70) ? static_cast<uint8_t>(Byte(0, 3) << 4 | Byte(0, 4)) : Byte(0, 255)}); break;
      case 18: Op({0xFD, dice_.Chance(50) ? Byte(0, 7) : Byte(0, 255)}); break;
      case 19: VoiceType(); break;
      case 20: Op({dice_.Of<uint8_t>({0xA8, 0xB2})}); break;
      case 21:
      case 22:  // routing and modulation together, so that modulated voices also feed others
        Op({0xF8, static_cast<uint8_t>((dice_.Chance(30) ? 0 : Byte(1, 8)) << 4 | Byte(0, 3))});
        Op({0xF9, static_cast<uint8_t>(Byte(0, 2) << 4 | Byte(0, 3))});
        break;
      default: Op({0xE1, 0, Byte(1, 4)}), Note(), Note(), Op({0xE3, 0}); break;
    }
  }

  Bytes Stream() {
    s_.clear();
    VoiceType();
    Op({0x81, Byte(0, 255)});
    for (int i = 0, n = dice_.In(0, 4); i < n; ++i) Setting();
    if (dice_.Chance(85)) Op({0xE0});  // loop point
    for (int i = 0, n = dice_.In(3, 30); i < n; ++i) {
      const int what = dice_.In(0, 9);
      if (what < 5) {
        Note();
      } else if (what < 6) {
        Op({0x80});
        Length();
      } else {
        Setting();
      }
    }
    if (dice_.Chance(97)) s_.push_back(0xFF);  // the rest: a stream that just stops
    return s_;
  }

  SongDice dice_;
  Bytes s_;
};

}  // namespace npdrx::test
