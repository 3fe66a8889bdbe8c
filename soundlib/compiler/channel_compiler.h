// The channel pass: every channel section's commands into its own byte-code stream.
#pragma once

#include <cstdint>

#include "soundlib/compiler/channel_buffers.h"
#include "soundlib/compiler/song_header.h"
#include "soundlib/compiler/source_reader.h"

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
};

class ChannelCompiler {
 public:
  ChannelCompiler(SourceReader& reader, const SongHeader& header, ChannelBuffers& buffers);

  // Compiles channels 1..count; returns 0 or the status of the first failure.
  int32_t Run();
  // After a failure: the "/:" of the innermost loop still open, if any.
  ReaderPosition InnermostOpenLoop() const {
    return state_.loop_depth > 0 ? state_.loop_opened[state_.loop_depth - 1] : ReaderPosition{};
  }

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
  int32_t Envelope();
  int32_t Modes();
  int32_t Routing(uint8_t code, Range high, Range low, int32_t error);
  int32_t AtSign();
  int32_t WaveParam();
  int32_t VoiceType();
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
};

}  // namespace npdrx::compiler
