// Every input a fuzz target found fault with (tests/hardening/regressions/<target>/) and
// its seeds, fed one by one through that target's own checks, here in the ordinary
// (sanitizer) builds without libFuzzer: if a fault comes back, the case traps or a
// sanitizer stops it.  The targets that take a song's bytes also get the hostile songs
// (fuzz/hostile_songs.h), which once ran for a minute each: the fuzzer's 2 s per input
// is the bound here too, loosened for a sanitizer on a loaded machine.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz/hostile_songs.h"

#include "tests/hardening/song_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace npdrx::hardening {
namespace {

std::vector<std::string> ReplayedInputs() {
  return FilesUnder({"tests/hardening/regressions/" NPDRX_FUZZ_TARGET, "fuzz/corpus/" NPDRX_FUZZ_TARGET});
}

class FuzzReplay : public ::testing::TestWithParam<std::string> {
 protected:
  static void SetUpTestSuite() {
    if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  }
};

TEST_P(FuzzReplay, PassesTheTargetsChecks) {
  const Bytes input = ReadSourceFile(GetParam());
  // Exactly the input's size on the heap, as libFuzzer hands it over.
  std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size()]);
  std::copy(input.begin(), input.end(), exact.get());
  EXPECT_EQ(LLVMFuzzerTestOneInput(exact.get(), input.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzReplay, ::testing::ValuesIn(ReplayedInputs()),
                         [](const auto& info) { return CaseName(info.param); });

#ifdef NPDRX_FUZZ_TAKES_SONGS
class HostileReplay : public FuzzReplay {};

TEST_P(HostileReplay, EndsWithinTheFuzzersBound) {
  const std::string name = GetParam();
  for (const NamedSong& song : kHostileSongs) {
    if (name != song.name) continue;
    const Bytes input = song.make();
    std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size()]);
    std::copy(input.begin(), input.end(), exact.get());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LLVMFuzzerTestOneInput(exact.get(), input.size()), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  }
}

std::vector<std::string> HostileNames() {
  std::vector<std::string> names;
  for (const NamedSong& song : kHostileSongs) names.push_back(song.name);
  return names;
}

INSTANTIATE_TEST_SUITE_P(Hostile, HostileReplay, ::testing::ValuesIn(HostileNames()),
                         [](const auto& info) { return info.param; });
#endif

}  // namespace
}  // namespace npdrx::hardening
