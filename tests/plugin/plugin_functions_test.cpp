// The plug-in functions as a browser calls them, linked into the test so that the music
// can be checked on the virtual device: tables, instances, stream assembly at offsets,
// refused writes, and what a completed or broken stream plays.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "include/npdrx.h"
#include "platform/audio/virtual_backend.h"
#include "soundlib/interface/library_state.h"
#include "soundlib/interface/plugin.h"
#include "soundlib/interface/plugin_version.h"
#include "soundlib/output/output_stream.h"
#include "soundlib/output/shared_output.h"
#include "tests/plugin/plugin_song.h"

namespace npdrx {
namespace {

using plugin_test::CompiledSong;

// Consume() counts frames and the ring size is in bytes; the divisor makes one frame four bytes.
constexpr int32_t kRingFrames = kRingBytes / 4;

// The table as a browser hands it over: zeroed, with its size field set. Null slots let a test see
// which ones the plug-in filled, and a test may lower the size afterwards to play a browser with a
// shorter table.
NPPluginFuncs FullTable() {
  NPPluginFuncs table;
  std::memset(&table, 0, sizeof table);
  table.size = sizeof table;
  return table;
}

// The version carries the major number in its high byte and the minor in its low byte, so
// Browser(11) is 0.11 and Browser(0x0100) is 1.0.
NPNetscapeFuncs Browser(uint16_t version) {
  NPNetscapeFuncs browser;
  std::memset(&browser, 0, sizeof browser);
  browser.size = sizeof browser;
  browser.version = version;
  return browser;
}

// A browser that loaded the plug-in, with the virtual device as the sound card.
class PluginTest : public ::testing::Test {
 protected:
  // The virtual device is selected before the plug-in is entered, so that no call can reach a real
  // sound card. NP_GetEntryPoints must precede NP_Initialize: the second call completes the table
  // that the first one was given, adding urlnotify once the browser's version is known.
  void SetUp() override {
    audio::SelectBackend(&device);
    ASSERT_EQ(NP_GetEntryPoints(&table), NPERR_NO_ERROR);
    ASSERT_EQ(NP_Initialize(&browser), NPERR_NO_ERROR);
  }
  // The device is a member of this fixture, so the library is shut down and the backend pointer
  // dropped here, before the member is destroyed. What the library keeps between calls would
  // otherwise carry over into the next test.
  void TearDown() override {
    NP_Shutdown();
    DRGL_Trash();
    audio::SelectBackend(nullptr);
    SelectOutput(0, 1, nullptr);
  }

  NPError NewInstance(NPP_t* instance) {
    // A local array, because newp takes the type as a non-const char pointer.
    char type[] = "audio/x-drx";
    return table.newp(type, instance, NP_EMBED, 0, nullptr, nullptr, nullptr);
  }
  // Starts a stream whose type string lives only until this returns, so the plug-in has to copy
  // the type to use it later. stype starts at 0, which is not NP_NORMAL, so the check holds only
  // if the plug-in set it.
  NPError NewStream(NPP_t* instance, NPStream* stream, const char* mime = "audio/x-drb") {
    std::string type = mime;
    uint16_t stype = 0;
    const NPError result = table.newstream(instance, type.data(), stream, 0, &stype);
    EXPECT_EQ(stype, NP_NORMAL);
    return result;
  }
  // Returns the plug-in's own answer: the number of bytes taken, or -1 for a refusal. The copy
  // supplies the non-const pointer that write asks for; an empty string still passes a valid
  // pointer, with length 0.
  int32_t Write(NPP_t* instance, NPStream* stream, int32_t offset, const std::string& bytes) {
    std::string copy = bytes;
    return table.write(instance, stream, offset, static_cast<int32_t>(copy.size()), copy.data());
  }
  // Reads the bytes gathered so far straight from the stream's private data. Valid only between a
  // successful newstream and destroystream, since pdata is null outside that span. A stream
  // without a buffer gives "".
  static std::string Collected(NPStream* stream) {
    auto* ps = static_cast<PluginStream*>(stream->pdata);
    return ps->buffer ? std::string(reinterpret_cast<char*>(ps->buffer), static_cast<size_t>(ps->size)) : std::string();
  }
  // Delivers the bytes in pieces of `piece` bytes, in order.
  void Deliver(NPP_t* instance, NPStream* stream, const std::vector<uint8_t>& bytes, size_t piece) {
    // The last piece may be shorter: 16 bytes in pieces of 7 go out as 7, 7 and 2, at offsets 0, 7
    // and 14. A piece size of 0 would loop forever.
    for (size_t at = 0; at < bytes.size(); at += piece) {
      const size_t n = std::min(piece, bytes.size() - at);
      std::vector<uint8_t> chunk(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
      ASSERT_EQ(table.write(instance, stream, static_cast<int32_t>(at), static_cast<int32_t>(n), chunk.data()),
                static_cast<int32_t>(n));
    }
  }
  // Whether anything but silence is heard in the next buffers after the ring's first pass.
  bool MusicHeard() {
    // Drops earlier output so that index 0 of the recording is the first byte consumed by this
    // call; the skip of kRingBytes below depends on it.
    device.ClearRecorded();
    // One full ring plus four quarters, the latter turned from bytes into frames.
    const int32_t frames = kRingFrames + 4 * kQuarterBytes / 4;
    // A closed or stopped device hands over fewer frames. That also yields false, so tests that
    // expect silence check streamingPlaying first to tell silence from a stopped device.
    if (device.Consume(frames) != frames) return false;
    const std::vector<uint8_t> pcm = device.Recorded();
    for (size_t i = kRingBytes; i < pcm.size(); ++i) {
      if (pcm[i] != 0) return true;
    }
    return false;
  }

  // These three outlive every call made in a test. The plug-in goes on using the table after
  // NP_GetEntryPoints returns, so it must not be a temporary.
  audio::VirtualBackend device;
  NPPluginFuncs table = FullTable();
  NPNetscapeFuncs browser = Browser(11);
};

TEST(PluginEntryPoints, NullOrTooShortTableIsRefused) {
  EXPECT_EQ(NP_GetEntryPoints(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  EXPECT_EQ(NP_Initialize(nullptr), NPERR_INVALID_FUNCTABLE_ERROR);
  // A browser whose table ends before the event slot would be written past its end.
  NPPluginFuncs table = FullTable();
  // The size now ends exactly where the event slot begins, so that slot no longer belongs to the
  // table.
  table.size = static_cast<uint16_t>(offsetof(NPPluginFuncs, event));
  EXPECT_EQ(NP_GetEntryPoints(&table), NPERR_INVALID_FUNCTABLE_ERROR);
  // The refusal comes before the first slot is written, not halfway through.
  EXPECT_EQ(table.newp, nullptr);
}

TEST(PluginEntryPoints, TableIsFilledInOrderWithVersionEleven) {
  NPPluginFuncs table = FullTable();
  ASSERT_EQ(NP_GetEntryPoints(&table), NPERR_NO_ERROR);
  EXPECT_EQ(table.size, sizeof table);
  EXPECT_EQ(table.version, 11);
  // Filling is checked by comparing the slots pairwise: a function stored twice, or in a
  // neighbour's place as well as its own, shows up as two equal pointers.
  const void* slots[] = {reinterpret_cast<void*>(table.newp),          reinterpret_cast<void*>(table.destroy),
                         reinterpret_cast<void*>(table.setwindow),     reinterpret_cast<void*>(table.newstream),
                         reinterpret_cast<void*>(table.destroystream), reinterpret_cast<void*>(table.asfile),
                         reinterpret_cast<void*>(table.writeready),    reinterpret_cast<void*>(table.write),
                         reinterpret_cast<void*>(table.print)};
  for (size_t i = 0; i < std::size(slots); ++i) {
    EXPECT_NE(slots[i], nullptr) << "slot " << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(slots[i], slots[j]) << "slots " << j << " and " << i;
  }
  EXPECT_EQ(table.event, nullptr);
  EXPECT_EQ(table.urlnotify, nullptr);  // until NP_Initialize knows the browser
  // The table is a local, so the plug-in has to let go of it before the test returns.
  NP_Shutdown();
}

TEST(PluginEntryPoints, InitializeChecksTheBrowserVersion) {
  struct Case {
    uint16_t version;
    NPError result;
    bool urlNotify;
  };
  // The major number must be 0, so 0x0100 and 0x0200 are refused. Among the minor numbers, 8 is
  // accepted without urlnotify and 9 is the first to get it; 0x000b and 0x001b are minors 11 and
  // 27.
  const Case cases[] = {
      {0x0100, NPERR_INCOMPATIBLE_VERSION_ERROR, false}, {0x0200, NPERR_INCOMPATIBLE_VERSION_ERROR, false},
      {0x0008, NPERR_NO_ERROR, false},                  {0x0009, NPERR_NO_ERROR, true},
      {0x000b, NPERR_NO_ERROR, true},                   {0x001b, NPERR_NO_ERROR, true},
  };
  // Its address serves as a non-null javaClass, so that clearing the slot can be seen.
  int java_canary = 0;
  for (const Case& c : cases) {
    NPPluginFuncs table = FullTable();
    ASSERT_EQ(NP_GetEntryPoints(&table), NPERR_NO_ERROR);
    // Set between the two calls, so it is NP_Initialize that must clear it.
    table.javaClass = &java_canary;
    NPNetscapeFuncs browser = Browser(c.version);
    EXPECT_EQ(NP_Initialize(&browser), c.result) << std::hex << c.version;
    EXPECT_EQ(table.urlnotify != nullptr, c.urlNotify) << std::hex << c.version;
    if (c.urlNotify) {
      EXPECT_EQ(table.javaClass, nullptr);
      table.urlnotify(nullptr, "http://x/", NPRES_DONE, nullptr);  // does nothing
    }
    // Shutdown succeeds after a refused NP_Initialize too, and detaches this round's table before
    // it goes out of scope.
    EXPECT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
  }
}

// After NP_Shutdown the old table may be gone: a later NP_Initialize must not write to it.
TEST(PluginEntryPoints, ShutdownForgetsThePluginTable) {
  NPPluginFuncs table = FullTable();
  ASSERT_EQ(NP_GetEntryPoints(&table), NPERR_NO_ERROR);
  // Version 8 leaves urlnotify null. A non-null value after the second NP_Initialize could
  // therefore only come from a write through the forgotten table.
  NPNetscapeFuncs old_browser = Browser(8);
  ASSERT_EQ(NP_Initialize(&old_browser), NPERR_NO_ERROR);
  ASSERT_EQ(NP_Shutdown(), NPERR_NO_ERROR);
  NPNetscapeFuncs browser = Browser(11);
  EXPECT_EQ(NP_Initialize(&browser), NPERR_NO_ERROR);
  EXPECT_EQ(table.urlnotify, nullptr);
  NP_Shutdown();
}

// A browser table as long as the event slot: the later slots lie outside it and stay untouched.
TEST(PluginEntryPoints, ShortTableIsNotWrittenBeyondItsSize) {
  NPPluginFuncs table = FullTable();
  // The table ends right after the event slot, the shortest length NP_GetEntryPoints is shown to
  // accept here. The struct itself is still full size, so the canaries placed behind the end are
  // real memory that can be inspected.
  table.size = static_cast<uint16_t>(offsetof(NPPluginFuncs, urlnotify));
  int canary = 0;
  table.urlnotify = reinterpret_cast<NPP_URLNotifyProcPtr>(&canary);
  table.javaClass = &canary;
  ASSERT_EQ(NP_GetEntryPoints(&table), NPERR_NO_ERROR);
  // Version 11 would normally have urlnotify filled and javaClass cleared, so only the size field
  // can keep both canaries intact.
  NPNetscapeFuncs browser = Browser(11);
  ASSERT_EQ(NP_Initialize(&browser), NPERR_NO_ERROR);
  EXPECT_EQ(reinterpret_cast<void*>(table.urlnotify), &canary);
  EXPECT_EQ(table.javaClass, &canary);
  EXPECT_NE(table.write, nullptr);
  NP_Shutdown();
}

TEST(PluginEntryPoints, MimeDescriptionFollowsTheVersionEntries) {
  EXPECT_STREQ(NP_GetMIMEDescription(), "audio/x-drx:drx:Melodraxotron Source;audio/x-drb:drb:Melodraxotron Binary");
  // The entries of MIMEType and FileExtents pair up by position: the first type goes with drx, the
  // second with drb. The description above joins them in the same order.
  EXPECT_STREQ(VersionValue("MIMEType"), "audio/x-drx|audio/x-drb");
  EXPECT_STREQ(VersionValue("FileExtents"), "drx|drb");
  EXPECT_STREQ(VersionValue("OriginalFilename"), "NPDRX.DLL");
  EXPECT_STREQ(VersionValue("FileVersion"), "0.85");
  EXPECT_STREQ(VersionValue("ProductVersion"), "0.85");
  EXPECT_EQ(VersionValue("NoSuchEntry"), nullptr);
}

TEST_F(PluginTest, InstanceLifecycleAndWriteReady) {
  NPStream stream{};
  EXPECT_EQ(table.newp(nullptr, nullptr, NP_EMBED, 0, nullptr, nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(table.destroy(nullptr, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(table.writeready(nullptr, &stream), -1);

  NPP_t instance{};
  EXPECT_EQ(table.writeready(&instance, &stream), -1);  // before NPP_New
  // An instance that exists but has no private data gets a different error from a null instance.
  EXPECT_EQ(table.destroy(&instance, nullptr), NPERR_OUT_OF_MEMORY_ERROR);
  ASSERT_EQ(NewInstance(&instance), NPERR_NO_ERROR);
  ASSERT_NE(instance.pdata, nullptr);
  EXPECT_EQ(static_cast<PluginInstance*>(instance.pdata)->value, 0);
  EXPECT_EQ(table.writeready(&instance, &stream), 2147483647);
  EXPECT_EQ(table.setwindow(&instance, nullptr), NPERR_NO_ERROR);
  table.print(&instance, nullptr);

  // Any non-null value will do: it shows that destroy itself sets the saved data to null.
  NPSavedData* saved = reinterpret_cast<NPSavedData*>(&instance);
  EXPECT_EQ(table.destroy(&instance, &saved), NPERR_NO_ERROR);
  EXPECT_EQ(instance.pdata, nullptr);
  EXPECT_EQ(saved, nullptr);
  EXPECT_EQ(table.writeready(&instance, &stream), -1);
}

TEST_F(PluginTest, NewStreamKeepsACopyOfTheMimeType) {
  NPP_t instance{};
  ASSERT_EQ(NewInstance(&instance), NPERR_NO_ERROR);
  NPStream stream{};
  ASSERT_EQ(NewStream(&instance, &stream, "audio/x-drb"), NPERR_NO_ERROR);
  auto* ps = static_cast<PluginStream*>(stream.pdata);
  ASSERT_NE(ps, nullptr);
  EXPECT_STREQ(ps->mimeType, "audio/x-drb");
  // No buffer exists until the first write arrives.
  EXPECT_EQ(ps->buffer, nullptr);
  EXPECT_EQ(ps->size, 0);
  EXPECT_EQ(table.newstream(&instance, nullptr, nullptr, 0, nullptr), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(table.destroystream(&instance, &stream, NPRES_USER_BREAK), NPERR_NO_ERROR);
  EXPECT_EQ(stream.pdata, nullptr);
  table.destroy(&instance, nullptr);
}

// Each write sets the collected size to offset plus length. Bytes below the offset are kept, bytes
// beyond the new end are dropped, and a gap is filled with zeros. Writing "xy" at 2 over
// "ABCDEFGH" gives size 4 and "ABxy"; writing "F" at 5 after "AB" gives size 6 with zeros at 2 to
// 4.
TEST_F(PluginTest, WritesAssembleAtTheirOffsets) {
  struct Piece {
    int32_t offset;
    std::string bytes;
  };
  struct Case {
    const char* what;
    std::vector<Piece> pieces;
    std::string collected;
  };
  const Case cases[] = {
      {"in order", {{0, "ABCD"}, {4, "EFGH"}, {8, "IJ"}}, "ABCDEFGHIJ"},
      {"offset 0 again shrinks", {{0, "ABCD"}, {4, "EFGH"}, {0, "XY"}}, "XY"},
      {"a smaller offset cuts the rest", {{0, "ABCDEFGH"}, {2, "xy"}}, "ABxy"},
      {"later first, then earlier", {{4, "EFGH"}, {0, "ABCD"}}, "ABCD"},
      {"gap is zeroed", {{0, "AB"}, {5, "F"}}, std::string("AB\0\0\0F", 6)},
      {"first write at an offset", {{3, "D"}}, std::string("\0\0\0D", 4)},
      {"empty write truncates", {{0, "ABCDEF"}, {3, ""}}, "ABC"},
      {"empty at 0 empties", {{0, "ABCDEF"}, {0, ""}}, ""},
  };
  NPP_t instance{};
  ASSERT_EQ(NewInstance(&instance), NPERR_NO_ERROR);
  for (const Case& c : cases) {
    NPStream stream{};
    ASSERT_EQ(NewStream(&instance, &stream), NPERR_NO_ERROR);
    for (const Piece& p : c.pieces) {
      EXPECT_EQ(Write(&instance, &stream, p.offset, p.bytes), static_cast<int32_t>(p.bytes.size())) << c.what;
    }
    EXPECT_EQ(Collected(&stream), c.collected) << c.what;
    EXPECT_EQ(static_cast<PluginStream*>(stream.pdata)->size, static_cast<int32_t>(c.collected.size())) << c.what;
    // A network error ends the stream without trying to play these bytes.
    table.destroystream(&instance, &stream, NPRES_NETWORK_ERR);
  }
  table.destroy(&instance, nullptr);
}

// Whatever a page makes the browser send, nothing is placed out of bounds: the write is
// refused with -1 and what was collected is released (the browser then ends the stream).
TEST_F(PluginTest, WritesThatCannotBePlacedAreRefusedAndReleaseTheData) {
  struct Case {
    const char* what;
    int32_t offset;
    int32_t length;
    bool bytes;
  };
  // INT32_MAX plus 1 does not fit in 32 bits, so the sum has to be checked without overflowing. A
  // single byte at kMaxPluginStreamBytes ends just one past the limit.
  const Case cases[] = {
      {"negative offset", -1, 4, true},
      {"negative length", 0, -4, true},
      {"offset plus length beyond 32 bits", INT32_MAX, 1, true},
      {"both at the maximum", INT32_MAX, INT32_MAX, true},
      {"end beyond the stream limit", kMaxPluginStreamBytes, 1, true},
      {"no bytes", 0, 4, false},
  };
  // Some cases claim a length far beyond these 8 bytes, so the refusal must come before anything
  // is copied.
  char bytes[8] = "ABCDEFG";
  NPP_t instance{};
  ASSERT_EQ(NewInstance(&instance), NPERR_NO_ERROR);
  for (const Case& c : cases) {
    NPStream stream{};
    ASSERT_EQ(NewStream(&instance, &stream), NPERR_NO_ERROR);
    // Gives the stream a buffer first, so that the null buffer and zero size below prove a
    // release.
    ASSERT_EQ(Write(&instance, &stream, 0, "collected"), 9);
    EXPECT_EQ(table.write(&instance, &stream, c.offset, c.length, c.bytes ? bytes : nullptr), -1) << c.what;
    auto* ps = static_cast<PluginStream*>(stream.pdata);
    EXPECT_EQ(ps->buffer, nullptr) << c.what;
    EXPECT_EQ(ps->size, 0) << c.what;
    table.destroystream(&instance, &stream, NPRES_DONE);  // an empty song: silence
  }
  // Completing a stream opens the device even when nothing was collected, so the false from
  // MusicHeard() means real silence, not a closed device.
  EXPECT_TRUE(device.GetStatus().streamingPlaying);
  EXPECT_FALSE(MusicHeard());
  // This stream never went through newstream, so its pdata is null. Writing to it is refused like
  // writing to a null stream, but destroystream tells the two apart by error code.
  NPStream unknown{};
  EXPECT_EQ(table.write(&instance, &unknown, 0, 4, bytes), -1);
  EXPECT_EQ(table.write(&instance, nullptr, 0, 4, bytes), -1);
  EXPECT_EQ(table.destroystream(&instance, nullptr, NPRES_DONE), NPERR_INVALID_INSTANCE_ERROR);
  EXPECT_EQ(table.destroystream(&instance, &unknown, NPRES_DONE), NPERR_OUT_OF_MEMORY_ERROR);
  table.destroy(&instance, nullptr);
}

TEST_F(PluginTest, BrokenStreamsPlayNothing) {
  const std::vector<uint8_t> song = CompiledSong();
  ASSERT_FALSE(song.empty());
  NPP_t instance{};
  ASSERT_EQ(NewInstance(&instance), NPERR_NO_ERROR);
  for (NPReason reason : {NPRES_NETWORK_ERR, NPRES_USER_BREAK}) {
    NPStream stream{};
    ASSERT_EQ(NewStream(&instance, &stream), NPERR_NO_ERROR);
    // The song arrives whole, so the reason given to destroystream is all that keeps it from
    // playing.
    Deliver(&instance, &stream, song, 7);
    EXPECT_EQ(table.destroystream(&instance, &stream, reason), NPERR_NO_ERROR);
    EXPECT_EQ(stream.pdata, nullptr);
    EXPECT_EQ(Library().currentPlayer, nullptr) << reason;
    // The device is not even opened for a broken stream.
    EXPECT_EQ(device.GetStatus().streamingDevicesCreated, 0) << reason;
  }
  table.destroy(&instance, nullptr);
}

// Neither a binary song nor valid source: the library is re-opened, nothing plays, and the
// browser hears of no error.
TEST_F(PluginTest, CompletedStreamThatIsNoSongPlaysNothing) {
  NPP_t instance{};
  ASSERT_EQ(NewInstance(&instance), NPERR_NO_ERROR);
  NPStream stream{};
  ASSERT_EQ(NewStream(&instance, &stream, "audio/x-drx"), NPERR_NO_ERROR);
  ASSERT_EQ(Write(&instance, &stream, 0, "#CHANNEL 0\n"), 11);
  EXPECT_EQ(table.destroystream(&instance, &stream, NPRES_DONE), NPERR_NO_ERROR);
  EXPECT_EQ(Library().currentPlayer, nullptr);
  EXPECT_TRUE(device.GetStatus().streamingPlaying);  // the effects keep the device open
  EXPECT_FALSE(MusicHeard());
  table.destroy(&instance, nullptr);
}

// The same song as source text and as the image compiled from it: either form plays.
TEST_F(PluginTest, CompletedStreamPlaysAndDestroyingOneOfTwoInstancesStopsIt) {
  const std::vector<uint8_t> image = CompiledSong();
  ASSERT_FALSE(image.empty());
  struct Case {
    const char* mime;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"audio/x-drx", std::vector<uint8_t>(plugin_test::kSongDrx.begin(), plugin_test::kSongDrx.end())},
      {"audio/x-drb", image},
  };
  // The second round also shows that the library can open and play again after a destroy has
  // closed it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mime);
    NPP_t first{}, second{};
    ASSERT_EQ(NewInstance(&first), NPERR_NO_ERROR);
    ASSERT_EQ(NewInstance(&second), NPERR_NO_ERROR);
    NPStream stream{};
    ASSERT_EQ(NewStream(&second, &stream, c.mime), NPERR_NO_ERROR);
    Deliver(&second, &stream, c.bytes, 5);
    // Pieces of 5 bytes must join up to the exact input before the stream is completed.
    EXPECT_EQ(Collected(&stream), std::string(c.bytes.begin(), c.bytes.end()));
    ASSERT_EQ(table.destroystream(&second, &stream, NPRES_DONE), NPERR_NO_ERROR);
    ASSERT_NE(Library().currentPlayer, nullptr);
    EXPECT_TRUE(device.GetStatus().streamingPlaying);
    EXPECT_TRUE(MusicHeard());

    // The first instance never had a stream, yet destroying it stops the music: the player belongs
    // to the library that all instances share, not to the instance that received the song.
    ASSERT_EQ(table.destroy(&first, nullptr), NPERR_NO_ERROR);
    EXPECT_EQ(Library().currentPlayer, nullptr);
    EXPECT_FALSE(device.GetStatus().streamingOpen);
    // A closed device hands over no frames at all.
    EXPECT_EQ(device.Consume(1000), 0);
    // The other instance lives on and can play the next stream.
    EXPECT_EQ(table.writeready(&second, &stream), 2147483647);
    table.destroy(&second, nullptr);
  }
}

TEST_F(PluginTest, StreamAsFilePlaysTheNamedFile) {
  const std::vector<uint8_t> song = CompiledSong();
  ASSERT_FALSE(song.empty());
  const std::string path = ::testing::TempDir() + "plugin_stream_as_file.drb";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(song.data(), 1, song.size(), f);
  std::fclose(f);
  NPP_t instance{};
  ASSERT_EQ(NewInstance(&instance), NPERR_NO_ERROR);
  // asfile works from the file name alone; this stream is never passed to newstream.
  NPStream stream{};
  table.asfile(&instance, &stream, nullptr);  // no name: nothing to play, nothing changes
  EXPECT_EQ(device.GetStatus().streamingDevicesCreated, 0);
  table.asfile(&instance, &stream, path.c_str());
  EXPECT_NE(Library().currentPlayer, nullptr);
  EXPECT_TRUE(MusicHeard());
  // Destroying the instance stops the player before the file is removed.
  table.destroy(&instance, nullptr);
  std::remove(path.c_str());
}

}  // namespace
}  // namespace npdrx
