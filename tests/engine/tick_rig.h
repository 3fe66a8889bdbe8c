// Drives the sequencer and modulation ticks by hand over channel streams, with
// voices of its own: no synthesizer output is involved.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "soundlib/engine/modulation.h"
#include "soundlib/engine/sequencer.h"
#include "soundlib/engine/synth_mixer.h"
#include "soundlib/engine/tick_context.h"

namespace npdrx::test {

// Both functions do nothing, so the fill callback they are handed is neither kept nor called by
// them.
inline StreamOpener NoOutput() {
  return {[](void*, OutputStream*, FillCallback, void*, const StreamFormat*) {}, [](void*, OutputStream*) {}, nullptr};
}

// ctx points into streams, voices and envelopes of the same object, so a rig must stay where it
// was built and voices must not be resized afterwards.
struct TickRig {
  std::vector<std::vector<uint8_t>> streams;
  std::vector<Voice> voices;
  EnvelopeSlots envelopes;
  TickContext ctx;

  // The argument is moved into streams first and voices takes its size from streams, so streams
  // has to stay declared before voices.
  explicit TickRig(std::vector<std::vector<uint8_t>> s) : streams(std::move(s)), voices(streams.size()) {
    ctx.PointAtTables();
    ctx.channelCount = static_cast<int32_t>(streams.size());
    ctx.envelopes = &envelopes;
    ctx.tickPeriod = 368;
    ctx.mixer = std::make_unique<SynthMixer>(0, NoOutput());
    for (size_t i = 0; i < streams.size(); ++i) {
      ChannelState ch;
      ch.streamStart = streams[i].data();
      ch.streamLength = static_cast<int32_t>(streams[i].size());
      ch.wait = 1;
      ch.sides = 3;
      ctx.channels.push_back(ch);
      ctx.voices.push_back(&voices[i]);
    }
  }
  void Sequence() { SequencerTick(&ctx); }
  void Modulate() { ModulationTick(&ctx); }
  ChannelState& Ch(int i = 0) { return ctx.channels[i]; }
  Voice& V(int i = 0) { return voices[i]; }
};

}  // namespace npdrx::test
