/*
 * Reads the header's directives one after another and then points out waves that a FAMICOM song
 * leaves unplayed. The run loop takes a '#', the word after it picks the reader for its value, and
 * the first nonzero status ends the pass. Values go straight into the song header, so a failure
 * can leave it partly filled. Wave records and their places grow together, index by index, because
 * the warnings look both up by the same index.
 */
#include "soundlib/compiler/header_pass.h"

#include <cstdint>
#include <string>

#include "soundlib/compiler/compile_status.h"

namespace npdrx::compiler {
namespace {

// The peak is 127 and not 128 because the values are signed bytes; the trough does reach -128.
constexpr int8_t kFamicomTriangle[kWaveValues] = {
    0,   16,  32,  48,  64,  80,  96,  112,  127,  112,  96,  80,  64,  48,  32,  16,
    0,   -16, -32, -48, -64, -80, -96, -112, -128, -112, -96, -80, -64, -48, -32, -16};

bool InSignedByteRange(int32_t v) { return v >= -128 && v <= 127; }

class HeaderPass {
 public:
  HeaderPass(SourceReader& reader, SongHeader& header, HeaderPlaces& places)
      : in_(reader), song_(header), places_(places) {}

  int32_t Run() {
    for (;;) {
      int32_t c = in_.NextNonBlank();
      if (c == kEndOfSection) return 0;
      if (c != '#') return kHeaderSyntax;
      // Saved before the word is read, since reading on moves the last taken position off the '#'.
      directive_at_ = in_.LastTaken();
      int32_t status = Directive();
      if (status != 0) return status;
    }
  }

 private:
  int32_t Directive() {
    switch (in_.Peek()) {
      case 'C':
        return in_.MatchLetters("CHANNEL") ? Channel() : kHeaderSyntax;
      case 'O':
        return in_.MatchLetters("OCTAVE") ? Switch(&song_.octave_direction, kOctaveWord)
                                          : kHeaderSyntax;
      case 'V':
        return in_.MatchLetters("VOLUME") ? Switch(&song_.volume_direction, kVolumeWord)
                                          : kHeaderSyntax;
      case 'P':
        return in_.MatchLetters("PRAGMA") ? Pragma() : kHeaderSyntax;
      case 'W':
        return in_.MatchLetters("WAV") ? List(&song_.waves, true) : kHeaderSyntax;
      case 'T':
        // Two words start with T, so it is taken here to see the letter after it; the match then
        // covers the rest of the word.
        in_.NextNonBlank();
        switch (in_.Peek()) {
          case 'I':
            return in_.MatchLetters("ITLE") ? Title() : kHeaderSyntax;
          case 'A':
            return in_.MatchLetters("ABLE") ? List(&song_.tables, false) : kHeaderSyntax;
        }
        return kHeaderSyntax;
    }
    return kHeaderSyntax;
  }

  int32_t Channel() {
    ReadNumberResult n = in_.ReadNumber();
    if (!n.has_digits || n.value <= 0) return kChannelCountValue;
    song_.channel_count = n.value;
    places_.channel_count = directive_at_;
    return 0;
  }

  // "NORMAL" or "REVERSE", or no word at all.
  int32_t Switch(Direction* direction, int32_t error) {
    // Another character is left unread and the direction stays as it was; the run loop then
    // accepts that character only as the '#' of the next directive.
    int32_t c = in_.Peek();
    if (c == 'N' || c == 'R') {
      if (!in_.MatchLetters(c == 'N' ? "NORMAL" : "REVERSE")) return error;
      *direction = c == 'N' ? Direction::kNormal : Direction::kReverse;
    }
    return 0;
  }

  int32_t Pragma() {
    int32_t c = in_.Peek();
    if (c == 'G') {
      if (!in_.MatchLetters("GAMEBOY")) return kPragmaWord;
      song_.chip_mode = ChipMode::kGameboy;
    } else if (c == 'F') {
      if (!in_.MatchLetters("FAMICOM")) return kPragmaWord;
      song_.chip_mode = ChipMode::kFamicom;
      if (song_.waves.size() >= kMaxRecords) return kListSyntax;
      DefinitionRecord wave = {0, static_cast<uint8_t>(kWaveValues)};
      for (int8_t v : kFamicomTriangle) wave.push_back(static_cast<uint8_t>(v));
      song_.waves.push_back(std::move(wave));
      places_.waves.push_back({});
    }
    return 0;
  }

  int32_t Title() {
    if (in_.NextNonBlank() != '<') return kTitleSyntax;
    for (;;) {
      int32_t b = in_.NextChar(SourceReader::Mode::kRaw);
      if (b == '>' || b == 0) return 0;
      // The backslash itself is dropped while a lead byte is stored, so \> adds a plain '>' to the
      // title.
      if (b == '\\' || b >= 0x80) {
        // The byte after a backslash or a lead byte is taken as it is, never as the closing '>'.
        if (b >= 0x80 && !TakeTitleByte(b)) return kTitleSyntax;
        b = in_.NextChar(SourceReader::Mode::kRaw);
        if (b == 0) return 0;
      }
      if (!TakeTitleByte(b)) return kTitleSyntax;
    }
  }

  // A title must close on its own line: running on into the following lines would swallow
  // directives unseen, so a missing '>' is reported where the line ends. The title's length
  // must fit the image's 16-bit field.
  bool TakeTitleByte(int32_t b) {
    if (b == kEndOfSection || b == '\r' || b == '\n') return false;
    if (song_.title.size() >= kMaxTitleBytes) return false;
    song_.title.push_back(static_cast<uint8_t>(b));
    return true;
  }

  // number ',' '<' items '>' where an item is a value or a ramp "(a, b), k".
  int32_t List(std::vector<DefinitionRecord>* records, bool is_wave) {
    ReadNumberResult number = in_.ReadNumber();
    if (!number.has_digits || number.value < 0 || number.value > 255) return kListSyntax;
    if (in_.NextNonBlank() != ',' || in_.NextNonBlank() != '<') return kListSyntax;
    // The second byte is a placeholder until the values have been counted.
    DefinitionRecord record = {static_cast<uint8_t>(number.value), 0};
    for (;;) {
      int32_t c = in_.Peek();
      // Looking for '>' before an item lets a table be empty and lets a list end in a comma.
      if (c == '>') {
        in_.NextNonBlank();
        break;
      }
      int32_t status = c == '(' ? Ramp(&record) : Value(&record);
      if (status != 0) return status;
      c = in_.NextNonBlank();
      if (c == '>') break;
      if (c != ',') return kListSyntax;
    }
    // The first two bytes are the number and the count, so a wave record holds 34 bytes in all.
    if (is_wave && record.size() - 2 != kWaveValues) return kWaveLength;
    if (records->size() >= kMaxRecords) return kListSyntax;
    record[1] = static_cast<uint8_t>(record.size() - 2);
    records->push_back(std::move(record));
    if (is_wave) places_.waves.push_back(directive_at_);
    return 0;
  }

  // The value is written even when the result is false, so callers use it only after success.
  bool ReadSignedByte(int32_t* value) {
    ReadNumberResult n = in_.ReadNumber();
    *value = n.value;
    return n.has_digits && InSignedByteRange(n.value);
  }

  static int32_t Append(DefinitionRecord* record, int32_t value) {
    // The limit lets the count fit in its one byte, and it also stops a ramp with a huge k at the
    // 256th value.
    if (record->size() - 2 >= kMaxRecordValues) return kListSyntax;
    record->push_back(static_cast<uint8_t>(static_cast<int8_t>(value)));
    return 0;
  }

  int32_t Value(DefinitionRecord* record) {
    int32_t value;
    if (!ReadSignedByte(&value)) return kListSyntax;
    return Append(record, value);
  }

  // k = 1 appends just a (the ramp's one point is its start); a negative k is refused.
  int32_t Ramp(DefinitionRecord* record) {
    int32_t a, b;
    in_.NextNonBlank();
    if (!ReadSignedByte(&a) || in_.NextNonBlank() != ',' || !ReadSignedByte(&b) ||
        in_.NextNonBlank() != ')' || in_.NextNonBlank() != ',')
      return kListSyntax;
    ReadNumberResult k = in_.ReadNumber();
    if (!k.has_digits || k.value < 0) return kListSyntax;
    // Handled apart because the step below divides by k - 1.
    if (k.value == 1) return Append(record, a);
    for (int64_t i = 0; i < k.value; ++i) {
      // Runs from a to b inclusive, dropping fractions: (0, 10), 5 gives 0, 2, 5, 7, 10. The
      // 64-bit i keeps the product from overflowing when k is large.
      int64_t v = a + (i * (b - a)) / (k.value - 1);
      int32_t status = Append(record, static_cast<int32_t>(v));
      if (status != 0) return status;
    }
    return 0;
  }

  SourceReader& in_;
  SongHeader& song_;
  HeaderPlaces& places_;
  ReaderPosition directive_at_;  // the '#' of the directive being read
};

}  // namespace

int32_t RunHeaderPass(const SectionIndex& index, SourceReader& reader, SongHeader& header,
                      HeaderPlaces* places) {
  if (index.Highest() >= 0) reader.SelectSection(0);
  header.title.clear();
  header.channel_count = -1;
  header.waves.clear();
  HeaderPlaces unused;
  // Gives the pass a place list to write to even when the caller passes null.
  HeaderPlaces& kept = places ? *places : unused;
  kept = HeaderPlaces{};
  return HeaderPass(reader, header, kept).Run();
}

// A FAMICOM song has voice type 4 only in channel C, which refuses '@': only wave 0 plays.
void WarnAboutHeader(const SongHeader& header, const HeaderPlaces& places, WarningLog& log) {
  if (header.chip_mode != ChipMode::kFamicom) return;
  for (size_t i = 0; i < header.waves.size() && i < places.waves.size(); ++i) {
    if (places.waves[i].line == 0) continue;  // the built-in triangle
    int number = header.waves[i][0];
    if (number != 0) {
      std::string wave = std::to_string(number);
      log.Add(WarningKind::kFamicomWave, places.waves[i],
              "'#WAV " + wave + "' is never played: a '#PRAGMA FAMICOM' song plays only "
              "wave 0, on channel C");
      continue;
    }
    // The loader keeps the last record of a number; FAMICOM's triangle is one when it comes later.
    for (size_t later = i + 1; later < header.waves.size() && later < places.waves.size(); ++later) {
      if (header.waves[later][0] != 0) continue;
      if (places.waves[later].line == 0)
        log.Add(WarningKind::kFamicomWave, places.waves[i],
                "'#WAV 0' is replaced by the triangle that '#PRAGMA FAMICOM' defines after it; put "
                "the '#WAV 0' after the '#PRAGMA' to play it");
      break;
    }
  }
}

}  // namespace npdrx::compiler
