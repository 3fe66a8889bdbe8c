// SourceCompiler: compiles DRX music source text into a DRB image in its constructor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "soundlib/compiler/compile_warnings.h"

namespace npdrx {

namespace compiler {
class WarningLog;
class SectionIndex;
struct HeaderPlaces;
struct PairedByte;
struct SongHeader;
}  // namespace compiler

class SourceCompiler {
 public:
  // Copies `text` (the caller keeps it) and compiles. A null text leaves status 1.
  SourceCompiler(const void* text, int32_t length);
  ~SourceCompiler();
  SourceCompiler(const SourceCompiler&) = delete;
  SourceCompiler& operator=(const SourceCompiler&) = delete;

  // 1 not compiled, 0 success, negative: the failure's code (see compile_status.h).
  int32_t CompileStatus() const { return status_; }
  // The image size when the status is 0, else 0.
  int32_t OutputSize() const;
  // Copies OutputSize() bytes into `destination`; false (copying nothing) unless the status is 0.
  bool CopyOutput(void* destination) const;

  // Where the failure was found, as the compiler counts: the line number and the column
  // (bytes from the line's start in the prepared text, counting the byte just read). Both 0
  // on success and for the song-level checks.
  int32_t ErrorLine() const { return error_line_; }
  // The chip pragma the header chose: 0 none, 1 FAMICOM, 2 GAMEBOY. A DRB image does not
  // record it, so tools that describe a song read it here.
  int32_t ChipMode() const { return chip_mode_; }
  int32_t ErrorColumn() const { return error_column_; }

  // For people: the line and 1-based column of the character the failure is about (for
  // an error found at the end of a channel, its last character). 0 when the failure has no
  // place in the text.
  int32_t DiagnosticLine() const { return diagnostic_line_; }
  int32_t DiagnosticColumn() const { return diagnostic_column_; }
  // A second place the failure refers to: the "/:" of a loop that is never closed.
  int32_t NoteLine() const { return note_line_; }
  int32_t NoteColumn() const { return note_column_; }

  // For people: a sentence about the failure, more precise than the status's own message
  // where the compiler knows more (which channel rule a song breaks, a text in UTF-16);
  // "" on success.
  std::string ErrorMessage() const;
  // Remarks that explain the failure, with their places (line and column as above): where
  // a loop was opened, where the channel count was set, a byte-order mark.
  const std::vector<CompileNote>& ErrorNotes() const { return notes_; }

  // Texts that compiled (or were read before the failure) but most likely do not do what
  // was meant, in the order of their places; they change nothing compiled.
  const std::vector<CompileWarning>& Warnings() const { return warnings_; }
  // True when more warnings were found than Warnings() holds, and how many more.
  bool WarningsTruncated() const { return warnings_dropped_ != 0; }
  size_t WarningsDropped() const { return warnings_dropped_; }
  // Remarks about the text as a whole that explain a failure before anything else does:
  // a byte-order mark.
  const std::vector<CompileNote>& TextNotes() const { return text_notes_; }

 private:
  void Compile(const uint8_t* text, int32_t length);
  void RunPasses(uint8_t* copy, const uint8_t* text, size_t size, compiler::WarningLog& log);
  void ExplainSongCheck(const compiler::SongHeader& header, const compiler::HeaderPlaces& places,
                        const compiler::SectionIndex& index, const uint8_t* copy, const uint8_t* text,
                        size_t size);
  void ExplainEncoding(const uint8_t* text, size_t size);
  static void WarnAboutPairedBytes(const std::vector<compiler::PairedByte>& paired, const uint8_t* text,
                                   compiler::WarningLog& log);
  static void WarnAboutZeroByte(const uint8_t* text, size_t size, size_t end, compiler::WarningLog& log);
  int32_t AssembleImage(const struct CompileParts& parts);

  int32_t status_ = 1;
  int32_t chip_mode_ = 0;
  int32_t error_line_ = 0;
  int32_t error_column_ = 0;
  int32_t diagnostic_line_ = 0;
  int32_t diagnostic_column_ = 0;
  int32_t note_line_ = 0;
  int32_t note_column_ = 0;
  std::vector<uint8_t> image_;
  std::string error_message_;
  std::vector<CompileNote> notes_;
  std::vector<CompileWarning> warnings_;
  size_t warnings_dropped_ = 0;
  std::vector<CompileNote> text_notes_;
};

}  // namespace npdrx
