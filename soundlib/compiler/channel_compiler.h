// The channel pass: every channel section's commands into its own byte-code stream.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "soundlib/compiler/channel_buffers.h"
#include "soundlib/compiler/failure_description.h"
#include "soundlib/compiler/song_header.h"
#include "soundlib/compiler/source_reader.h"
#include "soundlib/compiler/warning_log.h"

namespace npdrx::compiler {

// Per-channel state, set to its start values at every channel.
struct ChannelCompileState {
  int32_t channel = 0;  // 0 = A
  int32_t octave = 4;
  int32_t default_length = 4;
  int32_t gate = 16;
  int32_t loop_depth = 0;
  int32_t level = 0;
  int32_t second_level = 0;  // -1: single mode, one level for both sides
  int32_t volume_up = 1;
  int32_t volume_down = 1;
  ReaderPosition loop_opened[16] = {};  // where each open "/:" stands, for error reports

  // The voice as the sequencer will have set it up when a note plays, for the warnings.
  int32_t voice_type = 0;
  int32_t wave_param = 0;
  ReaderPosition wave_chosen_at = {};  // the '@' or '%' that chose the wave number; none: the start
  bool sine_routed_away = false;       // an "@n" sent the sine voice into a modulation buffer
  int32_t sine_route_value = 0;
  ReaderPosition sine_route_at = {};
  bool voice_needs_check = false;  // a wave or routed sine voice no note has been checked on yet
  // A loop's next pass (and the jump back to "$") plays its first note on the voice as the
  // loop's end left it, unless a command before that note changes it.
  int32_t notes = 0;
  int32_t notes_at_open[17] = {};           // per loop depth; [16]: the loop point "$"
  uint32_t before_first_note = 0;           // bit per depth: no note read since it opened
  uint32_t voice_set_before_note = 0;       // bit per depth: the voice changed before that note
  bool has_loop_point = false;
  // For the warnings about volume and loop points.
  bool volume_set = false;             // a "v", "@v", "(", ")", "~" or "na" was read
  ReaderPosition first_note_at = {};   // line 0: no note yet
  ReaderPosition loop_point_at = {};   // the last "$"
  bool gameboy_volume_warned = false;
};

class ChannelCompiler {
 public:
  // `warnings` may be null: then nothing is checked beyond what the bytes need.
  ChannelCompiler(SourceReader& reader, const SongHeader& header, ChannelBuffers& buffers,
                  WarningLog* warnings = nullptr);

  // Compiles channels 1..count; returns 0 or the status of the first failure.
  int32_t Run();
  // After a failure: the "/:" of the innermost loop still open, if any.
  ReaderPosition InnermostOpenLoop() const {
    return state_.loop_depth > 0 ? state_.loop_opened[state_.loop_depth - 1] : ReaderPosition{};
  }
  // After a failure: what was found there, and in which channel (0 = A).
  const Finding& Failure() const { return failure_; }
  int32_t FailedChannel() const { return state_.channel; }

 private:
  struct Range {
    int32_t min;
    int32_t max;
    bool Holds(int32_t v) const { return v >= min && v <= max; }
  };
  struct Value {
    bool given = false;
    int32_t value = 0;
  };
  struct Pair {
    Value first, second;
    bool two_values = false;  // a ',' was read
  };

  int32_t Channel(int32_t index);
  void WriteChipSetUp();
  int32_t Command(int32_t c);
  // kNotACommand, recording the character found and the letter it had to follow.
  int32_t NotACommand(int32_t found, int32_t after);

  // Notes, lengths, octaves, tempo and loops.
  int32_t NoteOrRest(int32_t letter);
  int32_t TotalLength(int64_t* ticks);
  int32_t WriteLength(int64_t ticks);
  int32_t DefaultLength();
  int32_t Octave();
  int32_t OctaveStep(int32_t c);
  int32_t Gate();
  int32_t Tempo();
  int32_t Slash();
  int32_t LoopEnd();

  // Volume, voice and modulation commands.
  int32_t Volume(bool fine);
  int32_t VolumeStep(int32_t c);
  int32_t VolumeUpDown(int32_t* amount, uint8_t code);
  int32_t SingleByte(uint8_t code, Range range, int32_t error);
  int32_t ReleaseSweep();
  int32_t Lfo();
  int32_t Envelope(const ReaderPosition& at);
  int32_t Modes();
  int32_t Routing(uint8_t code, Range high, Range low, int32_t error);
  int32_t AtSign();
  int32_t WaveParam();
  int32_t VoiceType();
  // Warnings (channel_warnings.cpp), from a model of the voice each note plays on.
  void StartVoiceModel();
  void TrackVoiceType(int32_t value, const ReaderPosition& at);
  void TrackWaveParam(int32_t value, const ReaderPosition& at);
  void TrackModulation(int32_t depth, int32_t source);
  void TrackOutput();
  void VoiceModelChanged();
  static constexpr int kLoopPointSlot = 16;
  void OpenPass(int slot);
  // The end of a loop's body, or of a channel with a loop point: its start plays again.
  void CheckPassAgain(int slot);
  void CheckNote(const ReaderPosition& note);
  // A '-' after a note's sign is read as its length's sign: with digits the length fails,
  // without them it is lost ("e--" is "e-"). Reported once the length has been read.
  void WatchSecondMinus(int32_t letter, int32_t sign);
  void ReportSecondMinus();
  void CheckEnvelope(int32_t table, int32_t speed, const ReaderPosition& at);
  void CheckLoopPoint(const ReaderPosition& at);
  void CheckChannelEnd();
  void WarnAbout(WarningKind kind, const ReaderPosition& at, const std::string& message);
  std::string ChannelLabel() const;
  void WarnSilentSines();

  // "first[,second]"; false when a value is out of range or the first is missing.
  bool ReadPair(Range first, Range second, Pair* pair);
  // A number or, without digits, `fallback`; false when out of range.
  bool ReadOptional(int32_t fallback, Range range, int32_t* value);

  void Put(uint8_t b) { out_.Put(b); }
  // A code and its one-byte operand, when the value was written in the text.
  void PutIfGiven(uint8_t code, Value v) {
    if (!v.given) return;
    Put(code);
    Put(static_cast<uint8_t>(v.value));
  }
  void Put16(int32_t v) {
    Put(static_cast<uint8_t>(v >> 8));
    Put(static_cast<uint8_t>(v));
  }

  SourceReader& in_;
  const SongHeader& song_;
  ChannelBuffers& out_;
  ChannelCompileState state_;
  // Outlives the channel: the step of "(" and ")" follows the song's last "v" or "@v".
  int32_t volume_step_shift_;

  WarningLog* warnings_;
  // A sine voice sent into a modulation buffer while it plays notes: silent unless a later
  // channel takes modulation from that buffer, which only the whole song shows.
  struct RoutedSine {
    int32_t channel;
    int32_t buffer;  // -1: none of the four
    int32_t value;
    ReaderPosition at;
  };
  std::vector<RoutedSine> routed_sines_;
  std::array<uint32_t, 27> modulated_from_ = {};  // per channel, bit k: modulated from buffer k
  std::bitset<256> defined_waves_;
  Finding failure_;
  int32_t previous_command_ = 0;  // the command before the one being read
  int32_t note_sign_ = 0;         // the sign of the last note read, 0 for none
  ReaderPosition second_minus_;  // line 0: none pending
  int32_t second_minus_letter_ = 0, second_minus_sign_ = 0;
};

}  // namespace npdrx::compiler
