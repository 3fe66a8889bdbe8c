// The song API: a song as a handle over an offline renderer, which calls the synthesizer's
// fill exactly as a device's output thread does.  Nothing crosses an export as an exception.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "include/npdrx_song.h"
#include "soundlib/engine/offline_render.h"
#include "soundlib/engine/song_limits.h"
#include "soundlib/engine/song_timeline.h"
#include "soundlib/interface/song_source.h"

// `position` is the time the caller sees, in frames. The renderer may stand elsewhere after a seek
// into silence or a far seek in a looping song.
struct npdrx_song {
  std::unique_ptr<npdrx::OfflineRenderer> renderer;
  int32_t sampleRate = 0;
  int32_t chipMode = NPDRX_SONG_CHIP_UNKNOWN;
  bool fromSource = false;
  int32_t version = 0;
  std::vector<uint8_t> muted;  // per channel; applied again whenever the song restarts
  int64_t position = 0;
  // Past the end plus tail of a song that ends: everything after is silence, so a seek
  // there skips the engine and rendering writes zeros.
  bool pastSilence = false;
  // The fade is on the same scale as `position` and survives restarts and seeks.
  int64_t fadeStart = 0;
  int64_t fadeLength = 0;  // 0: no fade
  bool analysed = false;
  npdrx::SongTimeline timeline;
};

namespace npdrx {
namespace {

// FillInfo and FillChannelInfo pass endings and flags on as plain numbers, so both sets of
// constants must agree.
static_assert(NPDRX_SONG_ENDS == static_cast<int>(SongEnding::kEnds));
static_assert(NPDRX_SONG_LOOPS == static_cast<int>(SongEnding::kLoops));
static_assert(NPDRX_SONG_UNDETERMINED == static_cast<int>(SongEnding::kUndetermined));
static_assert(NPDRX_SONG_FLAG_BOUND_REACHED == kTimelineBoundReached);
static_assert(NPDRX_SONG_FLAG_LOOPS_UNALIGNED == kTimelineLoopsUnaligned);
static_assert(NPDRX_SONG_FLAG_SOUNDS_ON == kTimelineSoundsOn);
static_assert(NPDRX_SONG_FLAG_TEMPO_STOPPED == kTimelineTempoStopped);

// The library's policy: the bytes as a binary song, else the same bytes as source text.
npdrx_song* Open(const void* data, size_t size, int32_t rate, int32_t bufferBytes, npdrx_song_error* error) {
  if (!data) {
    SetSongError(error, NPDRX_SONG_ERROR_ARGUMENT, "no song data (null pointer)");
    return nullptr;
  }
  if (rate != NPDRX_SONG_RATE_44100 && rate != NPDRX_SONG_RATE_22050) {
    SetSongError(error, NPDRX_SONG_ERROR_ARGUMENT, "the sample rate must be 44100 or 22050");
    return nullptr;
  }
  if (bufferBytes == 0) bufferBytes = NPDRX_SONG_BUFFER_QUEUED;
  if (bufferBytes != NPDRX_SONG_BUFFER_QUEUED && bufferBytes != NPDRX_SONG_BUFFER_STREAMING) {
    SetSongError(error, NPDRX_SONG_ERROR_ARGUMENT, "the buffer size must be 8192 or 6144 bytes (or 0)");
    return nullptr;
  }
  if (size > kMaxSongFileBytes) {
    SetSongError(error, NPDRX_SONG_ERROR_TOO_BIG, "more bytes than any song (more than 16 MiB)");
    return nullptr;
  }
  auto song = std::make_unique<npdrx_song>();
  song->sampleRate = rate;
  const OfflineOptions options{rate, bufferBytes};
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Data too long for a binary image but within the file limit skips this attempt and goes
  // straight to the text compiler.
  if (size <= kMaxSongImageBytes) song->renderer = std::make_unique<OfflineRenderer>(bytes, size, options);
  if (!song->renderer || song->renderer->Status() < 0) {
    song->renderer.reset();
    std::vector<uint8_t> image;
    // The compiler receives `error` and the chip mode to fill in; a song loaded as binary keeps
    // NPDRX_SONG_CHIP_UNKNOWN.
    if (!CompileSongText(data, size, image, song->chipMode, error)) return nullptr;
    song->fromSource = true;
    song->renderer = std::make_unique<OfflineRenderer>(image.data(), image.size(), options);
    if (song->renderer->Status() < 0) {
      SetSongError(error, NPDRX_SONG_ERROR_MEMORY, "out of memory while loading the compiled song");
      return nullptr;
    }
  }
  const std::vector<uint8_t>& image = song->renderer->Player().Image();
  // Bytes 14 and 15 combine as hundreds and units: 1 and 5 give 105. An image too short to hold
  // them gives 0.
  song->version = image.size() >= 16 ? image[14] * 100 + image[15] : 0;
  // The size set here is the channel count that later range checks use.
  song->muted.assign(static_cast<size_t>(song->renderer->Player().Context().channelCount), 0);
  SetSongError(error, NPDRX_SONG_OK, "");
  // Ownership passes to the caller, who gives it back through npdrx_song_close.
  return song.release();
}

int32_t ChannelCount(const npdrx_song& song) { return static_cast<int32_t>(song.muted.size()); }

// Without a mixer the flags simply stay stored. The loop stops at the smaller of the two counts,
// so neither side is indexed past its end.
void ApplyMutes(npdrx_song& song) {
  SynthMixer* mixer = song.renderer->Player().Mixer();
  if (!mixer) return;
  for (int32_t i = 0; i < ChannelCount(song) && i < mixer->VoiceCount(); ++i) mixer->SetMuted(i, song.muted[i] != 0);
}

// The analysis runs once, on first need. `analysed` is set only after it returns, so an exception
// leaves the next call to try again.
const SongTimeline& Timeline(npdrx_song& song) {
  if (!song.analysed) {
    song.timeline = AnalyseSong(song.renderer->Player());
    song.analysed = true;
  }
  return song.timeline;
}

// The frame after which a song that ends is silence for good, or -1 when there is none.
int64_t SilentFrom(npdrx_song& song) {
  // A sound still on, or an analysis that hit its bound, means no silent point can be promised.
  // Otherwise a length of 44100 and a tail of 2205 give 46305.
  const SongTimeline& t = Timeline(song);
  if (t.ending != SongEnding::kEnds || (t.flags & (kTimelineSoundsOn | kTimelineBoundReached))) return -1;
  return t.lengthFrames + t.tailFrames;
}

// The gain of the fade at `frame`, in 1/65536.
int32_t FadeGain(const npdrx_song& song, int64_t frame) {
  // The ramp is linear. With a start of 1000 and a length of 400, frame 1100 has 300 frames left,
  // so the gain is 300 * 65536 / 400 = 49152, three quarters.
  if (song.fadeLength <= 0 || frame < song.fadeStart) return 65536;
  const int64_t left = song.fadeStart + song.fadeLength - frame;
  if (left <= 0) return 0;
  return static_cast<int32_t>((left << 16) / song.fadeLength);
}

void ApplyFade(const npdrx_song& song, int16_t* out, int64_t frames) {
  // A block that ends before the fade starts is left untouched.
  if (song.fadeLength <= 0 || song.position + frames <= song.fadeStart) return;
  for (int64_t f = 0; f < frames; ++f) {
    const int32_t gain = FadeGain(song, song.position + f);
    // Skipping full gain also keeps the products below within 32 bits. At gain 49152 a sample of
    // 10000 becomes 7500.
    if (gain == 65536) continue;
    out[2 * f] = static_cast<int16_t>(out[2 * f] * gain / 65536);
    out[2 * f + 1] = static_cast<int16_t>(out[2 * f + 1] * gain / 65536);
  }
}

int64_t Render(npdrx_song& song, int16_t* out, int64_t frames) {
  // A larger request is cut short, so callers must go by the returned count.
  frames = std::min<int64_t>(frames, NPDRX_SONG_MAX_RENDER_FRAMES);
  // A frame is two 16-bit samples, hence four bytes.
  if (song.pastSilence)
    std::memset(out, 0, static_cast<size_t>(frames) * 4);
  else
    song.renderer->RenderInto(out, frames);
  // The fade needs the position of the block's first frame, so it must come before the position
  // advances.
  ApplyFade(song, out, frames);
  song.position += frames;
  return frames;
}

// Mutes are applied again after the renderer restarts, so that the stored flags hold from the
// first frame.
void Restart(npdrx_song& song) {
  song.renderer->Restart();
  ApplyMutes(song);
  song.position = 0;
  song.pastSilence = false;
}

// Rendering into nothing costs about this many voice-frames a second or more; a seek renders
// at most this much exactly (an hour of an eight-channel song, a second or two).
constexpr int64_t kExactSeekVoiceFrames = int64_t{1} << 30;

// Moves forward only: a target at or before the current position renders nothing. Callers restart
// first to go back.
void RenderIntoNothing(npdrx_song& song, int64_t frame) {
  static constexpr int64_t kChunkFrames = 2048;
  int16_t scratch[kChunkFrames * 2];  // a fixed buffer: a seek costs no memory of its own
  while (song.position < frame) {
    // The last chunk is shortened to land exactly on the target: 0 to 5000 takes 2048, 2048 and
    // 904 frames.
    const int64_t n = std::min(kChunkFrames, frame - song.position);
    song.renderer->RenderInto(scratch, n);
    song.position += n;
  }
}

// Tries three routes in turn: a jump into final silence, a shortcut through the loop for far
// targets, and an exact render. A result of 0 leaves the song where it was.
int32_t Seek(npdrx_song& song, int64_t frame) {
  const int64_t silentFrom = SilentFrom(song);
  if (silentFrom >= 0 && frame >= silentFrom) {
    if (frame < song.position) Restart(song);
    // Only the reported position moves, not the engine. That holds because rendering now writes
    // zeros, and any seek back before the silence is a backward one, which restarts.
    song.position = frame;
    song.pastSilence = true;
    return 1;
  }
  const int64_t voices = std::max<int64_t>(1, ChannelCount(song));
  // A backward seek has to render again from frame 0, so its cost is counted from there.
  const int64_t from = frame < song.position ? 0 : song.position;
  // The limit is shared among the channels: eight of them allow 134217728 frames, about 50 minutes
  // at 44100.
  if ((frame - from) > kExactSeekVoiceFrames / voices) {
    // Too far to render: a looping song goes to the same place in its second pass (the same
    // notes at the same times; oscillator phases may differ from a straight render).
    const SongTimeline& t = Timeline(song);
    // The loop length check also keeps the remainder below from dividing by zero.
    if (t.ending != SongEnding::kLoops || t.loopFrames <= 0 || frame < t.introFrames) return 0;
    // With an intro of 1000 and a loop of 4000, frame 200001500 lies 500 frames into a pass, so
    // the engine goes to 1000 + 4000 + 500 = 5500.
    const int64_t same = t.introFrames + t.loopFrames + (frame - t.introFrames) % t.loopFrames;
    if (same < song.position) Restart(song);
    RenderIntoNothing(song, same);
    // The requested frame is reported, not the equivalent one, so the fade and npdrx_song_tell
    // follow the caller's time.
    song.position = frame;
    return 1;
  }
  // This also clears `pastSilence`, so a seek back out of the silence is heard again.
  if (frame < song.position) Restart(song);
  RenderIntoNothing(song, frame);
  return 1;
}

void FillInfo(npdrx_song& song, npdrx_song_info& info) {
  const SongPlayer& player = song.renderer->Player();
  // The timeline is fetched before `info` is cleared, so a failed analysis leaves the caller's
  // record untouched.
  const SongTimeline& t = Timeline(song);
  info = npdrx_song_info{};
  // The title points into the player's string: the caller must not free it or use it after closing
  // the song.
  info.title = player.Title().c_str();
  info.chip_mode = song.chipMode;
  info.channel_count = ChannelCount(song);
  info.sample_rate = song.sampleRate;
  info.format_version = song.version;
  info.from_source = song.fromSource ? 1 : 0;
  info.ending = static_cast<int32_t>(t.ending);
  info.flags = t.flags;
  info.length_frames = t.lengthFrames;
  info.intro_frames = t.introFrames;
  info.loop_frames = t.loopFrames;
  info.tail_frames = t.tailFrames;
}

void FillChannelInfo(npdrx_song& song, int32_t channel, npdrx_song_channel_info& info) {
  // The index is not checked here; the exported caller has already compared it with the channel
  // count.
  const ChannelTimeline& c = Timeline(song).channels[static_cast<size_t>(channel)];
  info = npdrx_song_channel_info{};
  info.ending = static_cast<int32_t>(c.ending);
  info.end_frame = c.endFrame;
  info.loop_start_frame = c.loopStartFrame;
  info.loop_frames = c.loopFrames;
  info.end_tick = c.endTick;
  info.loop_start_tick = c.loopStartTick;
  info.loop_ticks = c.loopTicks;
}

// Runs `body`, turning any exception into `failed`.
template <typename Body, typename Result>
Result Guarded(Body body, Result failed) {
  // The return type comes from `failed`, which is why rendering passes int64_t{0} to keep a 64-bit
  // count. Changes made before an exception are not undone.
  try {
    return body();
  } catch (...) {
    return failed;
  }
}

}  // namespace
}  // namespace npdrx

extern "C" {

NPDRX_SONG_EXPORT npdrx_song* npdrx_song_open(const void* data, size_t size, int32_t sample_rate,
                                              int32_t buffer_bytes, npdrx_song_error* error) {
  try {
    return npdrx::Open(data, size, sample_rate, buffer_bytes, error);
  } catch (const std::bad_alloc&) {
    npdrx::SetSongError(error, NPDRX_SONG_ERROR_MEMORY, "out of memory");
  } catch (...) {
    npdrx::SetSongError(error, NPDRX_SONG_ERROR_MEMORY, "the song could not be opened");
  }
  return nullptr;
}

// Takes the address of the handle so that it can be nulled, which makes a second close through the
// same variable harmless.
NPDRX_SONG_EXPORT void npdrx_song_close(npdrx_song** song) {
  if (!song) return;
  try {
    delete *song;
  } catch (...) {
  }
  *song = nullptr;
}

// A result of 0 means bad arguments or a failure, not the end: a finished song goes on delivering
// silence. Use npdrx_song_ended to find the end.
NPDRX_SONG_EXPORT int64_t npdrx_song_render(npdrx_song* song, int16_t* out, int64_t frames) {
  if (!song || !out || frames < 1) return 0;
  return npdrx::Guarded([&] { return npdrx::Render(*song, out, frames); }, int64_t{0});
}

NPDRX_SONG_EXPORT int64_t npdrx_song_tell(const npdrx_song* song) { return song ? song->position : -1; }

NPDRX_SONG_EXPORT int32_t npdrx_song_seek(npdrx_song* song, int64_t frame) {
  if (!song || frame < 0) return 0;
  return npdrx::Guarded([&] { return npdrx::Seek(*song, frame); }, 0);
}

NPDRX_SONG_EXPORT int32_t npdrx_song_ended(npdrx_song* song) {
  if (!song) return 0;
  return npdrx::Guarded(
      [&] {
        // Testing the fade first answers without an analysis, and it is the only way a looping
        // song counts as ended.
        if (song->fadeLength > 0 && song->position >= song->fadeStart + song->fadeLength) return 1;
        const int64_t silentFrom = npdrx::SilentFrom(*song);
        return silentFrom >= 0 && song->position >= silentFrom ? 1 : 0;
      },
      0);
}

NPDRX_SONG_EXPORT int32_t npdrx_song_set_channel_mute(npdrx_song* song, int32_t channel, int32_t muted) {
  if (!song || channel < 0 || channel >= npdrx::ChannelCount(*song)) return 0;
  // The flag is stored even when there is no mixer yet; Restart hands it over later.
  song->muted[static_cast<size_t>(channel)] = muted ? 1 : 0;
  if (npdrx::SynthMixer* mixer = song->renderer->Player().Mixer()) mixer->SetMuted(channel, muted != 0);
  return 1;
}

NPDRX_SONG_EXPORT int32_t npdrx_song_channel_muted(const npdrx_song* song, int32_t channel) {
  if (!song || channel < 0 || channel >= npdrx::ChannelCount(*song)) return 0;
  return song->muted[static_cast<size_t>(channel)];
}

NPDRX_SONG_EXPORT int32_t npdrx_song_set_mute_mask(npdrx_song* song, uint64_t mask) {
  if (!song) return 0;
  // The mask has 64 bits, so channels from 64 up keep their state. A mask of 5 mutes channels 0
  // and 2 and unmutes the others below 64.
  for (int32_t i = 0; i < 64 && i < npdrx::ChannelCount(*song); ++i)
    npdrx_song_set_channel_mute(song, i, static_cast<int32_t>(mask >> i & 1));
  return 1;
}

NPDRX_SONG_EXPORT uint64_t npdrx_song_mute_mask(const npdrx_song* song) {
  if (!song) return 0;
  uint64_t mask = 0;
  for (int32_t i = 0; i < 64 && i < npdrx::ChannelCount(*song); ++i)
    if (song->muted[static_cast<size_t>(i)]) mask |= uint64_t{1} << i;
  return mask;
}

NPDRX_SONG_EXPORT int32_t npdrx_song_set_solo_mask(npdrx_song* song, uint64_t mask) {
  if (!song) return 0;
  // Solo overwrites the ordinary mute flags. With four channels, a mask of 2 leaves only channel 1
  // audible; a mask of 0 unmutes all of them. Channels from 64 up have no bit, so any nonzero mask
  // mutes them.
  for (int32_t i = 0; i < npdrx::ChannelCount(*song); ++i)
    npdrx_song_set_channel_mute(song, i, mask != 0 && !(i < 64 && (mask >> i & 1)));
  return 1;
}

NPDRX_SONG_EXPORT int32_t npdrx_song_set_fade(npdrx_song* song, int64_t start_frame, int64_t length_frames) {
  if (!song || start_frame < 0) return 0;
  // A start already passed is moved up to the current position, so the ramp begins at full gain
  // instead of jumping partway down.
  song->fadeStart = std::max(start_frame, song->position);
  song->fadeLength = length_frames > 0 ? length_frames : 0;
  return 1;
}

// The first call may take longer, because it runs the song analysis if nothing has needed it
// before.
NPDRX_SONG_EXPORT int32_t npdrx_song_get_info(npdrx_song* song, npdrx_song_info* info) {
  if (!song || !info) return 0;
  return npdrx::Guarded(
      [&] {
        npdrx::FillInfo(*song, *info);
        return 1;
      },
      0);
}

NPDRX_SONG_EXPORT int32_t npdrx_song_get_channel_info(npdrx_song* song, int32_t channel,
                                                      npdrx_song_channel_info* info) {
  if (!song || !info || channel < 0 || channel >= npdrx::ChannelCount(*song)) return 0;
  return npdrx::Guarded(
      [&] {
        npdrx::FillChannelInfo(*song, channel, *info);
        return 1;
      },
      0);
}

}  // extern "C"
