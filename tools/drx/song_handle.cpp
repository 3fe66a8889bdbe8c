/*
 * Wraps the library's song calls for the commands: OpenSong gives an owning handle or prints why
 * it could not, and TimesOf reduces the library's info to an end, an intro and a loop in frames.
 * Clock and Seconds turn such frame counts into text at a given rate, and ChooseChannels sets
 * which channels of an open song are heard.
 */
#include "tools/drx/song_handle.h"

#include <cstdio>

#include "soundlib/compiler/diagnostic.h"

namespace drx {

SongHandle OpenSong(const char* command, const SongInput& song, int32_t rate, int32_t bufferBytes) {
  npdrx_song_error error{};
  // An empty file is still bytes (no text), as the library reads it, never a null image.
  const void* bytes = song.bytes.empty() ? "" : static_cast<const void*>(song.bytes.data());
  SongHandle handle(npdrx_song_open(bytes, song.bytes.size(), rate, bufferBytes, &error));
  if (!handle)
    std::fprintf(stderr, "drx %s: %s: %s\n", command, npdrx::EscapeForTerminal(song.path).c_str(), error.message);
  return handle;
}

SongTimes TimesOf(npdrx_song* song) {
  SongTimes t;
  npdrx_song_get_info(song, &t.info);
  t.ends = t.info.ending == NPDRX_SONG_ENDS;
  t.loops = t.info.ending == NPDRX_SONG_LOOPS;
  t.end = t.info.length_frames + (t.ends ? t.info.tail_frames : 0);
  // A song that does not loop counts as all intro, with a loop of 0 frames.
  t.introFrames = t.loops ? t.info.intro_frames : t.info.length_frames;
  t.loopFrames = t.loops ? t.info.loop_frames : 0;
  return t;
}

std::string Clock(int64_t frames, int32_t rate) {
  if (frames < 0) frames = 0;
  // Rounding comes before the split into minutes and seconds, so a carry reaches them: 59.96
  // seconds makes 600 tenths and prints "1:00.0", not "0:60.0".
  const int64_t tenths = (frames * 10 + rate / 2) / rate;
  const int64_t seconds = tenths / 10, minutes = seconds / 60, hours = minutes / 60;
  char text[48];
  if (hours > 0)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes % 60), static_cast<long long>(seconds % 60),
                  static_cast<long long>(tenths % 10));
  else
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", static_cast<long long>(minutes),
                  static_cast<long long>(seconds % 60), static_cast<long long>(tenths % 10));
  return text;
}

std::string Seconds(int64_t frames, int32_t rate) {
  char text[48];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(frames) / rate);
  return text;
}

void ChooseChannels(npdrx_song* song, uint64_t solo, uint64_t mute) {
  if (solo == 0) {
    npdrx_song_set_mute_mask(song, mute);
    return;
  }
  // Muted channels are taken out of the solo mask here, so no mute mask is set as well: solo 3
  // with mute 1 plays channel 1 alone.
  const uint64_t playing = solo & ~mute;
  // A solo mask of 0 would mean "all play": silence everything through channel 0 instead.
  npdrx_song_set_solo_mask(song, playing != 0 ? playing : 1);
  if (playing == 0) npdrx_song_set_channel_mute(song, 0, 1);
}

}  // namespace drx
