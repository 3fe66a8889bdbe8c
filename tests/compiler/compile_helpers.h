// Small helpers shared by the compiler tests: compile a text, cut one channel's stream out
// of the image, and wrap channel text into the smallest song around it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "soundlib/compiler/source_compiler.h"

namespace npdrx::test {

using Bytes = std::vector<uint8_t>;

struct Compiled {
  int32_t status;
  int32_t line;
  int32_t column;
  Bytes image;
  int32_t diagnostic_line;
  int32_t diagnostic_column;
};

// The text is handed over in a heap block of exactly its length, so reading past it shows
// up under AddressSanitizer.
inline Compiled CompileText(const std::string& text) {
  std::unique_ptr<char[]> exact(new char[text.size() ? text.size() : 1]);
  std::memcpy(exact.get(), text.data(), text.size());
  SourceCompiler compiler(exact.get(), static_cast<int32_t>(text.size()));
  Compiled out{compiler.CompileStatus(), compiler.ErrorLine(),      compiler.ErrorColumn(), {},
               compiler.DiagnosticLine(), compiler.DiagnosticColumn()};
  out.image.resize(static_cast<size_t>(compiler.OutputSize()));
  if (!out.image.empty()) compiler.CopyOutput(out.image.data());
  return out;
}

inline uint32_t Big32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Channel `index`'s stream, found through the image's own channel table.
inline Bytes Stream(const Bytes& image, size_t index) {
  size_t title = size_t{image[16]} << 8 | image[17];
  size_t table = 18 + title + title % 2 + 2 + 8 * index;
  size_t offset = Big32(image, table);
  size_t length = Big32(image, table + 4);
  return Bytes(image.begin() + static_cast<long>(offset),
               image.begin() + static_cast<long>(offset + length));
}

// A one-channel song (title "x") whose channel A holds `body`, behind `header` lines.
inline std::string OneChannelSong(const std::string& body, const std::string& header = "") {
  return "#TITLE <x>\n#CHANNEL 1\n" + header + "#A " + body + "\n";
}

// Channel `letter`'s stream of a song with `count` channels, each holding `body`.
inline std::string SongWithChannels(int count, const std::string& body, const std::string& header) {
  std::string text = "#TITLE <x>\n#CHANNEL " + std::to_string(count) + "\n" + header;
  for (int i = 0; i < count; ++i) text += std::string("#") + char('A' + i) + " " + body + "\n";
  return text;
}

// Channel `index`'s stream without its final End code.
inline Bytes StreamBody(const Compiled& c, size_t index = 0) {
  Bytes s = Stream(c.image, index);
  if (!s.empty()) s.pop_back();
  return s;
}

// For gtest failure messages.
inline std::string Hex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
    out += ' ';
  }
  return out;
}

}  // namespace npdrx::test

namespace npdrx::test {

// One channel-text case: channel A of a one-channel song, with optional header lines.
struct StreamCase {
  const char* header;
  const char* body;
  Bytes expected;  // channel A's stream without its End code
};

struct StatusCase {
  const char* header;
  const char* body;
  int32_t status;
};

inline std::ostream& operator<<(std::ostream& os, const StreamCase& c) {
  return os << "header \"" << c.header << "\" body \"" << c.body << "\"";
}
inline std::ostream& operator<<(std::ostream& os, const StatusCase& c) {
  return os << "header \"" << c.header << "\" body \"" << c.body << "\"";
}

inline void ExpectStream(const StreamCase& c) {
  Compiled out = CompileText(OneChannelSong(c.body, c.header));
  ASSERT_EQ(out.status, 0) << c;
  EXPECT_EQ(Hex(StreamBody(out)), Hex(c.expected)) << c;
}

inline void ExpectStatus(const StatusCase& c) {
  EXPECT_EQ(CompileText(OneChannelSong(c.body, c.header)).status, c.status) << c;
}

}  // namespace npdrx::test
