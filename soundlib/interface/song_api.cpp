// The song API: a song as a handle over an offline renderer, which calls the synthesizer's
// fill exactly as a device's output thread does.  This file opens songs and tells about
// them; song_api_render.cpp is the output side.  Nothing crosses an export as an exception.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "include/npdrx_song.h"
#include "soundlib/engine/song_limits.h"
#include "soundlib/interface/song_api_state.h"
#include "soundlib/interface/song_form.h"
#include "soundlib/interface/song_source.h"

namespace npdrx {
namespace {

// Turns song bytes into an npdrx_song handle and answers questions about it. Open checks the
// arguments, classifies the bytes, compiles them first when they are text, and builds the
// OfflineRenderer; StartOutput then sizes the mute list and, when the rates differ, makes the
// resampler. The info exports read the timeline, which Timeline analyses on first use and keeps in
// the song, so they need a non-const handle. Mutes are kept in song->muted as well as in the
// mixer, because the output side restores them from there after a restart or a skipping seek.
static_assert(NPDRX_SONG_ENDS == static_cast<int>(SongEnding::kEnds));
static_assert(NPDRX_SONG_LOOPS == static_cast<int>(SongEnding::kLoops));
static_assert(NPDRX_SONG_UNDETERMINED == static_cast<int>(SongEnding::kUndetermined));
// FillSharedInfo copies the timeline's flags word untranslated, so each public flag must keep the
// engine's bit value.
static_assert(NPDRX_SONG_FLAG_BOUND_REACHED == kTimelineBoundReached);
static_assert(NPDRX_SONG_FLAG_LOOPS_UNALIGNED == kTimelineLoopsUnaligned);
static_assert(NPDRX_SONG_FLAG_SOUNDS_ON == kTimelineSoundsOn);
static_assert(NPDRX_SONG_FLAG_TEMPO_STOPPED == kTimelineTempoStopped);

constexpr uint32_t kKnownOpenFlags = NPDRX_SONG_OPEN_RESAMPLE;

// The rate the engine renders at for an output rate: its own, but for the device path's
// half-rate render when 22050 is asked for as it is.
int32_t EngineRate(int32_t rate, uint32_t flags) {
  // A request for 22050 renders at 22050 without the resample flag and at 44100 with it; 48000
  // renders at 44100 either way and is then resampled.
  return rate == NPDRX_SONG_RATE_22050 && !(flags & NPDRX_SONG_OPEN_RESAMPLE) ? rate : NPDRX_SONG_RATE_44100;
}

// Reports the first failing argument and returns false. Zero bytes of data pass here and are left
// to ClassifySong.
bool CheckArguments(const void* data, size_t size, int32_t rate, int32_t bufferBytes, uint32_t flags,
                    npdrx_song_error* error) {
  if (!data) {
    SetSongError(error, NPDRX_SONG_ERROR_ARGUMENT, "no song data (null pointer)");
    return false;
  }
  // Unknown bits are refused rather than ignored, so a caller never gets a song that silently
  // lacks an option it asked for.
  if (flags & ~kKnownOpenFlags) {
    SetSongError(error, NPDRX_SONG_ERROR_ARGUMENT, "an open flag this library does not know");
    return false;
  }
  if (rate < NPDRX_SONG_RATE_MIN || rate > NPDRX_SONG_RATE_MAX) {
    SetSongError(error, NPDRX_SONG_ERROR_ARGUMENT, "the sample rate must be from 8000 to 192000 Hz");
    return false;
  }
  // Only a rate the engine does not render itself needs the resampler, so 44100 and plain 22050
  // open even where it is unavailable.
  if (EngineRate(rate, flags) != rate && !StereoResampler::Available()) {
    SetSongError(error, NPDRX_SONG_ERROR_ARGUMENT, StereoResampler::Missing());
    return false;
  }
  if (bufferBytes != NPDRX_SONG_BUFFER_QUEUED && bufferBytes != NPDRX_SONG_BUFFER_STREAMING) {
    SetSongError(error, NPDRX_SONG_ERROR_ARGUMENT, "the buffer size must be 8192 or 6144 bytes (or 0)");
    return false;
  }
  if (size > kMaxSongFileBytes) {
    SetSongError(error, NPDRX_SONG_ERROR_TOO_BIG, "more bytes than any song (more than 16 MiB)");
    return false;
  }
  return true;
}

// The library's policy, in the words drx uses: a binary song, a refused one, or text.
npdrx_song* Open(const void* data, size_t size, int32_t rate, int32_t bufferBytes, uint32_t flags,
                 npdrx_song_error* error) {
  // Must come before CheckArguments, which accepts only the two real sizes and would refuse 0.
  if (bufferBytes == 0) bufferBytes = NPDRX_SONG_BUFFER_QUEUED;
  if (!CheckArguments(data, size, rate, bufferBytes, flags, error)) return nullptr;
  // The unique_ptr frees the half-built song on each early return and on an exception; ownership
  // passes to the caller only at release().
  auto song = std::make_unique<npdrx_song>();
  song->sampleRate = rate;
  song->engineRate = EngineRate(rate, flags);
  song->openFlags = flags;
  const OfflineOptions options{song->engineRate, bufferBytes};
  const auto* bytes = static_cast<const uint8_t*>(data);
  const SongBytes form = ClassifySong(bytes, size);
  switch (form.form) {
    case SongForm::kImage:
      song->renderer = std::make_unique<OfflineRenderer>(bytes, size, options);
      break;
    case SongForm::kDamagedImage:
      SetSongError(error, NPDRX_SONG_ERROR_DAMAGED, form.what);
      return nullptr;
    case SongForm::kTooNewImage:
      SetSongError(error, NPDRX_SONG_ERROR_TOO_NEW, form.what);
      return nullptr;
    case SongForm::kTooLarge:
      SetSongError(error, NPDRX_SONG_ERROR_TOO_BIG, form.what);
      return nullptr;
    case SongForm::kSource: {
      std::vector<uint8_t> image;
      // No error is set here on failure because CompileSongText is handed the error struct itself.
      if (!CompileSongText(data, size, image, song->chipMode, song->warnings, error)) return nullptr;
      song->fromSource = true;
      song->renderer = std::make_unique<OfflineRenderer>(image.data(), image.size(), options);
      break;
    }
  }
  // The order matters: StartOutput reads the channel count from the player, so the renderer's
  // status is tested first.
  if (song->renderer->Status() < 0 || !StartOutput(*song)) {
    SetSongError(error, NPDRX_SONG_ERROR_MEMORY, "out of memory while loading the song");
    return nullptr;
  }
  // Read from the player rather than from `bytes`, which for a text song holds the source and not
  // the compiled image.
  const std::vector<uint8_t>& image = song->renderer->Player().Image();
  // Bytes 14 and 15 holding 3 and 7 give 307; an image shorter than 16 bytes gives 0.
  song->version = image.size() >= 16 ? image[14] * 100 + image[15] : 0;
  SetSongError(error, NPDRX_SONG_OK, "");
  return song.release();
}

// StartOutput sizes `muted` to the player's channel count, so this works even when there is no
// mixer.
int32_t ChannelCount(const npdrx_song& song) { return static_cast<int32_t>(song.muted.size()); }

// A negative value means "none" and must skip the conversion, whose scaling is written for values
// of 0 and up.
int64_t OutputOrMinusOne(const npdrx_song& song, int64_t engineFrames) {
  return engineFrames < 0 ? -1 : ToOutputFrames(song, engineFrames);
}

// The fields npdrx_song_info and npdrx_song_info2 share, by the same names.
template <typename Info>
void FillSharedInfo(npdrx_song& song, Info& info) {
  const SongPlayer& player = song.renderer->Player();
  const SongTimeline& t = Timeline(song);
  info.title = player.Title().c_str();
  info.chip_mode = song.chipMode;
  info.channel_count = ChannelCount(song);
  info.sample_rate = song.sampleRate;
  info.format_version = song.version;
  info.from_source = song.fromSource ? 1 : 0;
  info.ending = static_cast<int32_t>(t.ending);
  info.flags = t.flags;
  // Resampled, each number is where its point falls in output frames, so that they still add
  // up: intro + loop = length, and length + tail is where the song falls silent.
  info.intro_frames = ToOutputFrames(song, t.introFrames);
  info.length_frames = ToOutputFrames(song, t.lengthFrames);
  // Subtracts the rounded points instead of converting the loop itself. From 44100 to 48000, an
  // intro of 9 and a length of 12 become 9 and 13, so the loop is 4; converting its 3 frames
  // directly would give 3 and break the sum.
  info.loop_frames = t.loopFrames > 0 ? info.length_frames - info.intro_frames : 0;
  info.tail_frames = ToOutputFrames(song, t.lengthFrames + t.tailFrames) - info.length_frames;
}

void FillInfo(npdrx_song& song, npdrx_song_info& info) {
  info = npdrx_song_info{};
  FillSharedInfo(song, info);
}

void FillInfo2(npdrx_song& song, npdrx_song_info2& info) {
  info = npdrx_song_info2{};
  info.size = sizeof info;
  FillSharedInfo(song, info);
  info.repeat_count = song.repeatCount;
  info.open_flags = static_cast<int32_t>(song.openFlags);
  info.fade_frames = song.repeatFade;
  info.total_frames = TotalFrames(song);
  // A song without a known end has total_frames -1, which must not be divided into a tiny negative
  // time. Otherwise 96000 frames at 48000 Hz give 2.0.
  info.total_seconds = info.total_frames < 0 ? -1.0 : static_cast<double>(info.total_frames) / song.sampleRate;
  info.resampled = song.resampled ? 1 : 0;
  info.warning_count = static_cast<int32_t>(song.warnings.size());
}

// The caller must have checked `channel` against ChannelCount. Frames are converted to the output
// rate, while ticks are passed on as they are.
void FillChannelInfo(npdrx_song& song, int32_t channel, npdrx_song_channel_info& info) {
  const ChannelTimeline& c = Timeline(song).channels[static_cast<size_t>(channel)];
  info = npdrx_song_channel_info{};
  info.ending = static_cast<int32_t>(c.ending);
  info.end_frame = OutputOrMinusOne(song, c.endFrame);
  info.loop_start_frame = OutputOrMinusOne(song, c.loopStartFrame);
  info.loop_frames = OutputOrMinusOne(song, c.loopFrames);
  info.end_tick = c.endTick;
  info.loop_start_tick = c.loopStartTick;
  info.loop_ticks = c.loopTicks;
}

}  // namespace
}  // namespace npdrx

extern "C" {

NPDRX_SONG_EXPORT const char* npdrx_version(uint32_t* number) {
  if (number) *number = NPDRX_VERSION_NUMBER;
  return NPDRX_VERSION_STRING;
}

NPDRX_SONG_EXPORT npdrx_song* npdrx_song_open_ex(const void* data, size_t size, int32_t sample_rate,
                                                 int32_t buffer_bytes, uint32_t flags, npdrx_song_error* error) {
  try {
    return npdrx::Open(data, size, sample_rate, buffer_bytes, flags, error);
  } catch (const std::bad_alloc&) {
    npdrx::SetSongError(error, NPDRX_SONG_ERROR_MEMORY, "out of memory");
  } catch (...) {
    npdrx::SetSongError(error, NPDRX_SONG_ERROR_MEMORY, "the song could not be opened");
  }
  return nullptr;
}

NPDRX_SONG_EXPORT npdrx_song* npdrx_song_open(const void* data, size_t size, int32_t sample_rate,
                                              int32_t buffer_bytes, npdrx_song_error* error) {
  // With no flags, 22050 gets the engine's half-rate render, not a resampled one.
  return npdrx_song_open_ex(data, size, sample_rate, buffer_bytes, 0, error);
}

// Takes the address of the handle so that it can be nulled; closing the same variable twice then
// deletes null, which does nothing.
NPDRX_SONG_EXPORT void npdrx_song_close(npdrx_song** song) {
  if (!song) return;
  try {
    delete *song;
  } catch (...) {
  }
  *song = nullptr;
}

NPDRX_SONG_EXPORT int32_t npdrx_song_warning_count(const npdrx_song* song) {
  return song ? static_cast<int32_t>(song->warnings.size()) : 0;
}

NPDRX_SONG_EXPORT int32_t npdrx_song_get_warning(const npdrx_song* song, int32_t index, npdrx_song_warning* warning) {
  // The caller sets `size` beforehand, and it must at least cover the size field itself, which is
  // written back.
  if (!song || !warning || warning->size < sizeof warning->size || index < 0 ||
      index >= npdrx_song_warning_count(song))
    return 0;
  const npdrx::SongWarning& w = song->warnings[static_cast<size_t>(index)];
  npdrx_song_warning full{};
  full.size = static_cast<uint32_t>(std::min<size_t>(warning->size, sizeof full));
  full.line = w.line;
  full.column = w.column;
  // Both strings belong to the song's warning list, so the pointers must not be used after
  // npdrx_song_close.
  full.name = w.name.c_str();
  full.message = w.message.c_str();
  // Copies only the leading bytes the caller has room for, with `size` now telling how many were
  // filled.
  std::memcpy(warning, &full, full.size);
  return 1;
}

NPDRX_SONG_EXPORT int32_t npdrx_song_set_channel_mute(npdrx_song* song, int32_t channel, int32_t muted) {
  if (!song || channel < 0 || channel >= npdrx::ChannelCount(*song)) return 0;
  // Recorded before the mixer is told, and also when there is none, so that ApplyMutes can set it
  // again on a restarted or replaced renderer.
  song->muted[static_cast<size_t>(channel)] = muted ? 1 : 0;
  if (npdrx::SynthMixer* mixer = song->renderer->Player().Mixer()) mixer->SetMuted(channel, muted != 0);
  return 1;
}

// A null song or a channel out of range gives 0, the same answer as an unmuted channel.
NPDRX_SONG_EXPORT int32_t npdrx_song_channel_muted(const npdrx_song* song, int32_t channel) {
  if (!song || channel < 0 || channel >= npdrx::ChannelCount(*song)) return 0;
  return song->muted[static_cast<size_t>(channel)];
}

// Clear bits unmute: mask 5 mutes channels 0 and 2 and unmutes the others up to 63. Channels from
// 64 on keep their state.
NPDRX_SONG_EXPORT int32_t npdrx_song_set_mute_mask(npdrx_song* song, uint64_t mask) {
  if (!song) return 0;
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

// Solo has no state of its own: it overwrites the mutes. Mask 2 leaves only channel 1 sounding,
// and mask 0 unmutes every channel. Channels from 64 on have no bit, so a nonzero mask mutes them;
// the `i < 64` test also prevents an undefined shift.
NPDRX_SONG_EXPORT int32_t npdrx_song_set_solo_mask(npdrx_song* song, uint64_t mask) {
  if (!song) return 0;
  for (int32_t i = 0; i < npdrx::ChannelCount(*song); ++i)
    npdrx_song_set_channel_mute(song, i, mask != 0 && !(i < 64 && (mask >> i & 1)));
  return 1;
}

NPDRX_SONG_EXPORT int32_t npdrx_song_get_info(npdrx_song* song, npdrx_song_info* info) {
  if (!song || !info) return 0;
  return npdrx::Guarded(
      [&] {
        // Writes the whole struct, unlike npdrx_song_get_info2, which stops at the size the caller
        // gave.
        npdrx::FillInfo(*song, *info);
        return 1;
      },
      0);
}

NPDRX_SONG_EXPORT int32_t npdrx_song_get_info2(npdrx_song* song, npdrx_song_info2* info) {
  if (!song || !info || info->size < 8) return 0;
  return npdrx::Guarded(
      [&] {
        // Filled in a local copy so that the caller's `size` can still be read afterwards, and so
        // that an exception during the analysis leaves the caller's struct untouched.
        npdrx_song_info2 full;
        npdrx::FillInfo2(*song, full);
        // A program built against an older, shorter struct gets only what it has room for.
        full.size = static_cast<uint32_t>(std::min<size_t>(info->size, sizeof full));
        std::memcpy(info, &full, full.size);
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
