// The size bounds on song bytes hold on every path before anything is copied: the DRB
// loader, the DRX compiler, DRGL_PlayMusicBuffer and the plug-in's streams.  Each hostile
// length is handed with a buffer of one page followed by an inaccessible page, so a path
// that copied (or even read) the bytes it was promised would crash instead of refusing.
// The plug-in also frees a stream record that a second NPP_NewStream replaces.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "include/npdrx.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/engine/offline_render.h"
#include "soundlib/engine/song_limits.h"
#include "soundlib/interface/plugin.h"
#include "tests/hardening/leak_check.h"
#include "tests/interface/music_fixture.h"

namespace npdrx::hardening {
namespace {

// One readable page of `fill` bytes, then a page that faults on any access.
class GuardedPage {
 public:
  explicit GuardedPage(char fill) {
    page_ = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    void* at = ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = at == MAP_FAILED ? nullptr : static_cast<char*>(at);
    if (base_ == nullptr) return;
    std::memset(base_, fill, page_);
    ::mprotect(base_ + page_, page_, PROT_NONE);
  }
  ~GuardedPage() {
    if (base_ != nullptr) ::munmap(base_, 2 * page_);
  }
  const char* data() const { return base_; }

 private:
  size_t page_ = 0;
  char* base_ = nullptr;
};

// The compiler's statuses (its header's names clash with the engine's, included here too).
constexpr int32_t kCompiled = 0;
constexpr int32_t kOutOfMemory = -1;

constexpr int32_t kPastImageBound = static_cast<int32_t>(kMaxSongImageBytes) + 1;
constexpr int32_t kPastSourceBound = static_cast<int32_t>(kMaxSongSourceBytes) + 1;

TEST(SongBounds, LoaderRefusesAnImagePastTheBoundWithoutCopyingIt) {
  GuardedPage page('M');
  ASSERT_NE(page.data(), nullptr);
  for (int32_t length : {kPastImageBound, INT32_MAX}) {
    OfflineRenderer renderer(reinterpret_cast<const uint8_t*>(page.data()), static_cast<size_t>(length));
    EXPECT_EQ(renderer.Status(), kStatusOutOfMemory) << length;
  }
}

TEST(SongBounds, CompilerRefusesSourcePastTheBoundWithoutCopyingIt) {
  GuardedPage page('#');
  ASSERT_NE(page.data(), nullptr);
  for (int32_t length : {kPastSourceBound, kPastImageBound, INT32_MAX}) {
    SourceCompiler compiler(page.data(), length);
    EXPECT_EQ(compiler.CompileStatus(), kOutOfMemory) << length;
    EXPECT_EQ(compiler.OutputSize(), 0);
  }
}

TEST(SongBounds, SourceOfExactlyTheBoundStillCompiles) {
  const std::string song = "#TITLE <bound>\n#CHANNEL 1\n#A o4 l4 c d e f\n";
  std::string text = song + "{";
  text.append(kMaxSongSourceBytes - text.size() - 2, ' ');
  text += "}\n";
  ASSERT_EQ(text.size(), kMaxSongSourceBytes);
  SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(compiler.CompileStatus(), kCompiled);
  text += ' ';
  EXPECT_EQ(SourceCompiler(text.data(), static_cast<int32_t>(text.size())).CompileStatus(), kOutOfMemory);
}

TEST(SongBounds, CompilerStopsASongThatWouldOutgrowTheImageBound) {
  // Text repeats replay a million notes from a few kilobytes of each line: compiled, the
  // streams pass the image bound long before the text ends.
  std::string text = "#TITLE <too long>\n#CHANNEL 1\n#A o4 l16\n";
  while (text.size() < (size_t{3} << 20)) text += "[4 " + std::string(1000, 'c') + "]\n";
  SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  EXPECT_EQ(compiler.CompileStatus(), kOutOfMemory);
  EXPECT_EQ(compiler.OutputSize(), 0);
}

class SongBoundsExportTest : public testing::MusicTest {};

TEST_F(SongBoundsExportTest, PlayMusicBufferRefusesAnOversizedBufferAsARejectedSong) {
  GuardedPage page('x');
  ASSERT_NE(page.data(), nullptr);
  const testing::Bytes song = testing::TwoChannelSong();
  for (int32_t length : {kPastImageBound, INT32_MAX}) {
    ASSERT_EQ(DRGL_PlayMusicBuffer(song.data(), static_cast<int32_t>(song.size())), 1);
    ASSERT_NE(Current(), nullptr);
    // Like any rejected song: the current one is stopped, nothing plays, the result is 0.
    EXPECT_EQ(DRGL_PlayMusicBuffer(page.data(), length), 0) << length;
    EXPECT_TRUE(Current() == nullptr || Current()->Status() < 0) << length;
  }
}

class PluginStreamRecords : public testing::MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    std::memset(&table, 0, sizeof table);
    table.size = sizeof table;
    ASSERT_EQ(NP_GetEntryPoints(&table), NPERR_NO_ERROR);
    std::memset(&browser, 0, sizeof browser);
    browser.size = sizeof browser;
    browser.version = 11;
    ASSERT_EQ(NP_Initialize(&browser), NPERR_NO_ERROR);
    ASSERT_EQ(table.newp(type, &instance, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_NO_ERROR);
  }
  void TearDown() override {
    table.destroy(&instance, nullptr);
    NP_Shutdown();
    MusicTest::TearDown();
  }

  NPPluginFuncs table;
  NPNetscapeFuncs browser;
  NPP_t instance{};
  char type[12] = "audio/x-drb";
};

TEST_F(PluginStreamRecords, NewStreamAgainFreesTheRecordItReplaces) {
  NPStream stream{};
  char bytes[39] = "#TITLE <left behind>\n#CHANNEL 1\n#A c\n";
  const size_t before = LiveStreamCount();
  ASSERT_EQ(table.newstream(&instance, type, &stream, 0, nullptr), NPERR_NO_ERROR);
  ASSERT_EQ(table.write(&instance, &stream, 0, sizeof bytes, bytes), int32_t{sizeof bytes});
  ASSERT_EQ(table.newstream(&instance, type, &stream, 0, nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(LiveStreamCount(), before + 1);
  EXPECT_EQ(static_cast<PluginStream*>(stream.pdata)->size, 0);  // a fresh, empty record
  EXPECT_EQ(table.destroystream(&instance, &stream, NPRES_USER_BREAK), NPERR_NO_ERROR);
  EXPECT_EQ(LiveStreamCount(), before);
  EXPECT_TRUE(NothingLeaked());
}

TEST_F(PluginStreamRecords, APdataThePluginDidNotMakeIsNeitherFreedNorFollowed) {
  int browsersOwn = 7;
  NPStream stream{};
  stream.pdata = &browsersOwn;
  char bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(table.write(&instance, &stream, 0, sizeof bytes, bytes), -1);
  EXPECT_EQ(table.destroystream(&instance, &stream, NPRES_DONE), NPERR_OUT_OF_MEMORY_ERROR);
  ASSERT_EQ(table.newstream(&instance, type, &stream, 0, nullptr), NPERR_NO_ERROR);  // not freed
  EXPECT_NE(stream.pdata, &browsersOwn);
  EXPECT_EQ(browsersOwn, 7);
  EXPECT_EQ(table.destroystream(&instance, &stream, NPRES_USER_BREAK), NPERR_NO_ERROR);
}

TEST_F(PluginStreamRecords, ShutdownFreesStreamsTheBrowserNeverEnded) {
  NPStream first{}, second{};
  char bytes[16] = "#TITLE <orphan>";
  ASSERT_EQ(table.newstream(&instance, type, &first, 0, nullptr), NPERR_NO_ERROR);
  ASSERT_EQ(table.newstream(&instance, type, &second, 0, nullptr), NPERR_NO_ERROR);
  ASSERT_EQ(table.write(&instance, &second, 0, sizeof bytes, bytes), int32_t{sizeof bytes});
  NP_Shutdown();
  EXPECT_EQ(LiveStreamCount(), 0u);
  EXPECT_TRUE(NothingLeaked());
  // After the shutdown the old records are no longer followed.
  EXPECT_EQ(table.destroystream(&instance, &second, NPRES_DONE), NPERR_OUT_OF_MEMORY_ERROR);
}

TEST_F(PluginStreamRecords, StreamMayGrowToTheLargestSongFileAndNoFurther) {
  NPStream stream{};
  char byte = 'x';
  ASSERT_EQ(table.newstream(&instance, type, &stream, 0, nullptr), NPERR_NO_ERROR);
  EXPECT_EQ(table.write(&instance, &stream, kMaxPluginStreamBytes - 1, 1, &byte), 1);
  EXPECT_EQ(static_cast<PluginStream*>(stream.pdata)->size, kMaxPluginStreamBytes);
  EXPECT_EQ(table.write(&instance, &stream, kMaxPluginStreamBytes, 1, &byte), -1);
  EXPECT_EQ(static_cast<PluginStream*>(stream.pdata)->size, 0);
  EXPECT_EQ(table.destroystream(&instance, &stream, NPRES_USER_BREAK), NPERR_NO_ERROR);
  static_assert(kMaxPluginStreamBytes == kMaxSongFileBytes);
}

}  // namespace
}  // namespace npdrx::hardening
