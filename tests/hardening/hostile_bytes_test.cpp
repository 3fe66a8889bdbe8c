// Truncated and damaged music files, as a page or a disk may deliver them: every prefix of
// every committed song file, and every single-byte change of small DRB images, is either
// played or rejected by the library's rule (DRB first, then DRX source), and what is
// accepted plays.  The sanitizer builds turn any read or write out of bounds into a failure.
#include <memory>

#include "tests/hardening/song_files.h"

namespace npdrx::hardening {
namespace {

// A few sequencer ticks (one tick is 736 frames): the loader, the first byte codes and
// the extras are exercised; the whole-length playback of damaged songs is the fuzzers' job.
constexpr int64_t kPrefixFrames = 2048;
constexpr int64_t kCorruptionFrames = 4096;

// Exactly `n` bytes on the heap, so that one byte read past the end is caught.
std::unique_ptr<uint8_t[]> ExactCopy(const uint8_t* bytes, size_t n) {
  std::unique_ptr<uint8_t[]> copy(new uint8_t[n]);
  std::copy(bytes, bytes + n, copy.get());
  return copy;
}

std::vector<std::string> CommittedSongFiles() {
  return FilesUnder({"game/assets", "fuzz/corpus/drb_play", "fuzz/corpus/drx_compile", "docs"}, {".drx", ".drb"});
}

class EveryPrefix : public ::testing::TestWithParam<std::string> {};

TEST_P(EveryPrefix, LoadsOrIsRejectedAndPlays) {
  const Bytes song = ReadSourceFile(GetParam());
  ASSERT_FALSE(song.empty());
  for (size_t n = 0; n <= song.size(); ++n) {
    const auto prefix = ExactCopy(song.data(), n);
    ExpectSoundOutcome(PlayLikeTheLibrary(prefix.get(), n, kPrefixFrames), kPrefixFrames,
                       GetParam() + ", first " + std::to_string(n) + " bytes");
    if (HasFailure()) return;
  }
  // The whole file is a song (the language reference's examples include fragments).
  if (GetParam().rfind("game/", 0) == 0 || GetParam().ends_with(".drb")) {
    const Outcome whole = PlayLikeTheLibrary(song.data(), song.size(), kPrefixFrames);
    EXPECT_EQ(whole.playerStatus, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(CommittedSongs, EveryPrefix, ::testing::ValuesIn(CommittedSongFiles()),
                         [](const auto& info) { return CaseName(info.param); });

TEST(CommittedSongFiles, IncludeTheGameSongsAndTheSeedImages) {
  const std::vector<std::string> files = CommittedSongFiles();
  for (const char* expected : {"game/assets/zentimullo.drx", "game/assets/zmend.drx", "fuzz/corpus/drb_play/layout_a.drb",
                               "fuzz/corpus/drb_play/layout_c.drb"}) {
    EXPECT_NE(std::find(files.begin(), files.end(), expected), files.end()) << expected;
  }
}

// One byte of a small image, set to each of the 255 other values in turn.
struct Corruption {
  std::string file;
  size_t position;
};

std::vector<Corruption> EveryPosition() {
  std::vector<Corruption> cases;
  // Layout A (streams found through the length fields) and layout C (offsets, a wave and
  // an envelope table in the extras).
  for (const std::string file : {"fuzz/corpus/drb_play/layout_a.drb", "fuzz/corpus/drb_play/layout_c.drb"}) {
    const size_t size = ReadSourceFile(file).size();
    for (size_t at = 0; at < size; ++at) cases.push_back({file, at});
  }
  return cases;
}

class EverySingleByteChange : public ::testing::TestWithParam<Corruption> {};

TEST_P(EverySingleByteChange, LoadsOrIsRejectedAndPlays) {
  const Bytes image = ReadSourceFile(GetParam().file);
  ASSERT_LT(GetParam().position, image.size());
  ASSERT_EQ(PlayLikeTheLibrary(image.data(), image.size(), kCorruptionFrames).playerStatus, 3);
  for (int value = 0; value < 256; ++value) {
    if (value == image[GetParam().position]) continue;
    auto changed = ExactCopy(image.data(), image.size());
    changed[GetParam().position] = static_cast<uint8_t>(value);
    ExpectSoundOutcome(PlayLikeTheLibrary(changed.get(), image.size(), kCorruptionFrames), kCorruptionFrames,
                       GetParam().file + ", byte " + std::to_string(GetParam().position) + " = " + std::to_string(value));
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(SmallImages, EverySingleByteChange, ::testing::ValuesIn(EveryPosition()),
                         [](const auto& info) { return CaseName(info.param.file) + "_at_" + std::to_string(info.param.position); });

}  // namespace
}  // namespace npdrx::hardening
