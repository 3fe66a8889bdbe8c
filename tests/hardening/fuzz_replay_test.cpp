// Every input a fuzz target found fault with (tests/hardening/regressions/<target>/) and
// its seeds, fed one by one through that target's own checks, here in the ordinary
// (sanitizer) builds without libFuzzer: if a fault comes back, the case traps or a
// sanitizer stops it.
#include <cstddef>
#include <cstdint>
#include <memory>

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

}  // namespace
}  // namespace npdrx::hardening
