// drx info: what a song holds: version, layout, title, chip mode, channel streams,
// user waves and envelope tables. DRX source is compiled first and described as the
// image it compiles to.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"
#include "soundlib/engine/drb_image.h"
#include "tools/drx/command.h"

namespace drx {
namespace {

// Title bytes as they stand where printable; others (e.g. Shift-JIS) as \xNN.
std::string Printable(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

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

const char* ChipModeName(int32_t mode) {
  switch (mode) {
    case 1: return "FAMICOM";
    case 2: return "GAMEBOY";
    default: return "none";
  }
}

// Compiles source text in place of `image`; false (with drx check's report) when it fails.
bool CompileSource(const std::string& path, std::vector<uint8_t>& image, int32_t& chipMode) {
  if (image.size() > INT32_MAX) {
    std::fprintf(stderr, "drx info: %s: too large for a song\n", path.c_str());
    return false;
  }
  npdrx::SourceCompiler compiler(image.data(), static_cast<int32_t>(image.size()));
  if (compiler.CompileStatus() != 0) {
    std::fputs(npdrx::FormatCompileError(path, image.data(), image.size(), compiler).c_str(), stderr);
    return false;
  }
  chipMode = compiler.ChipMode();
  std::vector<uint8_t> compiled(static_cast<size_t>(compiler.OutputSize()));
  compiler.CopyOutput(compiled.data());
  image.swap(compiled);
  return true;
}

int Run(int argc, char** argv) {
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::printf("usage: drx info SONG.drb|SONG.drx\n\nPrints the header, chip mode, channel streams, waves and envelope tables\nof a song; DRX source is compiled first.\n");
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "drx info: give one song file (see drx info --help)\n");
    return 2;
  }
  const std::string path = argv[1];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "drx info: %s: cannot read: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  std::vector<uint8_t> image;
  // A read error (a directory opens, then fails to read) throws from the stream buffer.
  try {
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    std::fprintf(stderr, "drx info: %s: cannot read: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }
  npdrx::DrbHeader header;
  int32_t status = npdrx::ParseDrbHeader(image.data(), image.size(), header);
  const size_t fileBytes = image.size();
  int32_t chipMode = -1;  // unknown: a DRB image does not record it
  if (status == npdrx::kStatusWrongMagic) {
    if (!CompileSource(path, image, chipMode)) return 1;
    status = npdrx::ParseDrbHeader(image.data(), image.size(), header);
  }
  if (status == npdrx::kStatusTooNew) {
    std::fprintf(stderr, "drx info: %s: DRB version %d.%02d is newer than 0.85\n", path.c_str(), header.version / 100,
                 header.version % 100);
    return 1;
  }
  if (status != 0) {
    std::fprintf(stderr, "drx info: %s: not a DRB image (no \"Melodraxotron\" header, or the header is cut short)\n",
                 path.c_str());
    return 1;
  }
  if (chipMode < 0) std::printf("file: %s (%zu bytes)\n", path.c_str(), fileBytes);
  else std::printf("file: %s (%zu bytes of DRX source, compiled to %zu bytes)\n", path.c_str(), fileBytes, image.size());
  std::printf("version: %d.%02d (%d), layout %c\n", header.version / 100, header.version % 100, header.version,
              static_cast<char>(header.layout));
  std::printf("title: \"%s\" (%zu bytes)\n", Printable(header.title).c_str(), header.title.size());
  std::printf("chip mode: %s\n", chipMode < 0 ? "not recorded in a DRB image" : ChipModeName(chipMode));
  std::printf("channels: %zu\n", header.streams.size());
  for (size_t i = 0; i < header.streams.size(); ++i) {
    const npdrx::DrbStream& s = header.streams[i];
    std::printf("  channel %2zu: offset %u, length %u", i, s.offset, s.tableLength);
    if (s.readable == 0) std::printf(" (starts outside the file: plays nothing)");
    std::printf("\n");
  }
  if (header.hasExtras) PrintExtras(image, header.extrasOffset);
  else std::printf("extras: none in layout %c\n", static_cast<char>(header.layout));
  return 0;
}

}  // namespace

DRX_REGISTER_COMMAND(info, "info", "SONG.drb|SONG.drx  show title, chip mode, streams, waves and envelopes", &Run);

}  // namespace drx
