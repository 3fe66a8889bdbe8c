// drx info: what a song holds: version, layout, title, chip mode, channel streams,
// user waves and envelope tables. DRX source is compiled first and described as the
// image it compiles to.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "soundlib/engine/drb_image.h"
#include "soundlib/compiler/diagnostic.h"
#include "tools/drx/command.h"
#include "tools/drx/mix_meter.h"
#include "tools/drx/options.h"
#include "tools/drx/played_warnings.h"
#include "tools/drx/song_handle.h"
#include "tools/drx/song_input.h"
#include "tools/drx/terminal_text.h"

namespace drx {
namespace {

// Describes a song on standard output by combining three views of it: the parsed image header, the
// engine's analysis of length and loops, and a metered rendering for peak levels. The song is
// loaded first, and source is compiled on the way, so all the sections describe an image. The
// header must parse before anything is printed; the song is then opened once at a fixed rate, and
// the times found there serve both the length and the level sections. Waves and envelope tables
// come last, and only for layouts that have them.
void PrintExtras(const std::vector<uint8_t>& image, uint32_t offset) {
  const npdrx::DrbExtras extras = npdrx::ParseDrbExtras(image.data(), image.size(), offset);
  std::printf("extras: at offset %u, %zu wave(s), %zu envelope table(s)%s\n", offset, extras.waves.size(),
              extras.envelopes.size(), extras.truncated ? " (cut short by the end of the file)" : "");
  for (const npdrx::DrbWave& w : extras.waves) {
    std::printf("  wave %3u (length byte %u):", w.number, w.lengthByte);
    for (int i = 0; i < 32; ++i) std::printf(" %d", w.samples[i]);
    std::printf("\n");
  }
  for (const npdrx::DrbEnvelope& e : extras.envelopes) {
    std::printf("  envelope %3u, %u value(s):", e.number, e.count);
    for (int i = 0; i < e.count; ++i) std::printf(" %d", e.values[i]);
    std::printf("\n");
  }
}

// Covers the modes a compiled source can report. The caller handles negative values itself,
// because they mean that the mode is unknown, not that there is none.
const char* ChipModeName(int32_t mode) {
  switch (mode) {
    case 1: return "FAMICOM";
    case 2: return "GAMEBOY";
    default: return "none";
  }
}

// Length and loop of the whole song, as drx render and drx play use them.
void PrintLength(npdrx_song* song, const SongTimes& t) {
  const int32_t rate = t.info.sample_rate;
  // Gives a time in both units, so that 44100 frames at 44100 Hz show as one second followed by
  // "(44100 frames)".
  auto both = [rate](int64_t frames) {
    return Seconds(frames, rate) + " (" + std::to_string(frames) + " frames)";
  };
  if (t.ends) {
    std::printf("length: %s, ends; then %s of release tail", both(t.info.length_frames).c_str(),
                both(t.info.tail_frames).c_str());
    // These two notes explain an end that may surprise: a note still held, or a tempo that stops
    // the song. They are looked at only for a song that ends.
    if (t.info.flags & NPDRX_SONG_FLAG_SOUNDS_ON) std::printf(" (a note keeps sounding: an envelope holds it)");
    if (t.info.flags & NPDRX_SONG_FLAG_TEMPO_STOPPED) std::printf(" (a tempo of 0 stops it there)");
    std::printf("\n");
  } else if (t.loops) {
    std::printf("length: intro %s + loop %s, loops for ever\n", both(t.introFrames).c_str(),
                both(t.loopFrames).c_str());
    if (t.info.flags & NPDRX_SONG_FLAG_LOOPS_UNALIGNED)
      std::printf("  (the channels' loops come back in step only after more than the analysis looks at:\n"
                  "   the loop shown is the longest channel's)\n");
  } else {
    // Here length_frames is how far the analysis looked, not the length of the song.
    std::printf("length: neither an end nor a loop found within the first %s\n",
                both(t.info.length_frames).c_str());
  }
  std::printf("loop points (at %d Hz):\n", rate);
  for (int32_t c = 0; c < t.info.channel_count; ++c) {
    // Cleared for each channel, so no value of the channel before it can carry over.
    npdrx_song_channel_info ci{};
    npdrx_song_get_channel_info(song, c, &ci);
    std::printf("  %s: ", ChannelName(c).c_str());
    // Channels are judged one by one, since one may end while another loops; the length above
    // speaks for the song as a whole.
    if (ci.ending == NPDRX_SONG_ENDS)
      std::printf("ends at %s, tick %lld\n", both(ci.end_frame).c_str(), static_cast<long long>(ci.end_tick));
    else if (ci.ending == NPDRX_SONG_LOOPS)
      std::printf("loops from %s, tick %lld, every %s, %lld ticks\n", both(ci.loop_start_frame).c_str(),
                  static_cast<long long>(ci.loop_start_tick), both(ci.loop_frames).c_str(),
                  static_cast<long long>(ci.loop_ticks));
    else
      std::printf("neither ends nor loops within the analysis\n");
  }
}

// Peak levels as the engine makes them, per channel and of the channels' true sum, which
// the mix can only hold up to 32767: past it, it wraps around.
void PrintLevels(const SongInput& song, const SongTimes& t) {
  const int32_t rate = t.info.sample_rate;
  // Measures up to the end, or the intro and one pass of the loop, or else the stretch that was
  // analysed. An intro of 100000 frames and a loop of 400000 give 500000.
  int64_t frames = t.ends ? t.end : t.loops ? t.introFrames + t.loopFrames : t.info.length_frames;
  // Keeps a long song from being rendered whole: the stretch is cut at kPlayedSeconds, and the
  // heading below names the length really measured.
  frames = std::min<int64_t>(frames, std::llround(kPlayedSeconds * rate));
  // The channel mask has 64 bits, so no more channels than that can be selected or listed.
  const int32_t count = std::min(t.info.channel_count, 64);
  MixMeter meter;
  // One bit per channel: 3 channels give (1 << 3) - 1 = 7. A count of 64 needs its own case
  // because shifting a 64-bit value by 64 is undefined.
  const uint64_t all = count >= 64 ? ~uint64_t{0} : count <= 0 ? 0 : (uint64_t{1} << count) - 1;
  // Without channels, or when measuring fails, this section is left out and the rest of the
  // description still follows.
  if (count <= 0 || !meter.Measure(song, rate, NPDRX_SONG_BUFFER_QUEUED, all, frames)) return;
  const MixReport& r = meter.Report();
  std::printf("peak levels (of 32767) over the first %s:\n", Seconds(frames, rate).c_str());
  for (int32_t c = 0; c < count; ++c)
    std::printf("  %s: %d\n", ChannelName(c).c_str(), r.channelPeak[static_cast<size_t>(c)]);
  // This sum is not limited to 16 bits, so it can read above 32767 and show by how much the mix
  // goes over.
  std::printf("  mix: %lld", static_cast<long long>(r.mixPeak));
  if (r.wrappedFrames > 0) std::printf(" (past 32767: %s)", MixWrapSentence(r, rate).c_str());
  std::printf("\n");
}

int Run(int argc, char** argv) {
  // The count includes the command's own name, so exactly one argument is accepted, and it is
  // taken as a file name whatever it looks like.
  if (argc != 2) {
    std::fprintf(stderr, "drx info: give one song file (see drx info --help)\n");
    return kExitUsage;
  }
  SongInput song;
  if (!LoadSong("info", argv[1], &song)) return kExitFailure;
  npdrx::DrbHeader header;
  if (npdrx::ParseDrbHeader(song.image.data(), song.image.size(), header) != 0) {
    std::fprintf(stderr, "drx info: %s: the compiled image does not load\n", npdrx::EscapeForTerminal(argv[1]).c_str());
    return kExitFailure;
  }
  const std::string path = npdrx::EscapeForTerminal(song.path);
  const std::vector<uint8_t>& image = song.image;
  const size_t fileBytes = song.bytes.size();
  // Negative for a song that was already an image, which is also how the lines below tell the two
  // kinds of input apart.
  const int32_t chipMode = song.chipMode;
  if (chipMode < 0) std::printf("file: %s (%zu bytes)\n", path.c_str(), fileBytes);
  else std::printf("file: %s (%zu bytes of DRX source, compiled to %zu bytes)\n", path.c_str(), fileBytes, image.size());
  // The version is kept as one number with two decimal places: 102 prints as "1.02 (102)".
  std::printf("version: %d.%02d (%d), layout %c\n", header.version / 100, header.version % 100, header.version,
              static_cast<char>(header.layout));
  // The size is that of the stored title, which may differ from what is shown, as the title is
  // adapted for the terminal.
  std::printf("title: \"%s\" (%zu bytes)\n", TitleForTerminal(header.title).c_str(), header.title.size());
  std::printf("chip mode: %s\n", chipMode < 0 ? "not recorded in a DRB image" : ChipModeName(chipMode));
  // Opened at 44100 Hz, so every frame count printed below is at that rate. If this fails, the
  // header lines above have already been printed.
  SongHandle handle = OpenSong("info", song, 44100, 0);
  if (!handle) return kExitFailure;
  const SongTimes times = TimesOf(handle.get());
  PrintLength(handle.get(), times);
  PrintLevels(song, times);
  std::printf("channels: %zu\n", header.streams.size());
  for (size_t i = 0; i < header.streams.size(); ++i) {
    const npdrx::DrbStream& s = header.streams[i];
    std::printf("  channel %2zu: offset %u, length %u", i, s.offset, s.tableLength);
    if (s.readable == 0) std::printf(" (starts outside the file: plays nothing)");
    std::printf("\n");
  }
  // The offset is used only when the header says that there are extras.
  if (header.hasExtras) PrintExtras(image, header.extrasOffset);
  else std::printf("extras: none in layout %c\n", static_cast<char>(header.layout));
  return 0;
}

}  // namespace

DRX_REGISTER_COMMAND(info, "info", "SONG  title, length, loops, peaks, streams, waves and envelopes",
                     "usage: drx info SONG.drb|SONG.drx\n"
                     "\n"
                     "Prints the header and chip mode of a song; its length (where it ends, with the\n"
                     "release tail after it, or its intro and loop) in seconds and frames at 44100 Hz;\n"
                     "each channel's end or loop point, by channel letter, in seconds, frames and\n"
                     "sequencer ticks; and its channel streams, waves and envelope tables.  DRX source\n"
                     "is compiled first and described as the image it compiles to.\n"
                     "\n"
                     "exit status: 0 shown, 1 the file cannot be read or the song does not load,\n"
                     "2 usage\n",
                     &Run);

}  // namespace drx
