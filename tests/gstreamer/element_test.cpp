// drxdec as GStreamer players meet it: gst-launch-1.0 decodes exactly what `drx render
// --loops 2 --fade 8` renders, gst-discoverer-1.0 reports drx info's length and the title,
// and pipelines in this process (watched by the sanitizers) seek to the song API's samples,
// report broken songs by line and column, and find songs by their bytes.
#include <gst/app/gstappsink.h>
#include <gst/base/gsttypefindhelper.h>
#include <gst/gst.h>
#include <gtest/gtest.h>
#include <npdrx_song.h>

#include <cstdio>

#include "tests/ci_requirements.h"
#include "tests/gstreamer/gst_test_env.h"

namespace {

using namespace gsttest;

// Frames per second for the command-line and seek tests, so one second is 44100 frames; the test
// of other rates takes its rate from its own table instead.
constexpr int kRate = 44100;

const fs::path kGameSongs = fs::path(PROJECT_SOURCE_DIR) / "game/assets";

// The shell's && makes the status 0 only when both tools are on the path and gst-inspect-1.0 can
// find wavenc.
bool HaveTools() {
  return Shell("command -v gst-launch-1.0 && command -v gst-discoverer-1.0 && gst-inspect-1.0 wavenc").status == 0;
}

// A file name for gst-launch-1.0, which joins its arguments before parsing them.
std::string Location(const fs::path& path) { return Quoted("location=\"" + path.string() + "\""); }

// Writes the small songs, and the looping one compiled to DRB, into a scratch folder.
class GstSongs : public ::testing::Test {
 protected:
  // Runs before each test. The DRB image comes from looping.drx, so that file must be written
  // first; a failed compile is fatal here, and GoogleTest then skips the test body.
  void SetUp() override {
    WriteBytes(songs_ / "ending.drx", kEndingSong);
    WriteBytes(songs_ / "looping.drx", kLoopingSong);
    WriteBytes(songs_ / "shift-jis.drx", kShiftJisSong);
    const Ran compiled = Drx("compile " + Quoted(songs_ / "looping.drx") + " -o " + Quoted(songs_ / "looping.drb"));
    ASSERT_EQ(compiled.status, 0) << compiled.output;
  }
  // A bare name such as "ending.drx" means the scratch folder; a name with a slash, such as
  // "game/assets/zmend.drx", is taken from the source tree.
  fs::path Song(const std::string& name) const {
    return name.find('/') == std::string::npos ? songs_ / name : fs::path(PROJECT_SOURCE_DIR) / name;
  }
  Scratch songs_{"gst songs"};
};

// What every other test here relies on: the tools load this build's plug-in, not one
// installed on the machine.
TEST(GstBuildTree, TheToolsLoadThisBuildsPlugin) {
  if (!HaveTools()) SKIP_OR_FAIL_IN_CI("gst-launch-1.0, gst-discoverer-1.0 or wavenc is missing");
  const Ran inspect = Shell(GstTool() + "gst-inspect-1.0 drxdec");
  ASSERT_EQ(inspect.status, 0) << inspect.output;
  // The newline at the end makes the whole path match, not just its beginning.
  EXPECT_NE(inspect.output.find("Filename                 " + (fs::path(PLUGIN_DIR) / "libgstdrx.so").string() + "\n"),
            std::string::npos)
      << inspect.output;
}

TEST_F(GstSongs, GstLaunchGivesExactlyWhatDrxRenders) {
  if (!HaveTools()) SKIP_OR_FAIL_IN_CI("gst-launch-1.0, gst-discoverer-1.0 or wavenc is missing");
  struct Case {
    const char* song;
    const char* decoder;  // what follows filesrc
    const char* render;   // drx render's options for the same play
  };
  const Case cases[] = {
      {"ending.drx", "decodebin", "--loops 2 --fade 8"},
      {"looping.drx", "decodebin", "--loops 2 --fade 8"},
      {"looping.drb", "decodebin", "--loops 2 --fade 8"},
      {"game/assets/zentimullo.drx", "decodebin", "--loops 2 --fade 8"},
      {"game/assets/zmend.drx", "decodebin", "--loops 2 --fade 8"},
      // The properties: other passes and fades, and none.
      {"looping.drb", "drxdec loops=3 fade=2.5", "--loops 3 --fade 2.5"},
      {"looping.drx", "drxdec loops=1 fade=0", "--loops 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.song) + " through " + c.decoder);
    // Each case overwrites the same two files. The status checks below come before the reading, so
    // a failed run stops the test instead of comparing what an earlier case left.
    const fs::path song = Song(c.song), played = songs_ / "played.wav", rendered = songs_ / "rendered.wav";
    const Ran launch = Shell(GstTool() + "gst-launch-1.0 -q filesrc " + Location(song) + " ! " + c.decoder +
                             " ! audioconvert ! wavenc ! filesink " + Location(played));
    ASSERT_EQ(launch.status, 0) << launch.output;
    const Ran render = Drx("render " + Quoted(song) + " " + Quoted(rendered) + " " + c.render);
    ASSERT_EQ(render.status, 0) << render.output;
    const Wav ours = ReadWav(played), drx = ReadWav(rendered);
    ASSERT_TRUE(ours.ok && drx.ok);
    // Format 1 is integer PCM in a WAV header.
    EXPECT_EQ(ours.format, 1);
    EXPECT_EQ(ours.channels, 2);
    EXPECT_EQ(ours.rate, kRate);
    EXPECT_EQ(ours.bits, 16);
    // Two empty files would compare equal, so the render has to hold real sound: at 4 bytes a
    // frame, 44100 bytes are 11025 frames, a quarter of a second.
    EXPECT_GT(drx.data.size(), 44100u);
    EXPECT_EQ(ours.data.size(), drx.data.size());
    // Compared inside EXPECT_TRUE so that a mismatch prints this short message and not the
    // contents of the vectors.
    EXPECT_TRUE(ours.data == drx.data) << "the samples differ";
  }
}

// The number of frames drx info gives in "(N frames)" after `label`, or -1.
int64_t FramesAfter(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  // A label that is not found passes npos on, so the single test below covers both a missing label
  // and a missing parenthesis. The number is read from the first parenthesis after the label,
  // wherever that is.
  const size_t open = at == std::string::npos ? at : text.find('(', at);
  long long frames = -1;
  if (open == std::string::npos || std::sscanf(text.c_str() + open, "(%lld frames)", &frames) != 1) return -1;
  return frames;
}

// What drx info says the play lasts, in frames, for 2 loop passes and an 8 s fade (the
// length and tail of a song that ends).
int64_t DrxInfoFrames(const std::string& info) {
  // An intro of 44100 frames and a loop of 88200 give 44100 + 2 * 88200 + 8 * 44100 = 573300
  // frames, which is 13 seconds.
  if (info.find("loops for ever") != std::string::npos)
    return FramesAfter(info, "length: intro") + 2 * FramesAfter(info, "+ loop") + 8 * kRate;
  // The song's own length stands in the first parenthesis after "length: ", the release tail in
  // the first one after ", ends; then"; the play lasts for both.
  if (info.find(", ends; then") != std::string::npos)
    return FramesAfter(info, "length: ") + FramesAfter(info, ", ends; then");
  // Neither wording was found; the caller's check for more than 0 frames then fails and prints the
  // text.
  return -1;
}

TEST_F(GstSongs, DiscovererReportsDrxInfosLengthAndTheTitle) {
  if (!HaveTools()) SKIP_OR_FAIL_IN_CI("gst-launch-1.0, gst-discoverer-1.0 or wavenc is missing");
  // The Shift_JIS song holds its title as the bytes 93 FA 96 7B, so finding the characters below
  // in the output shows that the title was converted on the way.
  const struct {
    const char* song;
    const char* title;
  } cases[] = {
      {"ending.drx", "Short and done"},
      {"looping.drb", "Loop after a bar"},
      {"shift-jis.drx", "日本"},
      {"game/assets/zmend.drx", "ZentiMullo - Ending"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.song);
    const fs::path song = Song(c.song);
    const Ran info = Drx("info " + Quoted(song));
    ASSERT_EQ(info.status, 0) << info.output;
    const int64_t frames = DrxInfoFrames(info.output);
    ASSERT_GT(frames, 0) << info.output;
    const Ran found = Shell(GstTool() + "gst-discoverer-1.0 -v " + Quoted(song));
    ASSERT_EQ(found.status, 0) << found.output;
    const size_t at = found.output.find("Duration: ");
    long long hours = 0, minutes = 0, seconds = 0, nanoseconds = 0;
    // All four fields must be read. The width of 9 takes the fraction as whole nanoseconds, so
    // "0:00:13.500000000" gives 13 seconds and 500000000 nanoseconds.
    ASSERT_TRUE(at != std::string::npos && std::sscanf(found.output.c_str() + at, "Duration: %lld:%lld:%lld.%9lld",
                                                       &hours, &minutes, &seconds, &nanoseconds) == 4)
        << found.output;
    const int64_t ns = ((hours * 60 + minutes) * 60 + seconds) * 1000000000 + nanoseconds;
    // The scaling rounds down, as the expected duration must: a single frame is 22675 ns, not
    // 22675.7. The match is exact, with no tolerance.
    EXPECT_EQ(ns, static_cast<int64_t>(gst_util_uint64_scale_int(static_cast<uint64_t>(frames), GST_SECOND, kRate)));
    EXPECT_NE(found.output.find(std::string("title: ") + c.title + "\n"), std::string::npos) << found.output;
    EXPECT_NE(found.output.find("Seekable: yes"), std::string::npos) << found.output;
  }
}

// ---- Pipelines in this process ---------------------------------------------------------

class GstPipeline : public GstSongs {
 protected:
  // Runs once before the first test of the suite. The variables must be set before gst_init, which
  // reads them when it loads or builds the registry.
  static void SetUpTestSuite() {
    setenv("GST_PLUGIN_PATH", PLUGIN_DIR, 1);
    setenv("GST_REGISTRY", GST_REGISTRY_FILE, 1);
    setenv("GST_REGISTRY_FORK", "no", 1);
    gst_init(nullptr, nullptr);
  }
  // Also runs after a failed assertion, so a test may return early with its pipeline still
  // playing. An element has to reach the NULL state before its last reference goes.
  void TearDown() override {
    if (pipeline_) {
      gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst_object_unref(pipeline_);
    }
  }
  // The parser can return a pipeline and still set an error, for a problem it could recover from,
  // so both results are checked.
  void Launch(const std::string& description) {
    GError* error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    ASSERT_NE(pipeline_, nullptr) << (error ? error->message : "");
    ASSERT_EQ(error, nullptr) << error->message;
  }
  // The first error the pipeline posts on its way to PAUSED, or null.
  GstMessage* ErrorOnPreroll() {
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    GstBus* bus = gst_element_get_bus(pipeline_);
    // ASYNC_DONE means the pipeline reached PAUSED without an error. That message is released and
    // becomes null, as is the result when 30 seconds pass with neither; an error message belongs
    // to the caller.
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 30 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_ASYNC_DONE));
    gst_object_unref(bus);
    if (message && GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) gst_clear_message(&message);
    return message;
  }
  GstElement* pipeline_ = nullptr;
};

// The song API's own play of a song: the same length and fade as drxdec's defaults.
struct Reference {
  explicit Reference(const std::vector<uint8_t>& bytes) {
    song = npdrx_song_open(bytes.data(), bytes.size(), kRate, 0, nullptr);
    npdrx_song_info info{};
    npdrx_song_get_info(song, &info);
    // The fade begins after two passes of the loop and lasts 352800 frames, so with an intro of
    // 44100 frames and a loop of 88200 it starts at 220500 and the total is 573300.
    const int64_t looped = info.intro_frames + 2 * info.loop_frames;
    npdrx_song_set_fade(song, looped, 8 * kRate);
    total = looped + 8 * kRate;
  }
  ~Reference() { npdrx_song_close(&song); }
  // Returns interleaved stereo, two values a frame. Each call seeks first, so the calls can come
  // in any order.
  std::vector<int16_t> At(int64_t frame, int64_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    npdrx_song_seek(song, frame);
    npdrx_song_render(song, out.data(), frames);
    return out;
  }
  npdrx_song* song = nullptr;
  int64_t total = 0;
};

TEST_F(GstPipeline, SeeksContinueWithTheSamplesTheSongApiGivesThere) {
  const fs::path song = Song("game/assets/zentimullo.drx");
  Reference reference(Bytes(song));
  ASSERT_NE(reference.song, nullptr);
  // The caps fix the layout that Reference renders, so the samples can be compared directly;
  // sync=false hands buffers over without waiting for the clock.
  Launch("filesrc location=\"" + song.string() +
         "\" ! decodebin ! appsink name=out sync=false caps=audio/x-raw,format=S16LE,rate=44100,channels=2");
  GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
  GstAppSink* sink = GST_APP_SINK(out);
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
  // The state change finishes in the background. Waiting for it makes sure that the pipeline has
  // data before the duration query and the first seek.
  ASSERT_EQ(gst_element_get_state(pipeline_, nullptr, nullptr, 30 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
  gint64 duration = -1;
  ASSERT_TRUE(gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration));
  EXPECT_EQ(duration, static_cast<gint64>(gst_util_uint64_scale_int(static_cast<uint64_t>(reference.total), GST_SECOND, kRate)));

  // Forward, back, into the fade: each goes on, buffer after buffer, with the song API's
  // samples from that frame.
  for (const int seconds : {30, 5, 105}) {
    SCOPED_TRACE(std::to_string(seconds) + " s");
    // The flush throws away buffers queued from the old position, so the next pull starts at the
    // new one; the accurate flag asks for that exact place.
    ASSERT_TRUE(gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        seconds * GST_SECOND));
    const int64_t start = int64_t{seconds} * kRate;
    std::vector<int16_t> played;
    // Two values a frame make this at least one second. The loop stops on a buffer's end and may
    // overshoot, which is why the comparison below uses the size actually pulled.
    while (played.size() < 2u * kRate) {
      GstSample* sample = gst_app_sink_try_pull_sample(sink, 30 * GST_SECOND);
      ASSERT_NE(sample, nullptr) << "no samples after " << played.size() / 2 << " frames";
      GstBuffer* buffer = gst_sample_get_buffer(sample);
      const int64_t frame = start + static_cast<int64_t>(played.size() / 2);
      // The expected time is worked out from the absolute frame number, not by adding up
      // durations, so rounding cannot build up from buffer to buffer.
      EXPECT_EQ(GST_BUFFER_PTS(buffer), gst_util_uint64_scale_int(static_cast<uint64_t>(frame), GST_SECOND, kRate));
      GstMapInfo map;
      gst_buffer_map(buffer, &map, GST_MAP_READ);
      const int16_t* samples = reinterpret_cast<const int16_t*>(map.data);
      played.insert(played.end(), samples, samples + map.size / 2);
      gst_buffer_unmap(buffer, &map);
      gst_sample_unref(sample);
    }
    EXPECT_TRUE(played == reference.At(start, static_cast<int64_t>(played.size() / 2))) << "the samples differ";
    gint64 position = -1;
    EXPECT_TRUE(gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position));
    EXPECT_GE(position, seconds * static_cast<gint64>(GST_SECOND));
  }
  // Past the end: the stream is over at once.
  ASSERT_TRUE(gst_element_seek_simple(pipeline_, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH, 200 * GST_SECOND));
  // Null comes back at the end of the stream but also after a timeout; the check below tells the
  // two apart.
  EXPECT_EQ(gst_app_sink_try_pull_sample(sink, 30 * GST_SECOND), nullptr);
  EXPECT_TRUE(gst_app_sink_is_eos(sink));
  // gst_bin_get_by_name returned a reference of its own, which the pipeline's release would not
  // drop.
  gst_object_unref(out);
}

// Every sample an appsink gets until the end, as raw bytes.
std::vector<uint8_t> PullAll(GstAppSink* sink) {
  std::vector<uint8_t> bytes;
  // The pull returns null at the end or after 30 seconds without data, so a stalled stream gives a
  // short result, which the caller's size check reports.
  while (GstSample* sample = gst_app_sink_try_pull_sample(sink, 30 * GST_SECOND)) {
    GstMapInfo map;
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    bytes.insert(bytes.end(), map.data, map.data + map.size);
    gst_buffer_unmap(buffer, &map);
    gst_sample_unref(sample);
  }
  return bytes;
}

TEST_F(GstPipeline, OtherRatesAndFloatAreTheSongApisOwn) {
  const fs::path song = Song("looping.drb");
  const std::vector<uint8_t> bytes = Bytes(song);
  const struct {
    const char* format;
    int rate;
  } cases[] = {{"F32LE", 44100}, {"S16LE", 48000}, {"F32LE", 22050}, {"S16LE", 8000}};
  for (const auto& c : cases) {
    const std::string caps = std::string("audio/x-raw,format=") + c.format + ",rate=" + std::to_string(c.rate);
    SCOPED_TRACE(caps);
    const bool is_float = std::string(c.format) == "F32LE";
    // What the song API gives at that rate for the element's default play.
    const uint32_t flags = c.rate == NPDRX_SONG_RATE_22050 ? NPDRX_SONG_OPEN_RESAMPLE : 0;
    npdrx_song* reference = npdrx_song_open_ex(bytes.data(), bytes.size(), c.rate, 0, flags, nullptr);
    ASSERT_NE(reference, nullptr);
    // One repeat means two passes, the same play as in Reference. The fade is counted in frames,
    // so it grows with the rate: 64000 frames at 8000.
    npdrx_song_set_repeat_count(reference, 1, 8 * c.rate);
    std::vector<uint8_t> expected;
    std::vector<float> floats(4096 * 2);
    std::vector<int16_t> shorts(4096 * 2);
    // Renders up to 4096 frames at a time until nothing more comes.
    for (int64_t n; (n = is_float ? npdrx_song_render_float(reference, floats.data(), 4096)
                                  : npdrx_song_render(reference, shorts.data(), 4096)) > 0;) {
      const uint8_t* from = is_float ? reinterpret_cast<const uint8_t*>(floats.data())
                                     : reinterpret_cast<const uint8_t*>(shorts.data());
      // A stereo frame is 8 bytes as floats and 4 as 16-bit integers, so a full round adds 32768
      // or 16384 bytes.
      expected.insert(expected.end(), from, from + n * (is_float ? 8 : 4));
    }
    npdrx_song_close(&reference);
    ASSERT_GT(expected.size(), 44100u);

    // No converter or resampler stands between drxdec and the caps, so the element itself has to
    // deliver the format and rate.
    Launch("filesrc location=\"" + song.string() + "\" ! drxdec ! " + caps + " ! appsink name=out sync=false");
    GstElement* out = gst_bin_get_by_name(GST_BIN(pipeline_), "out");
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    ASSERT_EQ(gst_element_get_state(pipeline_, nullptr, nullptr, 30 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
    gint64 duration = -1;
    EXPECT_TRUE(gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &duration));
    const int64_t frames = static_cast<int64_t>(expected.size() / (is_float ? 8 : 4));
    EXPECT_EQ(duration, static_cast<gint64>(gst_util_uint64_scale_int(static_cast<uint64_t>(frames), GST_SECOND, c.rate)));
    const std::vector<uint8_t> played = PullAll(GST_APP_SINK(out));
    EXPECT_EQ(played.size(), expected.size());
    EXPECT_TRUE(played == expected) << "the samples differ";
    gst_object_unref(out);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    // Sets the pointer to null as well, so TearDown does not release the pipeline a second time.
    gst_clear_object(&pipeline_);
  }
}

TEST_F(GstPipeline, BrokenSongsPostAnErrorNamingTheirPlace) {
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"unknown command.drx", "#TITLE <x>\n#CHANNEL 1\n#A o4 c4 h4\n",
       "unknown command.drx:3:10: error: "},
      {"open comment.drx", "#TITLE <x>\n#CHANNEL 1\n#A c { open\n", "open comment.drx:4:1: error: "},
      {"cut short.drb", std::string("Melodraxotron\0\0", 15), "cut short.drb: this DRB image is cut short"},
      {"too big.drx", "#TITLE <x>\n#CHANNEL 1\n#A " + std::string(17 << 20, 'c'),
       "too big.drx: more bytes than any song the library reads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path song = songs_ / c.name;
    WriteBytes(song, c.bytes);
    Launch("filesrc location=\"" + song.string() + "\" ! decodebin ! fakesink");
    GstMessage* message = ErrorOnPreroll();
    ASSERT_NE(message, nullptr) << "no error";
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    // An unnamed element is called after its factory plus a number, so the prefix shows that the
    // decoder posted the error and not another element of the pipeline.
    EXPECT_TRUE(g_str_has_prefix(GST_OBJECT_NAME(GST_MESSAGE_SRC(message)), "drxdec")) << GST_OBJECT_NAME(GST_MESSAGE_SRC(message));
    EXPECT_EQ(error->domain, GST_STREAM_ERROR);
    EXPECT_EQ(error->code, GST_STREAM_ERROR_DECODE);
    // Only the beginning is compared, which leaves the wording after the place free.
    EXPECT_TRUE(g_str_has_prefix(error->message, c.message)) << error->message;
    g_error_free(error);
    g_free(debug);
    gst_message_unref(message);
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_clear_object(&pipeline_);
  }
}

TEST_F(GstPipeline, TypefindersKnowSongsByTheirBytes) {
  const std::vector<uint8_t> drb = Bytes(songs_ / "looping.drb");
  const std::vector<uint8_t> game = Bytes(Song("game/assets/zentimullo.drx"));
  const std::string bom = "\xEF\xBB\xBF";
  const struct {
    const char* what;
    std::string bytes;
    const char* type;  // what the typefinders say, or "" for neither song type
  } cases[] = {
      {"a compiled song", std::string(drb.begin(), drb.end()), "audio/x-drb"},
      {"the game's song, a comment first", std::string(game.begin(), game.end()), "audio/x-drx"},
      {"a small song", kEndingSong, "audio/x-drx"},
      {"a song after a byte-order mark", bom + kEndingSong, "audio/x-drx"},
      {"a title and no channel count", "#TITLE <A list>\nof things to do\n", ""},
      {"prose that mentions directives", "Read me.  Songs begin with #TITLE and #CHANNEL lines.\n", ""},
      {"a document with a song in it", "# Songs\n\nA song:\n\n#TITLE <x>\n#CHANNEL 1\n#A c\n", ""},
      {"the magic's letters without its zero byte", "MelodraxotronX and then some more bytes", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GstTypeFindProbability probability = GST_TYPE_FIND_NONE;
    // The helper sees only the bytes, with no file name, so an extension cannot decide the type.
    GstCaps* caps = gst_type_find_helper_for_data(nullptr, reinterpret_cast<const guint8*>(c.bytes.data()),
                                                  c.bytes.size(), &probability);
    const std::string found = caps ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
    if (*c.type) {
      EXPECT_EQ(found, c.type);
    } else {
      // Another typefinder may still claim the text as something else, so only the two song types
      // are ruled out.
      EXPECT_NE(found, "audio/x-drb");
      EXPECT_NE(found, "audio/x-drx");
    }
    if (caps) gst_caps_unref(caps);
  }
}

}  // namespace
