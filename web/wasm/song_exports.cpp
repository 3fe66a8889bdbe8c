// Rendering in the audio worklet, through the song API: the worklet's block of frames as
// two float planes, and the song's numbers as doubles (JS numbers, no BigInt on the way).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "include/npdrx_song.h"
#include "soundlib/engine/vector_lanes.h"
#include "web/wasm/export.h"

namespace {

// Frames are rendered a block at a time: the engine's int16 frames and the floats made of
// them stay in the cache.
constexpr int32_t kBlockFrames = 2048;

// A song and the int16 frames of its current block.
struct WebSong {
  npdrx_song* song = nullptr;
  int16_t block[kBlockFrames * 2];
  double info[11] = {};
  double channel[4] = {};
};

npdrx_song_error g_error;
int32_t g_error_numbers[4];

}  // namespace

WEB_EXPORT(web_song_open)
WebSong* web_song_open(const uint8_t* bytes, uint32_t length, int32_t rate, int32_t buffer_bytes) {
  std::memset(&g_error, 0, sizeof g_error);
  npdrx_song* song = npdrx_song_open(bytes, length, rate, buffer_bytes, &g_error);
  if (!song) return nullptr;
  WebSong* web = new (std::nothrow) WebSong;
  if (!web) {
    npdrx_song_close(&song);
    g_error.code = NPDRX_SONG_ERROR_MEMORY;
    return nullptr;
  }
  web->song = song;
  return web;
}

// {code, compiler status, line, column} of the last failed open, and its message.
WEB_EXPORT(web_song_error) const int32_t* web_song_error() {
  g_error_numbers[0] = g_error.code;
  g_error_numbers[1] = g_error.compile_status;
  g_error_numbers[2] = g_error.line;
  g_error_numbers[3] = g_error.column;
  return g_error_numbers;
}
WEB_EXPORT(web_song_error_message) const char* web_song_error_message() { return g_error.message; }

WEB_EXPORT(web_song_close) void web_song_close(WebSong* web) {
  if (!web) return;
  npdrx_song_close(&web->song);
  delete web;
}

namespace {

// `frames` interleaved int16 frames as two planes of floats s / 32768 (exact in a float, so
// the page can turn them back into the very integers), four frames a step where vectors are.
void ToPlanes(const int16_t* in, float* left, float* right, int32_t frames) {
  int32_t i = 0;
#if defined(NPDRX_VECTOR_LANES)
  const __m128 scale = _mm_set1_ps(1.0f / 32768.0f);
  for (; i + 4 <= frames; i += 4) {
    // Each 32-bit lane holds a frame: left in its low half, right in its high half.
    const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * i));
    _mm_storeu_ps(left + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_slli_epi32(pairs, 16), 16)), scale));
    _mm_storeu_ps(right + i, _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(pairs, 16)), scale));
  }
#endif
  for (; i < frames; ++i) {
    left[i] = static_cast<float>(in[2 * i]) * (1.0f / 32768.0f);
    right[i] = static_cast<float>(in[2 * i + 1]) * (1.0f / 32768.0f);
  }
}

}  // namespace

// Renders `frames` frames to `out`: the left plane, then the right, each sample s / 32768;
// past the song's end, silence. Returns the frames the song gave.
WEB_EXPORT(web_song_render) int32_t web_song_render(WebSong* web, float* out, int32_t frames) {
  if (!web || !out || frames <= 0) return 0;
  int32_t done = 0;
  while (done < frames) {
    const int32_t n = static_cast<int32_t>(npdrx_song_render(web->song, web->block, std::min(kBlockFrames, frames - done)));
    if (n <= 0) break;
    ToPlanes(web->block, out + done, out + frames + done, n);
    done += n;
  }
  std::fill(out + done, out + frames, 0.0f);
  std::fill(out + frames + done, out + 2 * frames, 0.0f);
  return done;
}

WEB_EXPORT(web_song_seek) int32_t web_song_seek(WebSong* web, double frame) {
  return web ? npdrx_song_seek(web->song, static_cast<int64_t>(frame)) : 0;
}
WEB_EXPORT(web_song_tell) double web_song_tell(WebSong* web) {
  return web ? static_cast<double>(npdrx_song_tell(web->song)) : -1;
}
WEB_EXPORT(web_song_ended) int32_t web_song_ended(WebSong* web) { return web ? npdrx_song_ended(web->song) : 0; }

// Channels 0 to 31 by bit: muted ones, or with `solo` the only ones that play.
WEB_EXPORT(web_song_set_mute) int32_t web_song_set_mute(WebSong* web, uint32_t mask, int32_t solo) {
  if (!web) return 0;
  return solo ? npdrx_song_set_solo_mask(web->song, mask) : npdrx_song_set_mute_mask(web->song, mask);
}

WEB_EXPORT(web_song_set_fade) int32_t web_song_set_fade(WebSong* web, double start, double length) {
  return web ? npdrx_song_set_fade(web->song, static_cast<int64_t>(start), static_cast<int64_t>(length)) : 0;
}

// The song's numbers in the order drx-wasm.js reads them; null for a null handle.
WEB_EXPORT(web_song_info) const double* web_song_info(WebSong* web) {
  npdrx_song_info info;
  if (!web || !npdrx_song_get_info(web->song, &info)) return nullptr;
  const double values[] = {double(info.chip_mode), double(info.channel_count), double(info.sample_rate),
                           double(info.format_version), double(info.from_source), double(info.ending),
                           double(info.flags), double(info.length_frames), double(info.intro_frames),
                           double(info.loop_frames), double(info.tail_frames)};
  static_assert(sizeof values == sizeof web->info);
  std::memcpy(web->info, values, sizeof values);
  return web->info;
}

WEB_EXPORT(web_song_title) const char* web_song_title(WebSong* web) {
  npdrx_song_info info;
  if (!web || !npdrx_song_get_info(web->song, &info)) return "";
  return info.title;
}

// {ending, end frame, loop start frame, loop frames} of one channel; null when there is none.
WEB_EXPORT(web_song_channel_info) const double* web_song_channel_info(WebSong* web, int32_t channel) {
  npdrx_song_channel_info c;
  if (!web || !npdrx_song_get_channel_info(web->song, channel, &c)) return nullptr;
  web->channel[0] = c.ending;
  web->channel[1] = static_cast<double>(c.end_frame);
  web->channel[2] = static_cast<double>(c.loop_start_frame);
  web->channel[3] = static_cast<double>(c.loop_frames);
  return web->channel;
}
