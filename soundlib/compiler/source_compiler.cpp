/*
 * Turns song source text into a binary song image, or into a status with places, messages and
 * notes that explain a failure. The constructor does all the work: the text is copied, and the
 * copy goes through preparation, section indexing, the header pass, the song checks, the channel
 * pass and image assembly, stopping at the first step that fails. The passes read the copy, while
 * the caller's text is kept alongside so that messages can quote what was really written. Warnings
 * gather in one log shared by the passes and are kept whether or not the song compiles. The
 * getters then read the stored results.
 */
#include "soundlib/compiler/source_compiler.h"

#include <cstring>
#include <new>
#include <string>

#include "soundlib/compiler/channel_buffers.h"
#include "soundlib/compiler/channel_compiler.h"
#include "soundlib/compiler/compile_status.h"
#include "soundlib/compiler/display_width.h"
#include "soundlib/compiler/failure_description.h"
#include "soundlib/compiler/header_pass.h"
#include "soundlib/compiler/preparation.h"
#include "soundlib/compiler/section_index.h"
#include "soundlib/compiler/song_header.h"
#include "soundlib/compiler/source_reader.h"
#include "soundlib/compiler/text_encoding.h"
#include "soundlib/compiler/warning_log.h"
#include "soundlib/engine/byte_codes.h"
#include "soundlib/engine/song_limits.h"

namespace npdrx {

using compiler::ChannelBuffers;
using compiler::SongHeader;

// Holds references, so both objects must outlive the AssembleImage call that reads them; in
// RunPasses they are locals of the calling function.
struct CompileParts {
  const SongHeader& header;
  const ChannelBuffers& buffers;
};

namespace {

// The song checks run between the header pass and the channel pass.
int32_t CheckSong(const SongHeader& header, int highest_section) {
  // This test comes first, so the later ones can rely on a positive count. ExplainSongCheck relies
  // on that too.
  if (header.channel_count <= 0 || header.title.empty()) return kNoChannelsOrTitle;
  if (header.chip_mode == compiler::ChipMode::kFamicom && header.channel_count != 3)
    return kChannelLetterMismatch;
  // Compares just the highest block with the count, so gaps below it are accepted: a count of 3
  // with blocks A and C passes, while A and B fail.
  if (highest_section != header.channel_count) return kChannelLetterMismatch;
  return 0;
}

// Appends to a byte vector it does not own, writing numbers high byte first whatever the byte
// order of the machine. It checks no sizes; AssembleImage does that before the first write.
class ImageWriter {
 public:
  explicit ImageWriter(std::vector<uint8_t>& image) : image_(image) {}
  void Bytes(const uint8_t* p, size_t n) { image_.insert(image_.end(), p, p + n); }
  void Byte(uint8_t b) { image_.push_back(b); }
  // Keeps the low 16 bits of the value: 0x1234 becomes 0x12, 0x34, and higher bits are dropped.
  void Big16(uint32_t v) {
    Byte(static_cast<uint8_t>(v >> 8));
    Byte(static_cast<uint8_t>(v));
  }
  // Writes the high half before the low half, so 0x00012345 becomes 00 01 23 45.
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

// Must give exactly the number of bytes ImageWriter::Records writes. The starting 2 is its 16-bit
// record count, which is written even for an empty list.
size_t RecordsSize(const std::vector<compiler::DefinitionRecord>& records) {
  size_t size = 2;
  for (const compiler::DefinitionRecord& r : records) size += r.size();
  return size;
}

}  // namespace

// Strings and vectors grow throughout the passes, so a failed allocation anywhere inside ends up
// here as a status instead of leaving the constructor as an exception.
SourceCompiler::SourceCompiler(const void* text, int32_t length) {
  try {
    Compile(static_cast<const uint8_t*>(text), length);
  } catch (const std::bad_alloc&) {
    status_ = kOutOfMemory;
    // The allocation may have failed with the image partly written.
    image_.clear();
  }
}

SourceCompiler::~SourceCompiler() { status_ = kNotCompiled; }

// The status is tested rather than the vector, so every failure reports 0.
int32_t SourceCompiler::OutputSize() const {
  return status_ == kCompiled ? static_cast<int32_t>(image_.size()) : 0;
}

// The destination must have room for OutputSize() bytes; nothing here can check that.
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
    error_message_ = std::string("the text is larger than ") + std::to_string(kMaxSongSourceBytes >> 20) +
                     " MiB, more than any song's source may hold";
    return;
  }
  // The nothrow form returns null on failure, which the next test turns into a status. The two
  // extra bytes hold zeros, so a scan that looks one or two bytes past the text still stays inside
  // the allocation.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size + 2]);
  if (!copy) {
    status_ = kOutOfMemory;
    return;
  }
  std::memcpy(copy.get(), text, size);
  copy[size] = 0;
  copy[size + 1] = 0;
  compiler::WarningLog log(copy.get(), text, size);
  RunPasses(copy.get(), text, size, log);
  // Collected after the passes whatever their result, so warnings found before a failure are
  // reported with it.
  warnings_ = log.Sorted();
  warnings_dropped_ = log.Dropped();
  // Must come after RunPasses: it reads the status and the diagnostic place, and it may replace
  // the message set there.
  if (status_ != kCompiled) ExplainEncoding(text, size);
}

// Each step either hands its result to the next or records a status through finish and returns.
// Success is recorded at the very end, once the image is complete.
void SourceCompiler::RunPasses(uint8_t* copy, const uint8_t* text, size_t size, compiler::WarningLog& log) {
  auto editor_column = [&](const uint8_t* line_start, int32_t column) {
    return compiler::EditorColumn(copy, text, size, line_start, column);
  };
  // Sets the position as the compiler counts it. The diagnostic place meant for people is set
  // separately by the branches that have one.
  auto finish = [&](int32_t status, int32_t line, int32_t column) {
    status_ = status;
    error_line_ = line;
    error_column_ = column;
  };

  std::vector<compiler::PairedByte> paired;
  compiler::PreparationResult prepared =
      compiler::PrepareText(copy, size, &paired, compiler::WarningLog::kMaxWarnings);
  // Logged before the status is tested, so these warnings also accompany a failed preparation. The
  // zero-byte warning needs a valid text_end and therefore waits for success.
  WarnAboutPairedBytes(paired, text, log);
  if (prepared.status == 0) WarnAboutZeroByte(text, size, prepared.text_end, log);
  if (prepared.status != 0) {
    finish(prepared.status, prepared.line, prepared.column);
    diagnostic_line_ = prepared.line;
    diagnostic_column_ = prepared.column;
    if (prepared.comment_line > 0)
      notes_.push_back({prepared.comment_line, prepared.comment_column, "the comment opened here"});
    return;
  }

  compiler::SectionIndex index;
  int32_t bad_line = 0;
  const uint8_t* bad_letter = nullptr;
  if (index.Build(copy, prepared.text_end, &bad_line, &bad_letter) != 0) {
    finish(kBadChannelLetter, bad_line, 0);
    // Walks back to just after the previous '\r', or to the start of the copy, to find the line's
    // first byte. A letter one byte into its line then gives column 2 before the editor
    // conversion.
    const uint8_t* line_start = bad_letter;
    while (line_start > copy && line_start[-1] != '\r') --line_start;
    diagnostic_line_ = bad_line;
    diagnostic_column_ = editor_column(line_start, static_cast<int32_t>(bad_letter - line_start) + 1);
    return;
  }

  compiler::SourceReader reader(index);
  // Must precede the passes, because the limit on text repeats grows with the text: 1000 bytes
  // allow 1048576 + 4000 = 1052576 replayed bytes.
  reader.SetTextLength(size);
  reader.SetWarningLog(&log);
  // The text as given at a reader position: the byte the column counts, or the one after it.
  auto text_at = [&](const compiler::ReaderPosition& at, int32_t past) {
    if (at.line_start == nullptr) return compiler::FoundText{};
    // An offset in the copy is used directly as an offset in the text. Columns start at 1, so a
    // line at offset 40 and column 3 give offset 42, or 43 when `past` is 1.
    size_t offset = static_cast<size_t>(at.line_start - copy) + static_cast<size_t>(at.column - 1 + past);
    return compiler::TextAt(text, size, offset);
  };
  compiler::FailureContext context;
  // Reports two places: where the reader now stands, for the error position, and the last
  // character taken, for the diagnostic. They can differ, as the reader may already have moved on
  // to the next line.
  auto fail_at_reader = [&](int32_t status, const compiler::Finding& finding) {
    compiler::ReaderPosition now = reader.Position();
    finish(status, now.line, now.column);
    compiler::ReaderPosition taken = reader.LastTaken();
    diagnostic_line_ = taken.line;
    diagnostic_column_ = taken.line_start ? editor_column(taken.line_start, taken.column) : 0;
    // Leaves the message empty, so ErrorMessage falls back to the general text for the status.
    if (status == kOutOfMemory) return;
    context.line = taken.line;
    // For an unknown directive the quoted text starts one byte after the finding's own place;
    // other failures quote the last character taken.
    bool word = finding.kind == compiler::FindingKind::kUnknownDirective;

    compiler::FoundText found = word ? text_at(finding.at, 1) : text_at(taken, 0);
    error_message_ = compiler::DescribeFailure(status, finding, found, context);
  };

  // When the replay budget runs out the reader merely reports an unexpected character, and the
  // pass would blame the song's syntax. The flag overrides whatever status the pass returned.
  auto reader_status = [&](int32_t status) {
    return reader.ReplayBudgetExceeded() ? kOutOfMemory : status;
  };
  SongHeader header;
  compiler::HeaderPlaces places;
  int32_t status = reader_status(compiler::RunHeaderPass(index, reader, header, &places));
  if (status != 0) return fail_at_reader(status, places.failure);
  // Stored before the song checks, so the chip mode can be read even when they or the channel pass
  // fail.
  chip_mode_ = static_cast<int32_t>(header.chip_mode);
  compiler::WarnAboutHeader(header, places, log);
  status = CheckSong(header, index.Highest());
  if (status != 0) {
    // The status must be set before ExplainSongCheck, which picks its message by it.
    finish(status, 0, 0);
    ExplainSongCheck(header, places, index, copy, text, size);
    return;
  }

  ChannelBuffers buffers;
  if (!buffers.Create(header.channel_count)) return finish(kOutOfMemory, 0, 0);
  compiler::ChannelCompiler channels(reader, header, buffers, &log);
  status = reader_status(channels.Run());
  // The chip mode and channel are added to the context after the run, as the failed channel is not
  // known earlier. A header failure is described without them.
  context.chip_mode = header.chip_mode;
  context.channel = channels.FailedChannel();
  // Adds the loop's opening as a second place; the failure itself is still reported below at the
  // reader's position.
  if (status == kLoopNotClosed) {
    compiler::ReaderPosition opened = channels.InnermostOpenLoop();
    note_line_ = opened.line;
    note_column_ = opened.line_start ? editor_column(opened.line_start, opened.column) : 0;
    if (note_line_ > 0) notes_.push_back({note_line_, note_column_, "the loop opened here"});
  }
  if (status != 0) return fail_at_reader(status, channels.Failure());

  status = AssembleImage({header, buffers});
  if (status != 0) return finish(status, 0, 0);
  finish(kCompiled, 0, 0);
}

// The compiler reads two-byte characters (a byte of 0x80 or above and the one after it):
// UTF-8 text whose run of such bytes has an odd length gives its last byte a partner it
// never meant, and a brace, a title's '>' or a '\\' vanishes into it.
void SourceCompiler::WarnAboutPairedBytes(const std::vector<compiler::PairedByte>& paired, const uint8_t* text,
                                          compiler::WarningLog& log) {
  // A byte-order mark's last byte takes the first character: the note about the mark says
  // what to do, a space would not help.
  for (const compiler::PairedByte& p : paired) {
    if (p.offset == 3 && text[0] == 0xEF && text[1] == 0xBB && text[2] == 0xBF) continue;
    // Looks for a whole UTF-8 character of 2 to 4 bytes ending just before the byte, without
    // reaching back past the text's start. For "…}" the bytes are E2 80 A6 7D, paired as E2 80 and
    // A6 7D: two bytes back gives 80 A6, which is not valid, and three bytes back gives the
    // character to name. If no length fits, no warning is given.
    for (size_t k = 2; k <= 4 && k <= p.offset; ++k) {
      Utf8Char c = DecodeUtf8(text + p.offset - k, k);
      // The character must fill all k bytes; a shorter one would end before the byte and could not
      // be what swallowed it.
      if (!c.valid || c.bytes != static_cast<int>(k)) continue;
      std::string character(reinterpret_cast<const char*>(text + p.offset - k), k);
      std::string byte(1, static_cast<char>(text[p.offset]));
      log.Add(WarningKind::kUtf8Pairing, p.line, p.column,
              "the '" + byte + "' after '" + character +
                  "' is read as part of that character: the compiler takes every byte of 0x80 or above "
                  "together with the byte after it (two-byte characters); put a space before the '" +
                  byte + "'");
      break;
    }
  }
}

// The preparation ends the text at its first zero byte: what follows is never read, and
// errors in it are never found. A UTF-16 text, all zero bytes, gets its own error instead.
void SourceCompiler::WarnAboutZeroByte(const uint8_t* text, size_t size, size_t end, compiler::WarningLog& log) {
  // Nothing to warn about when the text was read to its end or stopped at something other than a
  // zero byte.
  if (end >= size || text[end] != 0) return;
  compiler::TextEncoding encoding = compiler::GuessEncoding(text, size);
  if (encoding == compiler::TextEncoding::kUtf16LittleEndian || encoding == compiler::TextEncoding::kUtf16BigEndian)
    return;
  // Leaves out the zero byte itself: a size of 100 with the zero at offset 60 leaves 39 bytes.
  size_t rest = size - end - 1;
  bool meaningful = false;
  for (size_t k = end + 1; k < size && !meaningful; ++k)
    meaningful = text[k] != 0 && text[k] != ' ' && text[k] != '\t' && text[k] != '\r' && text[k] != '\n';
  // Zero padding, blanks and line ends after the zero byte lose nothing from the song, so they are
  // passed over.
  if (!meaningful) return;
  int32_t line = 1;
  size_t line_start = 0;
  for (size_t k = 0; k < end; ++k) {
    // Counts "\r\n" once, at the '\n', and a lone '\r' or '\n' once each, so the line number holds
    // for all three line endings.
    if (text[k] == '\n' || (text[k] == '\r' && (k + 1 >= size || text[k + 1] != '\n'))) {
      ++line;
      line_start = k + 1;
    }
  }
  // A zero byte right after a line end has end equal to line_start, which gives column 1.
  log.Add(WarningKind::kZeroByte, line, static_cast<int32_t>(end - line_start + 1),
          std::string("a zero byte ends the text here: ") +
              (rest == 1 ? "the byte after it is" : "the " + std::to_string(rest) + " bytes after it are") +
              " never read, and nothing in them is checked; remove the zero byte");
}

std::string SourceCompiler::ErrorMessage() const {
  if (status_ == kCompiled) return "";
  return error_message_.empty() ? CompileStatusMessage(status_) : error_message_;
}

namespace {

// Sections count from 1: section 1 gives '#A' and section 26 gives '#Z'.
std::string ChannelBlock(int section) { return std::string("'#") + static_cast<char>('A' + section - 1) + "'"; }

// Where the '#' of the channel line that starts at `line_start` stood before the index
// blanked it and its letter.
int32_t HashColumn(const uint8_t* copy, const uint8_t* text, size_t size, const uint8_t* line_start) {
  size_t k = static_cast<size_t>(line_start - copy);
  while (k < size && (copy[k] == 0 || text[k] != '#')) ++k;
  return compiler::EditorColumn(copy, text, size, line_start, static_cast<int32_t>(k - (line_start - copy)) + 1);
}

}  // namespace

// The song checks have no place of their own; the message says which rule the song breaks
// and the notes point at the directive and the block involved.
void SourceCompiler::ExplainSongCheck(const SongHeader& header, const compiler::HeaderPlaces& places,
                                      const compiler::SectionIndex& index, const uint8_t* copy,
                                      const uint8_t* text, size_t size) {
  auto place = [&](const compiler::ReaderPosition& at) {
    return compiler::EditorColumn(copy, text, size, at.line_start, at.column);
  };
  if (status_ == kNoChannelsOrTitle) {
    // A title counts as present when its directive has a place, not when it has text. This
    // separates a missing title from an empty one, which is the one case left for the last branch.
    bool counted = header.channel_count > 0, titled = places.title.line_start != nullptr;
    if (!counted && !titled) {
      error_message_ = "the song has neither a '#TITLE <...>' nor a '#CHANNEL n': a song needs both";
    } else if (!counted) {
      error_message_ = "the song has no '#CHANNEL n': it says how many channel blocks the song has";
    } else if (!titled) {
      error_message_ = "the song has no '#TITLE <...>': every song needs a title";
    } else {
      error_message_ = "the title is empty: '#TITLE <...>' needs at least one character between '<' and '>'";
      notes_.push_back({places.title.line, place(places.title), "the title is set here"});
    }
    return;
  }
  if (status_ != kChannelLetterMismatch) return;
  int32_t count = header.channel_count;
  std::string number = std::to_string(count);
  std::string directive = "'#CHANNEL " + number + "'";
  int highest = index.Highest();
  // Both names are built before the numbers are checked. The branches that print them come after a
  // count above the limit is ruled out, and last_block is printed only when there is a block.
  std::string last_block = ChannelBlock(highest), count_block = ChannelBlock(count);
  if (count > compiler::kSectionCount - 1) {
    // SourceReader::ReadNumber stops growing at kNumberLimit, so at that value the number actually
    // written is no longer known.
    std::string asked = count >= compiler::SourceReader::kNumberLimit ? "a billion or more"
                                                                      : std::to_string(count);
    error_message_ = "'#CHANNEL' asks for " + asked + " channels; a song has at most 26, '#A' to '#Z'";
  } else if (header.chip_mode == compiler::ChipMode::kFamicom && count != 3) {
    error_message_ = "a '#PRAGMA FAMICOM' song has exactly 3 channels, '#A' to '#C', and " + directive +
                     " asks for " + number;
  } else if (highest > count) {
    error_message_ = "channel block " + last_block + " is above the channel count: " + directive +
                     (count == 1 ? " allows only '#A'" : " allows '#A' to " + count_block);
    const compiler::IndexedLine& opened = index.Lines(highest).front();
    notes_.push_back({opened.number, HashColumn(copy, text, size, opened.start),
                      "channel block " + last_block + " opens here"});
  } else if (highest <= 0) {
    error_message_ = directive + " needs a " + count_block + " block, and the song has no channel block";
  } else {
    // Reached when the highest block lies below the count, such as '#CHANNEL 3' with '#B' as the
    // last block.
    error_message_ = directive + " needs its last channel block to be " + count_block + ", but the last is " +
                     last_block + " (blocks below the last may be left out)";
  }
  const compiler::ReaderPosition& at = places.channel_count;
  if (at.line_start != nullptr)
    notes_.push_back({at.line, compiler::EditorColumn(copy, text, size, at.line_start, at.column),
                      "the channel count is set here"});
}

void SourceCompiler::ExplainEncoding(const uint8_t* text, size_t size) {
  compiler::TextEncoding encoding = compiler::GuessEncoding(text, size);
  if (encoding == compiler::TextEncoding::kUtf8ByteOrderMark) {
    // Replaces the message only if the failure is at the very first character, where the mark
    // explains it. With any other failure the message stays and the mark is just noted.
    if (status_ == kHeaderSyntax && diagnostic_line_ == 1 && diagnostic_column_ == 1)
      error_message_ = "the text's first directive is lost: the byte-order mark's last byte takes the '#' after it "
                       "as part of a two-byte character";
    text_notes_.push_back({1, 1, "the text starts with a UTF-8 byte-order mark (bytes EF BB BF), which is "
                            "read as text: save the file as UTF-8 without it"});
  } else if (encoding != compiler::TextEncoding::kBytes) {
    bool big_endian = encoding == compiler::TextEncoding::kUtf16BigEndian;
    // Replaces any earlier message, since errors found while reading UTF-16 byte by byte say
    // nothing useful about the song.
    error_message_ = std::string("the text is UTF-16 (") + (big_endian ? "big" : "little") +
                     "-endian), but songs are read byte by byte and end at the first zero byte: save "
                     "the file as UTF-8 (without a byte-order mark) or ASCII";
  }
}

// Header, channel table, the streams back to back, then the waves and the tables.
int32_t SourceCompiler::AssembleImage(const CompileParts& parts) {
  const SongHeader& header = parts.header;
  size_t title = header.title.size();
  size_t channels = static_cast<size_t>(header.channel_count);
  // Fixed fields, the title padded to an even length, and 8 bytes of table per channel. A 5-byte
  // title and 2 channels give 24 + 5 + 1 + 16 = 46. This sum must match the writes below, or the
  // stored offsets point to the wrong bytes.
  size_t streams_at = 24 + title + title % 2 + 8 * channels;
  size_t extras_at = streams_at;
  for (size_t i = 0; i < channels; ++i) extras_at += parts.buffers.Length(static_cast<int32_t>(i));
  size_t size = extras_at + RecordsSize(header.waves) + RecordsSize(header.tables);
  // Returns before anything is written, so the image stays empty.
  if (size > kMaxSongImageBytes) return kOutOfMemory;  // the player would refuse it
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
    // Offsets count from the start of the image. With streams at 46 and lengths 10 and 20, the
    // table holds 46 and 56, and the waves start at 76.
    out.Big32(static_cast<uint32_t>(offset));
    out.Big32(static_cast<uint32_t>(length));
    offset += length;
  }
  out.Big32(static_cast<uint32_t>(extras_at));
  // Same channel order as the table above; the offsets there depend on it.
  for (size_t i = 0; i < channels; ++i)
    out.Bytes(parts.buffers.Data(static_cast<int32_t>(i)), parts.buffers.Length(static_cast<int32_t>(i)));
  out.Records(header.waves);
  // The tables have no offset of their own in the image: they begin where the waves end.
  out.Records(header.tables);
  return 0;
}

}  // namespace npdrx
