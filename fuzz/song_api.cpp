// Any bytes through the song API: open (a binary song, else text; at 44100, 22050 or a
// resampled rate), the length-and-loop analysis of the song and its channels, a brief render
// with a channel muted and a fade, a seek back and on, and a repeat count that must end the
// song where its info says. The numbers the analysis gives must hang together, a refusal
// must say why, and a hostile song must stay within the analysis bound.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_common.h"
#include "include/npdrx_song.h"

namespace {

void CheckInfo(const npdrx_song_info& info) {
  const bool loops = info.ending == NPDRX_SONG_LOOPS;
  if (info.title == nullptr || info.channel_count < 0 || info.intro_frames < 0 || info.tail_frames < 0)
    fuzzing::PropertyFailed();
  if (loops ? info.loop_frames <= 0 : info.loop_frames != 0) fuzzing::PropertyFailed();
  if (info.length_frames != info.intro_frames + info.loop_frames) fuzzing::PropertyFailed();
}

void CheckChannel(const npdrx_song_channel_info& c) {
  if (c.ending == NPDRX_SONG_ENDS && (c.end_tick < 0 || c.loop_ticks != 0)) fuzzing::PropertyFailed();
  if (c.ending == NPDRX_SONG_LOOPS && (c.loop_start_tick < 0 || c.loop_ticks <= 0)) fuzzing::PropertyFailed();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int32_t rates[] = {44100, 22050, 44100, 48000, 44100};
  const int32_t rate = rates[size % 5];
  npdrx_song_error error;
  npdrx_song* song = npdrx_song_open(data, size, rate, size % 2 == 0 ? 0 : 6144, &error);
  if (!song) {
    if (error.code == NPDRX_SONG_OK || error.message[0] == '\0') fuzzing::PropertyFailed();
    return 0;
  }
  npdrx_song_info info;
  if (npdrx_song_get_info(song, &info) != 1) fuzzing::PropertyFailed();
  CheckInfo(info);
  for (int32_t c = 0; c < info.channel_count && c < 64; ++c) {
    npdrx_song_channel_info channel;
    if (npdrx_song_get_channel_info(song, c, &channel) != 1) fuzzing::PropertyFailed();
    CheckChannel(channel);
  }
  npdrx_song_set_channel_mute(song, 0, 1);
  const int64_t frames = fuzzing::FramesFor(info.channel_count);
  npdrx_song_set_fade(song, frames / 2, frames / 4);
  std::vector<int16_t> out(static_cast<size_t>(fuzzing::kPieceFrames) * 2);
  for (int64_t done = 0; done < frames;) {
    const int64_t n = npdrx_song_render(song, out.data(), std::min(fuzzing::kPieceFrames, frames - done));
    if (n <= 0) fuzzing::PropertyFailed();
    done += n;
  }
  if (npdrx_song_seek(song, frames / 3) != 1 || npdrx_song_tell(song) != frames / 3) fuzzing::PropertyFailed();
  npdrx_song_render(song, out.data(), fuzzing::kPieceFrames);
  // Counted, the song stops where its info says (when that is near enough to render to).
  if (npdrx_song_set_repeat_count(song, 0, info.sample_rate / 10) != 1) fuzzing::PropertyFailed();
  npdrx_song_info2 counted{};
  counted.size = sizeof counted;
  if (npdrx_song_get_info2(song, &counted) != 1 || counted.total_frames < 0) fuzzing::PropertyFailed();
  const int64_t before = npdrx_song_tell(song);
  if (counted.total_frames - before <= 2 * frames) {
    while (npdrx_song_render(song, out.data(), fuzzing::kPieceFrames) > 0) {
    }
    if (npdrx_song_tell(song) != std::max(counted.total_frames, before) || !npdrx_song_ended(song))
      fuzzing::PropertyFailed();
  }
  npdrx_song_close(&song);
  if (song != nullptr) fuzzing::PropertyFailed();
  return 0;
}
