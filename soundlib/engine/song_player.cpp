#include "soundlib/engine/song_player.h"

#include <new>

#include "soundlib/engine/modulation.h"
#include "soundlib/engine/song_limits.h"
#include "soundlib/engine/sequencer.h"

namespace npdrx {

// Every song starts at a tempo its floor allows, whatever its channel count.
static_assert(MinTickPeriod(65535) < kStartTickPeriod);

namespace {

// A channel of the given stream as it is before its first tick.
ChannelState ResetChannel(const uint8_t* streamStart, int32_t streamLength) {
  ChannelState ch;
  ch.streamStart = streamStart;
  ch.streamLength = streamLength;
  ch.wait = 1;
  ch.sides = 3;
  return ch;
}

}  // namespace

SongPlayer::SongPlayer(const uint8_t* image, size_t length, const StreamOpener& opener, EnvelopeSlots* envelopes)
    : opener_(opener), envelopes_(envelopes) {
  envelopes_->Clear();
  context_.envelopes = envelopes_;
  Load(image, length);
}

SongPlayer::~SongPlayer() { Discard(); }

void SongPlayer::Unload() {
  // The stream is closed (the output thread has left the fill) before the pointer the
  // ticks read is cleared and before anything they read is freed.
  if (context_.mixer) context_.mixer->CloseOutput();
  context_.mixer.reset();
  image_ = {};
  title_ = {};
  context_.channels = {};
  channelsFresh_ = false;
  context_.voices = {};
  context_.channelCount = 0;
  hasExtras_ = false;
  extrasOffset_ = 0;
}

int32_t SongPlayer::Load(const uint8_t* image, size_t length) {
  if (!image) {
    Unload();
    status_ = kStatusEmpty;
    return status_;
  }
  if (status_ > kStatusEmpty) Unload();
  // An image no song comes near is refused as one that cannot be held, before it is copied.
  if (length > kMaxSongImageBytes) {
    Unload();
    status_ = kStatusOutOfMemory;
    return status_;
  }
  try {
    image_.assign(image, image + length);
    DrbHeader header;
    const int32_t rejected = ParseDrbHeader(image_.data(), image_.size(), header);
    if (rejected != 0) {
      Unload();
      status_ = rejected;
      return status_;
    }
    title_ = header.title;
    const int32_t n = static_cast<int32_t>(header.streams.size());
    // Each channel written once, as a reset leaves it.
    context_.channels.clear();
    context_.channels.reserve(static_cast<size_t>(n));
    ChannelState fresh = ResetChannel(nullptr, 0);
    for (int32_t i = 0; i < n; ++i) {
      const DrbStream& s = header.streams[i];
      // A stream starting outside the image is empty: it ends on its first read.
      fresh.streamStart = s.readable ? image_.data() + s.offset : image_.data() + image_.size();
      fresh.streamLength = static_cast<int32_t>(s.readable);
      context_.channels.push_back(fresh);
    }
    channelsFresh_ = true;
    context_.voices.assign(n, nullptr);
    context_.channelCount = n;
    context_.codesPerChannelTick = CodesPerChannelTick(n);
    context_.minTickPeriod = MinTickPeriod(n);
    hasExtras_ = header.hasExtras;
    extrasOffset_ = header.extrasOffset;
  } catch (const std::bad_alloc&) {
    Unload();
    status_ = kStatusOutOfMemory;
    return status_;
  }
  status_ = kStatusLoaded;
  context_.PointAtTables();
  Reset();
  return status_;
}

int SongPlayer::Reset() {
  if (status_ < 0) return 0;
  context_.tickPeriod = kStartTickPeriod;
  if (context_.mixer) {
    // A sequencer tick on the output thread reads `mixer` for tempo changes: the stream
    // is closed (the thread has left the fill) before the pointer is cleared.
    context_.mixer->CloseOutput();
    context_.mixer.reset();
    status_ = kStatusResetting;
  }
  if (!channelsFresh_)
    for (ChannelState& ch : context_.channels) ch = ResetChannel(ch.streamStart, ch.streamLength);
  channelsFresh_ = true;
  status_ = kStatusReady;
  return 1;
}

void SongPlayer::InstallExtras() {
  if (!hasExtras_) return;
  const DrbExtras extras = ParseDrbExtras(image_.data(), image_.size(), extrasOffset_);
  for (const DrbWave& w : extras.waves) context_.mixer->SetWave(w.number, w.samples);
  for (const DrbEnvelope& e : extras.envelopes) envelopes_->Set(e.number, e.count, e.values);
}

int SongPlayer::Start(TickOperation sequencerTick) {
  if (status_ < 0) return 0;
  Reset();
  channelsFresh_ = false;  // the ticks registered below move them on
  try {
    context_.mixer = std::make_unique<SynthMixer>(context_.channelCount, opener_);
    SynthMixer& mixer = *context_.mixer;
    for (int32_t i = 0; i < mixer.VoiceCount(); ++i) context_.voices[i] = mixer.VoiceAt(i);
    InstallExtras();
    // Everything the ticks read is in place before they are registered.
    mixer.Clock().Register(TickSlot::kModulation, context_.tickPeriod, &ModulationTick, &context_);
    mixer.Clock().Register(TickSlot::kSequencer, context_.tickPeriod, sequencerTick, &context_);
    mixer.StartOutput();
  } catch (const std::bad_alloc&) {
    // No synthesizer: the song is silent, as when no device opens.
  }
  status_ = kStatusPlaying;
  return 1;
}

void SongPlayer::Discard() {
  if (status_ >= 0) {
    // Unload closes the stream before it frees anything, as a reset would; the channels
    // it frees are not worth resetting first.
    Unload();
    status_ = kStatusEmpty;
  }
  envelopes_->Clear();
}

}  // namespace npdrx
