#include "soundlib/compiler/source_compiler.h"

#include <cstring>
#include <new>

#include "soundlib/compiler/channel_buffers.h"
#include "soundlib/compiler/channel_compiler.h"
#include "soundlib/compiler/compile_status.h"
#include "soundlib/compiler/header_pass.h"
#include "soundlib/compiler/preparation.h"
#include "soundlib/compiler/section_index.h"
#include "soundlib/compiler/song_header.h"
#include "soundlib/compiler/source_reader.h"
#include "soundlib/engine/byte_codes.h"
#include "soundlib/engine/song_limits.h"

namespace npdrx {

using compiler::ChannelBuffers;
using compiler::SongHeader;

struct CompileParts {
  const SongHeader& header;
  const ChannelBuffers& buffers;
};

namespace {

// The song checks run between the header pass and the channel pass.
int32_t CheckSong(const SongHeader& header, int highest_section) {
  if (header.channel_count <= 0 || header.title.empty()) return kNoChannelsOrTitle;
  if (header.chip_mode == compiler::ChipMode::kFamicom && header.channel_count != 3)
    return kChannelLetterMismatch;
  if (highest_section != header.channel_count) return kChannelLetterMismatch;
  return 0;
}

class ImageWriter {
 public:
  explicit ImageWriter(std::vector<uint8_t>& image) : image_(image) {}
  void Bytes(const uint8_t* p, size_t n) { image_.insert(image_.end(), p, p + n); }
  void Byte(uint8_t b) { image_.push_back(b); }
  void Big16(uint32_t v) {
    Byte(static_cast<uint8_t>(v >> 8));
    Byte(static_cast<uint8_t>(v));
  }
  void Big32(uint32_t v) {
    Big16(v >> 16);
    Big16(v & 0xFFFF);
  }
  // A zero byte, the count's low byte, then the records as stored.
  void Records(const std::vector<compiler::DefinitionRecord>& records) {
    Big16(static_cast<uint32_t>(records.size()));
    for (const compiler::DefinitionRecord& r : records) Bytes(r.data(), r.size());
  }

 private:
  std::vector<uint8_t>& image_;
};

size_t RecordsSize(const std::vector<compiler::DefinitionRecord>& records) {
  size_t size = 2;
  for (const compiler::DefinitionRecord& r : records) size += r.size();
  return size;
}

}  // namespace

SourceCompiler::SourceCompiler(const void* text, int32_t length) {
  try {
    Compile(static_cast<const uint8_t*>(text), length);
  } catch (const std::bad_alloc&) {
    status_ = kOutOfMemory;
    image_.clear();
  }
}

SourceCompiler::~SourceCompiler() { status_ = kNotCompiled; }

int32_t SourceCompiler::OutputSize() const {
  return status_ == kCompiled ? static_cast<int32_t>(image_.size()) : 0;
}

bool SourceCompiler::CopyOutput(void* destination) const {
  if (status_ != kCompiled) return false;
  std::memcpy(destination, image_.data(), image_.size());
  return true;
}

void SourceCompiler::Compile(const uint8_t* text, int32_t length) {
  status_ = kNotCompiled;
  if (text == nullptr) return;
  // A negative length holds no text.
  size_t size = length > 0 ? static_cast<size_t>(length) : 0;
  // Past the source bound the text is refused as too large to hold, before it is copied.
  if (size > kMaxSongSourceBytes) {
    status_ = kOutOfMemory;
    return;
  }
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size + 2]);
  if (!copy) {
    status_ = kOutOfMemory;
    return;
  }
  std::memcpy(copy.get(), text, size);
  copy[size] = 0;
  copy[size + 1] = 0;

  // A line that began with the zero left by a CR LF starts one byte early.
  auto editor_column = [&](const uint8_t* line_start, int32_t column) {
    size_t offset = static_cast<size_t>(line_start - copy.get());
    bool after_cr_lf = offset > 0 && offset < size && text[offset - 1] == '\r' && text[offset] == '\n';
    return after_cr_lf ? column - 1 : column;
  };
  auto finish = [&](int32_t status, int32_t line, int32_t column) {
    status_ = status;
    error_line_ = line;
    error_column_ = column;
  };

  compiler::PreparationResult prepared = compiler::PrepareText(copy.get(), size);
  if (prepared.status != 0) {
    finish(prepared.status, prepared.line, prepared.column);
    diagnostic_line_ = prepared.line;
    diagnostic_column_ = prepared.column;
    return;
  }

  compiler::SectionIndex index;
  int32_t bad_line = 0;
  const uint8_t* bad_letter = nullptr;
  if (index.Build(copy.get(), prepared.text_end, &bad_line, &bad_letter) != 0) {
    finish(kBadChannelLetter, bad_line, 0);
    const uint8_t* line_start = bad_letter;
    while (line_start > copy.get() && line_start[-1] != '\r') --line_start;
    diagnostic_line_ = bad_line;
    diagnostic_column_ = editor_column(line_start, static_cast<int32_t>(bad_letter - line_start) + 1);
    return;
  }

  compiler::SourceReader reader(index);
  reader.SetTextLength(size);
  auto fail_at_reader = [&](int32_t status) {
    compiler::ReaderPosition now = reader.Position();
    finish(status, now.line, now.column);
    compiler::ReaderPosition taken = reader.LastTaken();
    diagnostic_line_ = taken.line;
    diagnostic_column_ = taken.line_start ? editor_column(taken.line_start, taken.column) : 0;
  };

  auto reader_status = [&](int32_t status) {
    return reader.ReplayBudgetExceeded() ? kOutOfMemory : status;
  };
  SongHeader header;
  int32_t status = reader_status(compiler::RunHeaderPass(index, reader, header));
  if (status != 0) return fail_at_reader(status);
  chip_mode_ = static_cast<int32_t>(header.chip_mode);
  status = CheckSong(header, index.Highest());
  if (status != 0) return finish(status, 0, 0);

  ChannelBuffers buffers;
  if (!buffers.Create(header.channel_count)) return finish(kOutOfMemory, 0, 0);
  compiler::ChannelCompiler channels(reader, header, buffers);
  status = reader_status(channels.Run());
  if (status == kLoopNotClosed) {
    compiler::ReaderPosition opened = channels.InnermostOpenLoop();
    note_line_ = opened.line;
    note_column_ = opened.line_start ? editor_column(opened.line_start, opened.column) : 0;
  }
  if (status != 0) return fail_at_reader(status);

  status = AssembleImage({header, buffers});
  if (status != 0) return finish(status, 0, 0);
  finish(kCompiled, 0, 0);
}

// Header, channel table, the streams back to back, then the waves and the tables.
int32_t SourceCompiler::AssembleImage(const CompileParts& parts) {
  const SongHeader& header = parts.header;
  size_t title = header.title.size();
  size_t channels = static_cast<size_t>(header.channel_count);
  size_t streams_at = 24 + title + title % 2 + 8 * channels;
  size_t extras_at = streams_at;
  for (size_t i = 0; i < channels; ++i) extras_at += parts.buffers.Length(static_cast<int32_t>(i));
  size_t size = extras_at + RecordsSize(header.waves) + RecordsSize(header.tables);
  if (size > 0x7FFFFFFF) return kOutOfMemory;
  image_.reserve(size);

  ImageWriter out(image_);
  out.Bytes(reinterpret_cast<const uint8_t*>(drb::kMagic), drb::kMagicBytes);
  out.Byte(drb::kVersionMajor);
  out.Byte(drb::kVersionMinor);
  out.Big16(static_cast<uint32_t>(title));
  out.Bytes(header.title.data(), title);
  if (title % 2 != 0) out.Byte(0);
  out.Big16(static_cast<uint32_t>(channels));
  size_t offset = streams_at;
  for (size_t i = 0; i < channels; ++i) {
    size_t length = parts.buffers.Length(static_cast<int32_t>(i));
    out.Big32(static_cast<uint32_t>(offset));
    out.Big32(static_cast<uint32_t>(length));
    offset += length;
  }
  out.Big32(static_cast<uint32_t>(extras_at));
  for (size_t i = 0; i < channels; ++i)
    out.Bytes(parts.buffers.Data(static_cast<int32_t>(i)), parts.buffers.Length(static_cast<int32_t>(i)));
  out.Records(header.waves);
  out.Records(header.tables);
  return 0;
}

}  // namespace npdrx
