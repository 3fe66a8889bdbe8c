/*
 * Turns the text of each channel section into that channel's byte stream, one command at a time.
 * Run picks a buffer and a section per channel, and Channel reads characters and hands each to
 * Command, whose handlers take their own operands from the reader and append bytes. Handlers
 * return 0 or a status, and the first nonzero one ends the whole compilation with the per-channel
 * state left as it stood, so a caller can still ask where it failed. Alongside the bytes, handlers
 * feed a voice model that only serves warnings.
 */
#include "soundlib/compiler/channel_compiler.h"

#include <iterator>

#include "soundlib/compiler/compile_status.h"
#include "soundlib/engine/byte_codes.h"

namespace npdrx::compiler {
namespace {

constexpr int32_t kWholeNoteTicks = 192;
// Taken from the array itself so that the depth check in Slash and the storage cannot drift apart.
// Loop slots are therefore 0 to 15, which leaves slot 16 to the loop point.
constexpr int32_t kMaxLoopDepth = std::size(ChannelCompileState{}.loop_opened);
constexpr int32_t kShortLengthLimit = 255;   // below: one byte
constexpr int32_t kLengthOperandLimit = 65535;
// The exact quotient is 27562.5; the fraction is dropped.
constexpr int32_t kTicksPerMinuteScale = 27562;  // 22050 * 60 / 48
constexpr double kGameboyTempoSteps = 5120.0;

// Semitones above c for a..g.
constexpr int32_t kNoteSemitones[7] = {9, 11, 0, 2, 4, 5, 7};

// Ticks of length n (192 / n), 0 where n does not divide a whole note.
int32_t LengthTicks(int32_t n) { return kWholeNoteTicks % n == 0 ? kWholeNoteTicks / n : 0; }

// The "v" step of the chip mode: where "(" and ")" start before any "v" of the song.
int32_t VolumeShiftOf(ChipMode mode) { return mode == ChipMode::kGameboy ? 0 : 4; }

}  // namespace

ChannelCompiler::ChannelCompiler(SourceReader& reader, const SongHeader& header,
                                 ChannelBuffers& buffers, WarningLog* warnings)
    : in_(reader), song_(header), out_(buffers),
      volume_step_shift_(VolumeShiftOf(header.chip_mode)), warnings_(warnings) {}

int32_t ChannelCompiler::Run() {
  for (int32_t i = 0; i < song_.channel_count; ++i) {
    int32_t status = Channel(i);
    // Put reports nothing when a buffer cannot grow, so the failure is picked up here, once the
    // channel is done.
    if (status == 0 && out_.Failed()) status = kOutOfMemory;
    if (status != 0) return status;
  }
  WarnSilentSines();
  return 0;
}

int32_t ChannelCompiler::Channel(int32_t index) {
  out_.SelectBuffer(index);
  in_.SelectSection(index + 1);
  // Only per-channel state starts over here; volume_step_shift_, the routed sines and the
  // modulation bits carry on into the next channel.
  state_ = ChannelCompileState{};
  state_.channel = index;
  WriteChipSetUp();
  StartVoiceModel();
  for (;;) {
    int32_t c = in_.NextNonBlank();
    if (c == kEndOfSection) {
      // Tested before anything is closed, so loop_depth still leads InnermostOpenLoop to the loop
      // left open.
      if (state_.loop_depth != 0) return kLoopNotClosed;
      CheckChannelEnd();
      if (state_.voice_needs_check) CheckPassAgain(kLoopPointSlot);
      Put(drb::kEnd);
      return 0;
    }
    int32_t status = Command(c);
    if (status != 0) return status;
    // Set only after the command succeeded, so during a failure it still holds the command before
    // the failing one.
    previous_command_ = c;
  }
}

int32_t ChannelCompiler::NotACommand(int32_t found, int32_t after) {
  failure_.kind = FindingKind::kNotACommand;
  failure_.found = found;
  failure_.after = after;
  failure_.value = previous_command_;
  failure_.sign = note_sign_;
  return kNotACommand;
}

// Fixed voices of the chip modes' channels.
void ChannelCompiler::WriteChipSetUp() {
  struct SetUp {
    int count;
    uint8_t bytes[4];
  };
  static constexpr SetUp kFamicom[] = {{2, {drb::kVoiceType, 1}},
                                       {2, {drb::kVoiceType, 1}},
                                       {2, {drb::kVoiceType, 4}}};
  static constexpr SetUp kGameboy[] = {{4, {drb::kVoiceType, 13, drb::kPitchMode, 3}},
                                       {4, {drb::kVoiceType, 13, drb::kPitchMode, 3}},
                                       {4, {drb::kVoiceType, 14, drb::kPitchMode, 3}},
                                       {2, {drb::kVoiceType, 15}}};
  const SetUp* set_up = nullptr;
  int32_t ch = state_.channel;
  if (song_.chip_mode == ChipMode::kFamicom && ch < 3) set_up = &kFamicom[ch];
  if (song_.chip_mode == ChipMode::kGameboy && ch < 4) set_up = &kGameboy[ch];
  if (set_up == nullptr) return;
  for (int k = 0; k < set_up->count; ++k) Put(set_up->bytes[k]);
}

int32_t ChannelCompiler::Command(int32_t c) {
  switch (c) {
    case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g': case 'r':
      return NoteOrRest(c);
    case 'l': return DefaultLength();
    case 'o': return Octave();
    case '<': case '>': return OctaveStep(c);
    case 'q': return Gate();
    case 't': return Tempo();
    case '$':
      // Must run before OpenPass, which sets has_loop_point: the check uses that flag to recognise
      // a second "$".
      CheckLoopPoint(in_.LastTaken());
      Put(drb::kLoopPoint);
      OpenPass(kLoopPointSlot);
      return 0;
    case '/': return Slash();
    case ':': return LoopEnd();
    case 'v': return Volume(false);
    case '(': case ')':
      state_.volume_set = true;
      return VolumeStep(c);
    case '~':
      state_.volume_set = true;
      return VolumeUpDown(&state_.volume_up, drb::kVolumeUp);
    // Unlike "~", this leaves volume_set alone, so a channel with only "_" still gets the
    // no-volume warning.
    case '_': return VolumeUpDown(&state_.volume_down, drb::kVolumeDown);
    case 'p': {
      int32_t next = in_.Peek();
      if (next != '-' && (next < '0' || next > '9'))
        WarnAbout(WarningKind::kBareSides, in_.LastTaken(),
                  "'p' without a number is 'p0': the channel sounds on neither side, so it is silent; "
                  "'p3' plays both sides, 'p1' and 'p2' one each");
      return SingleByte(drb::kSides, {0, 3}, kSidesValue);
    }
    case 's': return ReleaseSweep();
    case 'k': return SingleByte(drb::kDetune, {-128, 127}, kDetuneValue);
    case 'm': {
      int32_t next = in_.NextNonBlank();
      return next == 'p' ? Lfo() : NotACommand(next, 'm');
    }
    case 'n': {
      // Taken before the next read, which would move LastTaken on from the 'n'.
      ReaderPosition at = in_.LastTaken();
      int32_t next = in_.NextNonBlank();
      return next == 'a' ? Envelope(at) : NotACommand(next, 'n');
    }
    case 'x': return Modes();
    case '@': return AtSign();
    case '%': return VoiceType();
  }
  return NotACommand(c, 0);
}

// A note becomes a key byte and a sounding length, followed by a rest for whatever the gate cuts
// off. In octave 4 with gate 12, "c4" has 48 ticks: key 48, length 36, then a rest of 12.
int32_t ChannelCompiler::NoteOrRest(int32_t letter) {
  // The voice a note plays on does not depend on its length: checked before reading it.
  if (letter != 'r') {
    if (state_.first_note_at.line == 0) state_.first_note_at = in_.LastTaken();
    if (state_.voice_needs_check) CheckNote(in_.LastTaken());
    ++state_.notes;
    // This note is the first one for every pass still waiting, so later voice changes no longer
    // count as setting up the start of any of them.
    state_.before_first_note = 0;
  }
  int32_t accidental = 0;
  int32_t c = in_.Peek();
  note_sign_ = c == '#' || c == '+' || c == '-' ? c : 0;
  if (c == '#' || c == '+' || c == '-') {
    in_.NextNonBlank();
    accidental = c == '-' ? -1 : 1;
    if (warnings_ != nullptr && letter != 'r' && in_.Peek() == '-') WatchSecondMinus(letter, c);
  }
  int64_t total;
  int32_t status = TotalLength(&total);
  if (status != 0) return status;
  // A pending second minus implies a log exists, since it is only watched for when warnings_ is
  // not null.
  if (second_minus_.line != 0) ReportSecondMinus();
  if (letter == 'r') {
    Put(drb::kRest);
    return WriteLength(total);
  }
  // Octaves 1 to 8 keep the key between 11 ("c-" in octave 1) and 108 ("b+" in octave 8), so it
  // fits the byte.
  Put(static_cast<uint8_t>(kNoteSemitones[letter - 'a'] + 12 * state_.octave + accidental));
  // Rounds down, and the rest takes the remainder so that no tick is lost: 3 ticks at gate 8 give
  // 1 on and 2 off.
  int64_t on = total * state_.gate / 16;
  int64_t off = total - on;
  status = WriteLength(on);
  if (status != 0 || off == 0) return status;
  Put(drb::kRest);
  return WriteLength(off);
}

// Length groups joined by '^', each an optional number and any number of dots.
int32_t ChannelCompiler::TotalLength(int64_t* ticks) {
  int64_t total = 0;
  do {
    ReadNumberResult n = in_.ReadNumber();
    int32_t length = n.has_digits ? n.value : state_.default_length;
    // Also keeps zero away from the division in LengthTicks. Numbers such as 5 pass here and fail
    // below as not whole.
    if (length < 1 || length > 1024) return kLengthValue;
    int32_t dots = 0;
    while (in_.Peek() == '.') {
      in_.NextNonBlank();
      ++dots;
    }
    int32_t part = LengthTicks(length);
    if (part == 0) return kLengthNotWhole;
    total += part;
    // Each dot adds half of the previous part, so "8.." is 24 + 12 + 6 = 42 ticks. An odd part
    // cannot be halved, which ends even a long row of dots: a whole note takes six at most.
    for (int32_t d = 0; d < dots; ++d) {
      if (part % 2 != 0) return kLengthNotWhole;
      part /= 2;
      total += part;
    }
    // A '^' with no number after it adds the default length.
    if (in_.Peek() != '^') break;
    in_.NextNonBlank();
  } while (true);
  *ticks = total;
  return 0;
}

// Lengths up to 254 take one byte; 255 to 65534 take the long code and two bytes, high byte first.
// 288 ticks become the code, 1 and 32.
int32_t ChannelCompiler::WriteLength(int64_t ticks) {
  if (ticks >= kLengthOperandLimit) return kLengthTooLong;
  if (ticks < kShortLengthLimit) {
    Put(static_cast<uint8_t>(ticks));
  } else {
    Put(drb::kLongLength);
    Put16(static_cast<int32_t>(ticks));
  }
  return 0;
}

int32_t ChannelCompiler::DefaultLength() {
  int32_t length;
  // Only the range is checked here. "l5" is accepted, and a later note or rest relying on it fails
  // with kLengthNotWhole.
  if (!ReadOptional(4, {1, 1024}, &length)) return kLengthValue;
  if (in_.Peek() == '.') {
    in_.NextNonBlank();
    std::string l = "l" + std::to_string(length);
    WarnAbout(WarningKind::kLengthDot, in_.LastTaken(),
              "'" + l + ".' is read as '" + l + "': a default length takes no dot, so the dot is dropped; "
              "dot each note instead ('c" + std::to_string(length) + ".')");
  }
  while (in_.Peek() == '.') in_.NextNonBlank();
  state_.default_length = length;
  return 0;
}

int32_t ChannelCompiler::Octave() {
  return ReadOptional(4, {1, 8}, &state_.octave) ? 0 : kOctaveValue;
}

int32_t ChannelCompiler::OctaveStep(int32_t c) {
  // The comparison flips both signs together: '<' raises the octave in the normal direction and
  // lowers it in the other.
  bool up = (c == '<') == (song_.octave_direction == Direction::kNormal);
  int32_t octave = state_.octave + (up ? 1 : -1);
  if (octave < 1 || octave > 8) return kOctaveStepRange;
  state_.octave = octave;
  return 0;
}

int32_t ChannelCompiler::Gate() {
  return ReadOptional(16, {0, 16}, &state_.gate) ? 0 : kGateValue;
}

int32_t ChannelCompiler::Tempo() {
  int32_t tempo;
  if (!ReadOptional(120, {1, 512}, &tempo)) return kTempoValue;
  if (song_.chip_mode == ChipMode::kGameboy) {
    // Rounds to a tempo reachable in whole steps: 120 gives 42 steps, which turns back into 121.
    // With tempo at most 512 there are at least 10 steps, so the second division is never by zero.
    int32_t steps = static_cast<int32_t>(kGameboyTempoSteps / tempo);
    tempo = static_cast<int32_t>(kGameboyTempoSteps / steps);
  }
  Put(drb::kTempo);
  Put16(kTicksPerMinuteScale / tempo);
  return 0;
}

// "/:" opens a loop; "/" alone marks where the last pass leaves it.
int32_t ChannelCompiler::Slash() {
  ReaderPosition slash = in_.LastTaken();
  if (in_.Peek() == ':') {
    in_.NextNonBlank();
    int32_t count;
    if (!ReadOptional(2, {2, 255}, &count)) return kLoopCountValue;
    // Must precede the store into loop_opened, which has no room for a further loop.
    if (state_.loop_depth == kMaxLoopDepth) return kLoopTooDeep;
    state_.loop_opened[state_.loop_depth] = slash;
    OpenPass(state_.loop_depth);
    Put(drb::kRepeatBegin);
    // The operand is the loop's zero-based depth, the same slot OpenPass was just given; break and
    // end write the same number for this loop.
    Put(static_cast<uint8_t>(state_.loop_depth++));
    Put(static_cast<uint8_t>(count));
    return 0;
  }
  if (state_.loop_depth == 0) return kLoopBreakOutside;
  Put(drb::kRepeatBreak);
  Put(static_cast<uint8_t>(state_.loop_depth - 1));
  return 0;
}

int32_t ChannelCompiler::LoopEnd() {
  int32_t next = in_.NextNonBlank();
  if (next != '/') return NotACommand(next, ':');
  if (state_.loop_depth == 0) return kLoopEndOutside;
  Put(drb::kRepeatEnd);
  // Decremented first, so that the byte and the pass check below both use the slot the loop was
  // opened with.
  Put(static_cast<uint8_t>(--state_.loop_depth));
  if (state_.voice_needs_check) CheckPassAgain(state_.loop_depth);
  return 0;
}

// On failure the target keeps its old value, which lets Octave and Gate pass their state fields
// directly. The fallback goes through the same range check.
bool ChannelCompiler::ReadOptional(int32_t fallback, Range range, int32_t* value) {
  ReadNumberResult n = in_.ReadNumber();
  int32_t v = n.has_digits ? n.value : fallback;
  if (!range.Holds(v)) return false;
  *value = v;
  return true;
}

}  // namespace npdrx::compiler
