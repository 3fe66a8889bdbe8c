// The functions the page's worker and worklet call: the float planes are the song API's
// samples / 32768 whatever the block size, failures come back as numbers and texts, and
// null handles are harmless.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "include/npdrx_song.h"

// Declares the module's exported C functions by hand, leaves the song handle opaque, and drives
// them the way a caller outside C++ would. One song text is rendered both through the song API and
// through the exports, and the samples are compared. The other tests read results back through
// plain pointers to numbers and texts. Compile results and open errors are fetched by calls that
// take no handle, so each test reads them right after the call that set them.
struct WebSong;
extern "C" {
// Expected to return 0 on success and a negative code on failure; the functions below then
// describe that compile.
int32_t web_compile(const uint8_t* text, uint32_t length);
int32_t web_compile_line();
int32_t web_compile_column();
const uint8_t* web_compile_image();
uint32_t web_compile_image_size();
const char* web_compile_message();
const char* web_compile_remarks();
// The tests pass both song text and a compiled image through this one entry, and expect null on
// failure.
WebSong* web_song_open(const uint8_t* bytes, uint32_t length, int32_t rate, int32_t buffer_bytes);
// Four numbers are read here: the song error, the negative compile code, the line and the column.
const int32_t* web_song_error();
const char* web_song_error_message();
void web_song_close(WebSong* web);
// The buffer must hold 2 * frames floats: the first channel fills [0, frames) and the second
// [frames, 2 * frames).
int32_t web_song_render(WebSong* web, float* out, int32_t frames);
int32_t web_song_seek(WebSong* web, double frame);
double web_song_tell(WebSong* web);
int32_t web_song_set_mute(WebSong* web, uint32_t mask, int32_t solo);
const double* web_song_info(WebSong* web);
const char* web_song_title(WebSong* web);
const double* web_song_channel_info(WebSong* web, int32_t channel);
}

namespace {

// The info test depends on this title, the three channels and the looping ending, so they change
// together.
const std::string kSong =
    "#TITLE <Planes>\n#CHANNEL 3\n"
    "#A t150 %1 @2 v12,6 l8 $ /:2 c e g > c < :/ b g\n"
    "#B %2 v5 s8 l16 $ c r c c\n"
    "#C %3 v9,11 l4 o3 $ c g f g\n";

// The pointer is borrowed from the string, which has to outlive the call that receives it.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

TEST(WebExports, PlanesAreTheSongApiSamplesOver32768AtAnyBlockSize) {
  // Opened with the same rate and buffer size as the web songs below, so the samples are
  // comparable one to one.
  npdrx_song* reference = npdrx_song_open(kSong.data(), kSong.size(), 44100, 6144, nullptr);
  ASSERT_NE(reference, nullptr);
  const int32_t total = 20000;
  std::vector<int16_t> expected(2 * total);
  ASSERT_EQ(npdrx_song_render(reference, expected.data(), total), total);
  npdrx_song_close(&reference);

  // Sizes that do and do not divide 20000, down to a few frames, show that the block boundaries
  // leave no trace in the sound.
  for (int32_t block : {128, 1000, 7, 5000}) {
    WebSong* web = web_song_open(Bytes(kSong), static_cast<uint32_t>(kSong.size()), 44100, 6144);
    ASSERT_NE(web, nullptr);
    std::vector<float> planes(2 * static_cast<size_t>(block));
    // Only whole blocks are rendered, so the reference is never read past its end.
    for (int32_t done = 0; done + block <= total; done += block) {
      ASSERT_EQ(web_song_render(web, planes.data(), block), block);
      for (int32_t i = 0; i < block; ++i) {
        // Exact comparison is sound: a 16-bit sample divided by a power of two fits a float
        // without rounding. The reference is interleaved, the planes are not.
        ASSERT_EQ(planes[i] * 32768.0f, expected[2 * (done + i)]) << "block " << block << " frame " << done + i;
        ASSERT_EQ(planes[block + i] * 32768.0f, expected[2 * (done + i) + 1]) << "block " << block;
      }
    }
    // Integer division drops the partial block: 128 gives 156 * 128 = 19968, and 7 gives 19999.
    EXPECT_EQ(web_song_tell(web), total / block * block);
    web_song_close(web);
  }
}

TEST(WebExports, InfoTitleAndChannelsAsNumbers) {
  WebSong* web = web_song_open(Bytes(kSong), static_cast<uint32_t>(kSong.size()), 44100, 0);
  ASSERT_NE(web, nullptr);
  const double* info = web_song_info(web);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info[1], 3);                    // channels
  EXPECT_EQ(info[2], 44100);                // rate
  EXPECT_EQ(info[5], NPDRX_SONG_LOOPS);     // ending
  EXPECT_GT(info[9], 0);                    // loop frames
  EXPECT_STREQ(web_song_title(web), "Planes");
  const double* channel = web_song_channel_info(web, 2);
  ASSERT_NE(channel, nullptr);
  EXPECT_EQ(channel[0], NPDRX_SONG_LOOPS);
  // Channel indexes start at 0, so with three channels 2 is the last valid one.
  EXPECT_EQ(web_song_channel_info(web, 3), nullptr);
  EXPECT_EQ(web_song_set_mute(web, 1u << 1, 1), 1);
  EXPECT_EQ(web_song_seek(web, 4410), 1);
  EXPECT_EQ(web_song_tell(web), 4410);
  web_song_close(web);
}

TEST(WebExports, BrokenTextGivesItsPlaceMessageAndNoImage) {
  const std::string broken = "#TITLE <x>\n#CHANNEL 1\n#A c d t600 e\n";
  EXPECT_LT(web_compile(Bytes(broken), static_cast<uint32_t>(broken.size())), 0);
  // Lines and columns count from 1; in the third line t is column 8 and its digits are 9 to 11.
  EXPECT_EQ(web_compile_line(), 3);
  EXPECT_EQ(web_compile_column(), 11);  // the last digit read
  EXPECT_EQ(web_compile_image_size(), 0u);
  EXPECT_NE(std::string(web_compile_message()).find("tempo"), std::string::npos);

  // Opening the same text must report the same place as compiling it directly.
  EXPECT_EQ(web_song_open(Bytes(broken), static_cast<uint32_t>(broken.size()), 44100, 0), nullptr);
  const int32_t* e = web_song_error();
  EXPECT_EQ(e[0], NPDRX_SONG_ERROR_COMPILE);
  EXPECT_LT(e[1], 0);
  EXPECT_EQ(e[2], 3);
  EXPECT_EQ(e[3], 11);
  EXPECT_NE(std::string(web_song_error_message()).find("tempo"), std::string::npos);
}

TEST(WebExports, WarningsAreRemarkLinesAndTheImageOpens) {
  const std::string warned = "#TITLE <w>\n#CHANNEL 1\n#A %4 @7 v12 c d [3 e\n";
  ASSERT_EQ(web_compile(Bytes(warned), static_cast<uint32_t>(warned.size())), 0);
  const std::string remarks = web_compile_remarks();
  // Tab-separated fields: severity, line, column, name; @7 starts at column 7 and the bracket
  // stands at 18.
  EXPECT_NE(remarks.find("warning\t3\t7\tundefined-wave\t"), std::string::npos) << remarks;
  EXPECT_NE(remarks.find("warning\t3\t18\tunclosed-repeat\t"), std::string::npos) << remarks;
  std::vector<uint8_t> image(web_compile_image(), web_compile_image() + web_compile_image_size());
  WebSong* web = web_song_open(image.data(), static_cast<uint32_t>(image.size()), 22050, 8192);
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web_song_info(web)[0], NPDRX_SONG_CHIP_UNKNOWN);  // a binary song does not record it
  web_song_close(web);
}

TEST(WebExports, NullHandlesAndOddArgumentsAreHarmless) {
  float planes[16] = {};
  EXPECT_EQ(web_song_render(nullptr, planes, 8), 0);
  EXPECT_EQ(web_song_seek(nullptr, 10), 0);
  // -1 cannot be mistaken for a song standing at frame 0.
  EXPECT_EQ(web_song_tell(nullptr), -1);
  EXPECT_EQ(web_song_set_mute(nullptr, 1, 0), 0);
  EXPECT_EQ(web_song_info(nullptr), nullptr);
  EXPECT_STREQ(web_song_title(nullptr), "");
  EXPECT_EQ(web_song_channel_info(nullptr, 0), nullptr);
  web_song_close(nullptr);
  WebSong* web = web_song_open(Bytes(kSong), static_cast<uint32_t>(kSong.size()), 44100, 0);
  ASSERT_NE(web, nullptr);
  EXPECT_EQ(web_song_render(web, nullptr, 8), 0);
  EXPECT_EQ(web_song_render(web, planes, 0), 0);
  EXPECT_EQ(web_song_seek(web, -5), 0);
  web_song_close(web);
  EXPECT_EQ(web_song_open(nullptr, 0, 44100, 0), nullptr);
  EXPECT_EQ(web_song_error()[0], NPDRX_SONG_ERROR_ARGUMENT);
  EXPECT_EQ(web_song_open(Bytes(kSong), static_cast<uint32_t>(kSong.size()), 7999, 0), nullptr);  // below any rate
}

}  // namespace
