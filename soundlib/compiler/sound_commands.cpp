// Channel commands that shape the sound: volume, sides, release and sweep, detune, LFO,
// envelope, modes, modulation routing, wave parameter and voice type.
#include "soundlib/compiler/channel_compiler.h"
#include "soundlib/compiler/compile_status.h"
#include "soundlib/engine/byte_codes.h"

namespace npdrx::compiler {
namespace {
constexpr int32_t kChannelC = 2;
constexpr int32_t kMaxLevel = 255;
constexpr int32_t kGameboyMaxLevel = 16;
}  // namespace

bool ChannelCompiler::ReadPair(Range first, Range second, Pair* pair) {
  *pair = Pair{};
  if (in_.Peek() == ',') {
    in_.NextNonBlank();
  } else {
    ReadNumberResult n = in_.ReadNumber();
    if (!n.has_digits || !first.Holds(n.value)) return false;
    pair->first = {true, n.value};
    if (in_.Peek() != ',') return true;
    in_.NextNonBlank();
  }
  pair->two_values = true;
  ReadNumberResult n = in_.ReadNumber();
  if (!n.has_digits) return true;
  if (!second.Holds(n.value)) return false;
  pair->second = {true, n.value};
  return true;
}

// "v" and "@v": one value sets both sides (single mode), "a,b" sets them apart.
int32_t ChannelCompiler::Volume(bool fine) {
  bool gameboy = song_.chip_mode == ChipMode::kGameboy;
  volume_step_shift_ = fine || gameboy ? 0 : 4;
  Range range = {0, fine ? 255 : 15};
  if (!fine && gameboy && state_.channel == kChannelC) range.max = 3;
  ReaderPosition at = in_.LastTaken();
  Pair pair;
  if (!ReadPair(range, range, &pair)) return kVolumeValue;
  state_.volume_set = true;
  int32_t loudest = pair.first.value > pair.second.value ? pair.first.value : pair.second.value;
  if (!fine && gameboy && state_.channel > kChannelC && loudest > 0 && !state_.gameboy_volume_warned) {
    state_.gameboy_volume_warned = true;
    std::string v = std::to_string(loudest), fine_v = std::to_string(loudest * 16 > 255 ? 255 : loudest * 16);
    WarnAbout(WarningKind::kGameboyVolume, at,
              "'v" + v + "' on GAMEBOY " + ChannelLabel() + " is as soft as '@v" + v +
                  "', a sixteenth of an ordinary 'v" + v + "': write '@v" + fine_v + "' for that loudness");
  }
  int32_t shift = volume_step_shift_;
  if (!pair.two_values) {
    state_.level = pair.first.value << shift;
    state_.second_level = -1;
    Put(drb::kVolume);
    Put(static_cast<uint8_t>(state_.level));
    return 0;
  }
  if (pair.first.given) {
    state_.level = pair.first.value << shift;
    Put(drb::kVolumeA);
    Put(static_cast<uint8_t>(state_.level));
  }
  if (pair.second.given) {
    state_.second_level = pair.second.value << shift;
    Put(drb::kVolumeB);
    Put(static_cast<uint8_t>(state_.second_level));
  }
  return 0;
}

// "(" and ")": one step of the last "v" or "@v" up or down, both sides at once.
int32_t ChannelCompiler::VolumeStep(int32_t c) {
  bool up = (c == '(') == (song_.volume_direction == Direction::kNormal);
  int32_t step = (1 << volume_step_shift_) * (up ? 1 : -1);
  int32_t limit = song_.chip_mode == ChipMode::kGameboy ? kGameboyMaxLevel : kMaxLevel;
  // Up may not pass the top, down may not fall below 0; a level above the top (an "@v"
  // under GAMEBOY) may still step down.
  auto fits = [&](int32_t level) { return up ? level + step <= limit : level + step >= 0; };
  bool single = state_.second_level < 0;
  if (!fits(state_.level)) return kVolumeStepRange;
  if (!single && !fits(state_.second_level)) return kVolumeStepRange;
  state_.level += step;
  if (single) {
    Put(drb::kVolume);
    Put(static_cast<uint8_t>(state_.level));
    return 0;
  }
  state_.second_level += step;
  Put(drb::kVolumeA);
  Put(static_cast<uint8_t>(state_.level));
  Put(drb::kVolumeB);
  Put(static_cast<uint8_t>(state_.second_level));
  return 0;
}

// "~" and "_": without a number the amount of the channel's previous one.
int32_t ChannelCompiler::VolumeUpDown(int32_t* amount, uint8_t code) {
  if (!ReadOptional(*amount, {0, 255}, amount)) return kVolumeUpDownValue;
  Put(code);
  Put(static_cast<uint8_t>(*amount));
  return 0;
}

// A code and one byte from a number that defaults to 0.
int32_t ChannelCompiler::SingleByte(uint8_t code, Range range, int32_t error) {
  int32_t value;
  if (!ReadOptional(0, range, &value)) return error;
  Put(code);
  Put(static_cast<uint8_t>(value));
  return 0;
}

int32_t ChannelCompiler::ReleaseSweep() {
  Pair pair;
  if (!ReadPair({0, 255}, {-128, 127}, &pair)) return kReleaseSweepValue;
  PutIfGiven(drb::kRelease, pair.first);
  PutIfGiven(drb::kSweep, pair.second);
  return 0;
}

// "mp delay,depth,speed,step,growth": any place may be left empty.
int32_t ChannelCompiler::Lfo() {
  struct Place {
    uint8_t code;
    Range range;
  };
  static constexpr Place kPlaces[] = {{drb::kLfoDelay, {0, 65535}},
                                      {drb::kLfoDepth, {0, 255}},
                                      {drb::kLfoSpeed, {0, 255}},
                                      {drb::kLfoStep, {-128, 127}},
                                      {drb::kLfoGrowth, {0, 255}}};
  constexpr int kLast = 4;
  for (int place = 0; place <= kLast; ++place) {
    if (place < kLast && in_.Peek() == ',') {
      in_.NextNonBlank();
      continue;
    }
    ReadNumberResult n = in_.ReadNumber();
    if (!n.has_digits) return 0;
    if (!kPlaces[place].range.Holds(n.value)) return kLfoValue;
    Put(kPlaces[place].code);
    if (place == 0) {
      Put16(n.value);
    } else {
      Put(static_cast<uint8_t>(n.value));
    }
    if (place == kLast || in_.Peek() != ',') return 0;
    in_.NextNonBlank();
  }
  return 0;
}

int32_t ChannelCompiler::Envelope(const ReaderPosition& at) {
  Pair pair;
  if (!ReadPair({0, 255}, {0, 255}, &pair)) return kEnvelopeValue;
  state_.volume_set = true;
  CheckEnvelope(pair.first.value, pair.second.value, at);
  Put(drb::kEnvelope);
  Put(static_cast<uint8_t>(pair.first.value));
  Put(static_cast<uint8_t>(pair.second.value));
  return 0;
}

int32_t ChannelCompiler::Modes() {
  Pair pair;
  if (!ReadPair({0, 1}, {0, 3}, &pair)) return kModeValue;
  PutIfGiven(drb::kVolumeMode, pair.first);
  PutIfGiven(drb::kPitchMode, pair.second);
  return 0;
}

// "@i depth,source" and "@o mode,buffer": two values packed into one byte.
int32_t ChannelCompiler::Routing(uint8_t code, Range high, Range low, int32_t error) {
  Pair pair;
  if (!ReadPair(high, low, &pair)) return error;
  if (code == drb::kModulation)
    TrackModulation(pair.first.value, pair.second.value);
  else
    TrackOutput();
  Put(code);
  Put(static_cast<uint8_t>(pair.first.value * 16 + pair.second.value));
  return 0;
}

int32_t ChannelCompiler::AtSign() {
  switch (in_.Peek()) {
    case 'i':
      in_.NextNonBlank();
      return Routing(drb::kModulation, {0, 8}, {0, 3}, kModulationValue);
    case 'o':
      in_.NextNonBlank();
      return Routing(drb::kOutput, {0, 2}, {0, 3}, kOutputValue);
    case 'v':
      in_.NextNonBlank();
      return Volume(true);
  }
  return WaveParam();
}

int32_t ChannelCompiler::WaveParam() {
  ReaderPosition at = warnings_ ? in_.LastTaken() : ReaderPosition{};
  int32_t value;
  if (!ReadOptional(0, {0, 255}, &value)) return kWaveParamValue;
  if (song_.chip_mode == ChipMode::kFamicom) {
    // The pulse channels know four duties; the triangle channel has none.
    bool pulse_duty = value == 2 || value == 4 || value == 6 || value == 7;
    if (state_.channel == kChannelC || !pulse_duty) return kWaveParamValue;
  }
  Put(drb::kWaveParam);
  Put(static_cast<uint8_t>(value));
  TrackWaveParam(value, at);
  return 0;
}

int32_t ChannelCompiler::VoiceType() {
  // A FAMICOM song's voices are fixed by its chip set-up.
  if (song_.chip_mode == ChipMode::kFamicom) return kVoiceTypeValue;
  ReaderPosition at = warnings_ ? in_.LastTaken() : ReaderPosition{};
  int32_t value;
  if (!ReadOptional(0, {0, 255}, &value)) return kVoiceTypeValue;
  Put(drb::kVoiceType);
  Put(static_cast<uint8_t>(value));
  TrackVoiceType(value, at);
  return 0;
}

}  // namespace npdrx::compiler
