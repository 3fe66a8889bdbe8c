// The replay driver of the fuzz targets' corpora (NPDRX_FUZZ_REPLAY builds): every file
// named, or found in a folder named, is run once through the target, which then plays each
// accepted song two seconds; prints how many inputs ran and how fast.  No libFuzzer, no
// coverage instrumentation, no sanitizer: how fast the corpora replay is what it measures.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::filesystem::path> InputsNamed(int argc, char** argv) {
  std::vector<std::filesystem::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path named(argv[i]);
    std::error_code ignored;
    if (std::filesystem::is_directory(named, ignored)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(named, ignored)) {
        if (entry.is_regular_file(ignored)) inputs.push_back(entry.path());
      }
    } else if (std::filesystem::is_regular_file(named, ignored)) {
      inputs.push_back(named);
    }  // a folder that does not exist (no findings yet) holds no inputs
  }
  return inputs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(&argc, &argv);
  const std::vector<std::filesystem::path> inputs = InputsNamed(argc, argv);
  const auto start = std::chrono::steady_clock::now();
  size_t bytes = 0;
  for (const auto& input : inputs) {
    std::ifstream in(input, std::ios::binary);
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bytes += data.size();
    LLVMFuzzerTestOneInput(data.data(), data.size());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%zu inputs (%zu bytes) in %.2f s: %.0f inputs/s\n", inputs.size(), bytes, seconds,
              seconds > 0 ? static_cast<double>(inputs.size()) / seconds : 0.0);
  return 0;
}
