// The song API against what the device path plays (the offline renderer drives the same
// fill the output thread calls), and its behaviour on bad arguments and handles.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "soundlib/compiler/source_compiler.h"
#include "tests/song_api/song_api_helpers.h"

namespace npdrx::test {
namespace {

// Asks the compiler for the output size first, so the buffer is allocated before CopyOutput fills
// it. A failed copy only records a test failure: the image is still returned, because a gtest
// ASSERT cannot be used in a function that returns a value.
Bytes Compiled(const Bytes& text) {
  SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  Bytes image(static_cast<size_t>(compiler.OutputSize()));
  EXPECT_TRUE(compiler.CopyOutput(image.data()));
  return image;
}

struct RenderCase {
  const char* name;
  int32_t rate;
  int32_t buffer;
  std::vector<int64_t> calls;  // frames per render call
};

class SongRender : public ::testing::TestWithParam<RenderCase> {};

// Both songs here are binary images, since Reference hands its bytes straight to the offline
// renderer. Song text is covered by the SongOpen test that compares text with its compiled image.
TEST_P(SongRender, EqualsTheDevicePathSampleForSample) {
  const RenderCase& c = GetParam();
  int64_t total = 0;
  for (int64_t n : c.calls) total += n;
  for (const Bytes& image : {DemoSong(), Compiled(GameSong())}) {
    npdrx_song* song = OpenOrDie(image, c.rate, c.buffer);
    std::vector<int16_t> got(static_cast<size_t>(total) * 2);
    int64_t at = 0;
    for (int64_t n : c.calls) {
      // Samples are interleaved stereo, so frame `at` starts at index 2 * at: calls of 1, 7 and
      // 2047 frames write from frames 0, 1 and 8. A short render stops the test here, as every
      // later offset assumes the full count.
      ASSERT_EQ(npdrx_song_render(song, got.data() + 2 * at, n), n);
      at += n;
    }
    EXPECT_EQ(npdrx_song_tell(song), total);
    // A buffer of 0 asks the song API for its default. The offline renderer is given a real size
    // instead, and 8192 is the one that must match.
    EXPECT_TRUE(got == Reference(image, total, c.rate, c.buffer == 0 ? 8192 : c.buffer)) << c.name;
    npdrx_song_close(&song);
  }
}

// The counts are chosen around device buffers, which hold 2048 frames at size 8192 and 1536 at
// size 6144. With 6144, the call of 1535 stops one frame short of a boundary and the call of 1537
// then ends exactly on the next one, frame 3072.
INSTANTIATE_TEST_SUITE_P(
    CallSizes, SongRender,
    ::testing::Values(RenderCase{"one frame at a time", 44100, 0, std::vector<int64_t>(3000, 1)},
                      RenderCase{"odd counts", 44100, 8192, {1, 7, 2047, 2049, 4093, 12345}},
                      RenderCase{"a million at once", 44100, 8192, {1000000}},
                      RenderCase{"streaming buffers", 44100, 6144, {1535, 1537, 99999}},
                      RenderCase{"22050 Hz", 22050, 0, {5000, 30001}}),
    [](const auto& info) {
      // gtest accepts only letters, digits and underscores in a test name, so "22050 Hz" becomes
      // "22050_Hz". The names must still differ from each other after this replacement.
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(SongOpen, TextAndItsCompiledImageGiveTheSameSong) {
  const Bytes text = GameSong();
  npdrx_song* fromText = OpenOrDie(text);
  npdrx_song* fromImage = OpenOrDie(Compiled(text));
  // The vectors' lengths are compared too, because RenderAll shrinks its result to the frames
  // really delivered.
  EXPECT_TRUE(RenderAll(fromText, 200000) == RenderAll(fromImage, 200000));
  npdrx_song_info a, b;
  ASSERT_EQ(npdrx_song_get_info(fromText, &a), 1);
  ASSERT_EQ(npdrx_song_get_info(fromImage, &b), 1);
  EXPECT_EQ(a.from_source, 1);
  EXPECT_EQ(b.from_source, 0);
  EXPECT_STREQ(a.title, b.title);
  // The chip mode is known only when the song is opened from text; the same song opened as an
  // image reports it as unknown.
  EXPECT_EQ(a.chip_mode, NPDRX_SONG_CHIP_NONE);
  EXPECT_EQ(b.chip_mode, NPDRX_SONG_CHIP_UNKNOWN);
  EXPECT_EQ(a.channel_count, b.channel_count);
  EXPECT_EQ(a.format_version, 85);
  npdrx_song_close(&fromText);
  npdrx_song_close(&fromImage);
}

TEST(SongOpen, InfoBasics) {
  npdrx_song* song = OpenOrDie(DemoSong(), 22050);
  npdrx_song_info info;
  ASSERT_EQ(npdrx_song_get_info(song, &info), 1);
  EXPECT_STREQ(info.title, "Demo song");
  EXPECT_EQ(info.channel_count, 8);
  EXPECT_EQ(info.sample_rate, 22050);
  npdrx_song_close(&song);
}

struct OpenFailure {
  const char* name;
  // A std::string with an explicit length, so that a case can hold zero bytes, as "binary too new"
  // does.
  std::string bytes;
  size_t size;  // the size claimed (never read past the bytes when refused first)
  int32_t rate, buffer;
  int32_t code;
  int32_t line;  // of a compile error; -1: not checked
};

class SongOpenFailure : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(SongOpenFailure, SaysWhyAndGivesNoHandle) {
  const OpenFailure& c = GetParam();
  npdrx_song_error error;
  // Filled with a nonzero pattern, so that a field the call leaves untouched cannot pass for one
  // it has set.
  std::memset(&error, 0x55, sizeof error);
  // An empty std::string still has a non-null data(), so the "null data" case needs an explicit
  // null pointer.
  const void* data = c.bytes.empty() && c.size == 0 ? nullptr : c.bytes.data();
  EXPECT_EQ(npdrx_song_open(data, c.size, c.rate, c.buffer, &error), nullptr);
  EXPECT_EQ(error.code, c.code);
  EXPECT_GT(std::strlen(error.message), 10u);
  // Compiles the same bytes separately to get the expected status and column; the expected line
  // comes from the case itself.
  if (c.line >= 0) {
    // The place and words are the compiler's own.
    SourceCompiler compiler(c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(error.compile_status, compiler.CompileStatus());
    EXPECT_LT(error.compile_status, 0);
    EXPECT_EQ(error.line, c.line);
    EXPECT_EQ(error.column, compiler.DiagnosticColumn());
    EXPECT_GT(error.column, 0);
  }
  // A null error pointer is allowed.
  EXPECT_EQ(npdrx_song_open(data, c.size, c.rate, c.buffer, nullptr), nullptr);
}

// A valid song, which SuccessClearsTheError opens. The cases that use it are therefore refused for
// their rate, buffer or claimed size alone.
const std::string kSong = "#TITLE <x>\n#CHANNEL 1\n#A\nv15 o4 c4 d4\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, SongOpenFailure,
    ::testing::Values(OpenFailure{"null data", "", 0, 44100, 0, NPDRX_SONG_ERROR_ARGUMENT, -1},
                      OpenFailure{"rate 7999", kSong, kSong.size(), 7999, 0, NPDRX_SONG_ERROR_ARGUMENT, -1},
                      OpenFailure{"rate 192001", kSong, kSong.size(), 192001, 0, NPDRX_SONG_ERROR_ARGUMENT, -1},
                      OpenFailure{"rate 0", kSong, kSong.size(), 0, 0, NPDRX_SONG_ERROR_ARGUMENT, -1},
                      OpenFailure{"buffer 4096", kSong, kSong.size(), 44100, 4096, NPDRX_SONG_ERROR_ARGUMENT, -1},
                      OpenFailure{"huge size", kSong, size_t{1} << 40, 44100, 0, NPDRX_SONG_ERROR_TOO_BIG, -1},
                      OpenFailure{"garbage bytes", std::string("\x01\x02\xff garbage", 11), 11, 44100, 0,
                                  NPDRX_SONG_ERROR_COMPILE, -1},
                      OpenFailure{"bad note length", "#TITLE <x>\n#CHANNEL 1\n#A\nv15 o4 c4 d5000\n", 41, 44100, 0,
                                  NPDRX_SONG_ERROR_COMPILE, 4},
                      OpenFailure{"binary too new", std::string("Melodraxotron\0\1\0", 16), 16, 44100, 0,
                                  NPDRX_SONG_ERROR_TOO_NEW, -1}),
    [](const auto& info) {
      std::string n = info.param.name;
      for (char& ch : n)
        if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(SongOpen, SuccessClearsTheError) {
  npdrx_song_error error;
  std::memset(&error, 0x55, sizeof error);
  npdrx_song* song = npdrx_song_open(kSong.data(), kSong.size(), 44100, 0, &error);
  ASSERT_NE(song, nullptr);
  EXPECT_EQ(error.code, NPDRX_SONG_OK);
  // After the 0x55 fill the message would start with 'U', so an empty one shows that success has
  // cleared it.
  EXPECT_EQ(error.message[0], '\0');
  npdrx_song_close(&song);
}

TEST(SongHandle, EveryCallOnANullOrClosedHandleIsHarmless) {
  npdrx_song* song = OpenOrDie(DemoSong());
  npdrx_song_close(&song);
  EXPECT_EQ(song, nullptr);  // closed: the variable is now a null handle
  npdrx_song_close(&song);
  // This passes no variable at all, while the call before it passes the address of a variable that
  // holds null.
  npdrx_song_close(nullptr);
  int16_t out[4] = {1, 2, 3, 4};
  EXPECT_EQ(npdrx_song_render(song, out, 2), 0);
  EXPECT_EQ(out[0], 1);
  // Position 0 is valid for an open song, so a null handle answers -1 instead.
  EXPECT_EQ(npdrx_song_tell(song), -1);
  EXPECT_EQ(npdrx_song_seek(song, 10), 0);
  EXPECT_EQ(npdrx_song_ended(song), 0);
  EXPECT_EQ(npdrx_song_set_channel_mute(song, 0, 1), 0);
  EXPECT_EQ(npdrx_song_channel_muted(song, 0), 0);
  EXPECT_EQ(npdrx_song_set_mute_mask(song, 1), 0);
  EXPECT_EQ(npdrx_song_mute_mask(song), 0u);
  EXPECT_EQ(npdrx_song_set_solo_mask(song, 1), 0);
  EXPECT_EQ(npdrx_song_set_fade(song, 0, 100), 0);
  npdrx_song_info info;
  npdrx_song_channel_info channel;
  EXPECT_EQ(npdrx_song_get_info(song, &info), 0);
  EXPECT_EQ(npdrx_song_get_channel_info(song, 0, &channel), 0);
}

TEST(SongRenderArguments, BadCountsAndBuffersWriteNothing) {
  npdrx_song* song = OpenOrDie(DemoSong());
  int16_t out[4] = {9, 9, 9, 9};
  EXPECT_EQ(npdrx_song_render(song, out, 0), 0);
  EXPECT_EQ(npdrx_song_render(song, out, -5), 0);
  EXPECT_EQ(npdrx_song_render(song, nullptr, 2), 0);
  EXPECT_EQ(out[0], 9);
  // A refused render must leave the position alone as well as the buffer.
  EXPECT_EQ(npdrx_song_tell(song), 0);
  npdrx_song_close(&song);
}

TEST(SongRenderArguments, AHugeCountRendersTheMaximumAndNoMore) {
  npdrx_song* song = OpenOrDie(DemoSong());
  const int64_t max = NPDRX_SONG_MAX_RENDER_FRAMES;
  // Eight spare frames, 16 samples, hold a marker value behind the largest render, so a write past
  // the maximum shows up.
  std::vector<int16_t> out(static_cast<size_t>(max + 8) * 2, 0x1234);
  EXPECT_EQ(npdrx_song_render(song, out.data(), INT64_MAX), max);
  for (size_t i = static_cast<size_t>(max) * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0x1234);
  // Drops the spare frames, or the comparison with exactly `max` reference frames would fail on
  // length.
  out.resize(static_cast<size_t>(max) * 2);
  EXPECT_TRUE(out == Reference(DemoSong(), max));
  npdrx_song_close(&song);
}

// Damaged songs: every prefix of a song, and the song with each byte replaced, open or are
// refused, and whatever opens answers every call without reading outside its bytes.
TEST(SongHostile, DamagedSongsAreHarmless) {
  const Bytes song = DemoSong();
  std::vector<Bytes> damaged;
  // Takes prefixes of 0, 3, 6 and so on bytes, always shorter than the whole song.
  for (size_t n = 0; n < song.size(); n += 3) damaged.emplace_back(song.begin(), song.begin() + n);
  for (size_t i = 0; i < song.size(); i += 2) {
    Bytes b = song;
    // XOR with a nonzero value changes the byte whatever it was. As i is even, all bits flip at 0,
    // 14, 28 and so on; elsewhere 0x5A flips four of them, so 0x00 becomes 0x5A.
    b[i] = static_cast<uint8_t>(b[i] ^ (i % 7 == 0 ? 0xFF : 0x5A));
    damaged.push_back(b);
  }
  std::vector<int16_t> out(2 * 3000);
  int opened = 0;
  for (const Bytes& b : damaged) {
    // Each its own allocation of exactly its size, so that a read past the end is caught.
    std::unique_ptr<uint8_t[]> exact(new uint8_t[b.size() + (b.empty() ? 1 : 0)]);
    std::copy(b.begin(), b.end(), exact.get());
    // The empty prefix arrives as a non-null pointer with size 0. A refusal is a valid outcome and
    // leaves nothing to close; an opened song is closed before `exact` frees its bytes.
    npdrx_song* s = npdrx_song_open(exact.get(), b.size(), 44100, 0, nullptr);
    if (!s) continue;
    ++opened;
    npdrx_song_info info;
    ASSERT_EQ(npdrx_song_get_info(s, &info), 1);
    // The channel count comes from a damaged song and may be large, so at most 16 channels are
    // queried.
    for (int32_t c = 0; c < info.channel_count && c < 16; ++c) {
      npdrx_song_channel_info ci;
      EXPECT_EQ(npdrx_song_get_channel_info(s, c, &ci), 1);
    }
    // Once open, even a damaged song must deliver the full count.
    EXPECT_EQ(npdrx_song_render(s, out.data(), 3000), 3000);
    EXPECT_EQ(npdrx_song_seek(s, 20000), 1);
    npdrx_song_close(&s);
  }
  // Without this the test would also pass if every damaged copy were refused and the calls above
  // never ran.
  EXPECT_GT(opened, 100);
}

}  // namespace
}  // namespace npdrx::test
