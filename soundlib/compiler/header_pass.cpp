/*
 * Reads the header section one directive at a time into a SongHeader and notes in HeaderPlaces
 * where values were written. Run takes a '#', Directive picks a handler by the letters after it,
 * and the handler stores its values and returns 0 or the status that ends the pass. A missing
 * option word is no error by itself: before_ remembers it, so that a stray character found next
 * can be explained. Wave records and their places grow in step, because WarnAboutHeader pairs them
 * by index after the pass.
 */
#include "soundlib/compiler/header_pass.h"

#include <climits>
#include <cstdint>
#include <string>

#include "soundlib/compiler/compile_status.h"

namespace npdrx::compiler {
namespace {

// Steps of 16 would peak at 128, which a signed byte can't hold, so the top is 127 while the
// bottom reaches -128.
constexpr int8_t kFamicomTriangle[kWaveValues] = {
    0,   16,  32,  48,  64,  80,  96,  112,  127,  112,  96,  80,  64,  48,  32,  16,
    0,   -16, -32, -48, -64, -80, -96, -112, -128, -112, -96, -80, -64, -48, -32, -16};

bool InSignedByteRange(int32_t v) { return v >= -128 && v <= 127; }

// A list place that held no number at all.
constexpr int32_t kNoValue = INT32_MIN;

class HeaderPass {
 public:
  HeaderPass(SourceReader& reader, SongHeader& header, HeaderPlaces& places)
      : in_(reader), song_(header), places_(places) {}

  int32_t Run() {
    for (;;) {
      int32_t c = in_.NextNonBlank();
      if (c == kEndOfSection) return 0;
      if (c != '#') {
        Finding& f = places_.failure;
        f.kind = FindingKind::kNotADirective;
        f.found = c;
        f.before = before_;
        // directive_at_ moves only once a new '#' is accepted, so here it is still the directive
        // before the stray character.
        f.before_line = directive_at_.line;
        return kHeaderSyntax;
      }
      directive_at_ = in_.LastTaken();
      // Cleared for each directive, so a hint never outlives the directive that directly precedes
      // the failure.
      before_ = HeaderBefore::kNothing;
      int32_t status = Directive();
      // List failures return kListSyntax or kWaveLength, so kHeaderSyntax without a finding means
      // that no directive word matched.
      if (status == kHeaderSyntax && places_.failure.kind == FindingKind::kNone) {
        places_.failure.kind = FindingKind::kUnknownDirective;
        places_.failure.at = directive_at_;
      }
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
        // TITLE and TABLE share the 'T', so it is taken first and the rest of the word is matched
        // from its second letter.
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
    // Only positive counts are stored, which leaves -1 free to mean that no "#CHANNEL" was read.
    if (!n.has_digits || n.value <= 0) return kChannelCountValue;
    song_.channel_count = n.value;
    places_.channel_count = directive_at_;
    return 0;
  }

  // "NORMAL" or "REVERSE", or no word at all.
  int32_t Switch(Direction* direction, int32_t error) {
    // "#OCTAVE NORTH" fails here with the error given, but "#OCTAVE UP" returns 0 with the
    // direction unchanged; Run then meets the 'U' and reports it with kOctaveNoWord.
    int32_t c = in_.Peek();
    if (c == 'N' || c == 'R') {
      if (!in_.MatchLetters(c == 'N' ? "NORMAL" : "REVERSE")) return error;
      *direction = c == 'N' ? Direction::kNormal : Direction::kReverse;
    } else {
      before_ = error == kOctaveWord ? HeaderBefore::kOctaveNoWord : HeaderBefore::kVolumeNoWord;
    }
    return 0;
  }

  int32_t Pragma() {
    int32_t c = in_.Peek();
    if (c == 'G') {
      if (!in_.MatchLetters("GAMEBOY")) return kPragmaWord;
      song_.chip_mode = ChipMode::kGameboy;
      NotePragma();
    } else if (c == 'F') {
      if (!in_.MatchLetters("FAMICOM")) return kPragmaWord;
      song_.chip_mode = ChipMode::kFamicom;
      NotePragma();
      if (song_.waves.size() >= kMaxRecords) return ListFailure(FindingKind::kTooManyRecords, true);
      // The triangle is stored like a written "#WAV 0": number 0, count 32, then the values as raw
      // bytes, so -16 becomes 240.
      DefinitionRecord wave = {0, static_cast<uint8_t>(kWaveValues)};
      for (int8_t v : kFamicomTriangle) wave.push_back(static_cast<uint8_t>(v));
      song_.waves.push_back(std::move(wave));
      places_.waves.push_back({});
    } else {
      before_ = HeaderBefore::kPragmaNoWord;
    }
    return 0;
  }

  // Reads the mode back from song_, so chip_mode must be set before the call.
  void NotePragma() {
    places_.pragmas.push_back(directive_at_);
    places_.pragma_modes.push_back(song_.chip_mode);
  }

  int32_t ListFailure(FindingKind kind, bool wave, int32_t value = 0) {
    Finding& f = places_.failure;
    f.kind = kind;
    f.wave = wave;
    f.value = value;
    return kind == FindingKind::kWaveLength ? kWaveLength : kListSyntax;
  }

  int32_t Title() {
    places_.title = directive_at_;
    if (in_.NextNonBlank() != '<') return kTitleSyntax;
    for (;;) {
      int32_t b = in_.NextChar(SourceReader::Mode::kRaw);
      if (b == '>') return 0;
      if (b == 0) return TitleCut();
      // The backslash itself is dropped while a lead byte is stored with its partner: "\>" adds
      // one byte to the title, 0x83 followed by '>' adds two.
      if (b == '\\' || b >= 0x80) {
        // The byte after a backslash or a lead byte is taken as it is, never as the closing '>'.
        if (b >= 0x80 && !TakeTitleByte(b)) return kTitleSyntax;
        b = in_.NextChar(SourceReader::Mode::kRaw);
        if (b == 0) return TitleCut();
      }
      if (!TakeTitleByte(b)) return kTitleSyntax;
    }
  }

  // A zero byte (a comment's, as the preparation left it) ends the title where it stands.
  int32_t TitleCut() {
    before_ = HeaderBefore::kTitleCut;
    return 0;
  }

  // A title must close on its own line: running on into the following lines would swallow
  // directives unseen, so a missing '>' is reported where the line ends. The title's length
  // must fit the image's 16-bit field.
  bool TakeTitleByte(int32_t b) {
    // Tested before the cast below, since a reader result such as kEndOfSection is not a title
    // byte.
    if (b == kEndOfSection || b == '\r' || b == '\n') return false;
    if (song_.title.size() >= kMaxTitleBytes) return false;
    song_.title.push_back(static_cast<uint8_t>(b));
    return true;
  }

  // number ',' '<' items '>' where an item is a value or a ramp "(a, b), k".
  int32_t List(std::vector<DefinitionRecord>* records, bool is_wave) {
    // Append, Value and Ramp don't receive the list's kind; they take it from here for their
    // findings.
    wave_ = is_wave;
    ReadNumberResult number = in_.ReadNumber();
    if (!number.has_digits || number.value < 0 || number.value > 255)
      return ListFailure(FindingKind::kListNumber, is_wave, number.has_digits ? number.value : kNoValue);
    if (in_.NextNonBlank() != ',' || in_.NextNonBlank() != '<') return ListFailure(FindingKind::kListOpening, is_wave);
    // The count stays 0 until the list has closed and its length is known.
    DefinitionRecord record = {static_cast<uint8_t>(number.value), 0};
    for (;;) {
      int32_t c = in_.Peek();
      // Also tested after a comma, so "<1,2,>" gives two values and "<>" none; an empty "#WAV"
      // then fails the length check.
      if (c == '>') {
        in_.NextNonBlank();
        break;
      }
      int32_t status = c == '(' ? Ramp(&record) : Value(&record);
      if (status != 0) return status;
      c = in_.NextNonBlank();
      if (c == '>') break;
      if (c != ',') return ListFailure(FindingKind::kListSeparator, is_wave);
    }
    if (is_wave && record.size() - 2 != kWaveValues)
      return ListFailure(FindingKind::kWaveLength, true, static_cast<int32_t>(record.size() - 2));
    if (records->size() >= kMaxRecords) return ListFailure(FindingKind::kTooManyRecords, is_wave);
    // Append stops at 255 values, so the count fits its byte.
    record[1] = static_cast<uint8_t>(record.size() - 2);
    records->push_back(std::move(record));
    if (is_wave) places_.waves.push_back(directive_at_);
    return 0;
  }

  // Sets *value even when it returns false, so that Value can report the number that was out of
  // range, or kNoValue.
  bool ReadSignedByte(int32_t* value) {
    ReadNumberResult n = in_.ReadNumber();
    *value = n.has_digits ? n.value : kNoValue;
    return n.has_digits && InSignedByteRange(n.value);
  }

  int32_t Append(DefinitionRecord* record, int32_t value) {
    // A record starts with its number and count bytes, so the subtraction can't wrap.
    if (record->size() - 2 >= kMaxRecordValues) return ListFailure(FindingKind::kListTooLong, wave_);
    record->push_back(static_cast<uint8_t>(static_cast<int8_t>(value)));
    return 0;
  }

  int32_t Value(DefinitionRecord* record) {
    int32_t value;
    if (!ReadSignedByte(&value)) return ListFailure(FindingKind::kListValue, wave_, value);
    return Append(record, value);
  }

  // k = 1 appends just a (the ramp's one point is its start); a negative k is refused.
  int32_t Ramp(DefinitionRecord* record) {
    int32_t a, b;
    in_.NextNonBlank();
    // The tests consume the text from left to right and stop at the first mismatch, so their order
    // is the ramp's grammar.
    if (!ReadSignedByte(&a) || in_.NextNonBlank() != ',' || !ReadSignedByte(&b) ||
        in_.NextNonBlank() != ')' || in_.NextNonBlank() != ',')
      return ListFailure(FindingKind::kRamp, wave_);
    ReadNumberResult k = in_.ReadNumber();
    if (!k.has_digits || k.value < 0) return ListFailure(FindingKind::kRamp, wave_);
    // Handled apart because the division below would be by zero; k = 0 skips the loop and appends
    // nothing.
    if (k.value == 1) return Append(record, a);
    for (int64_t i = 0; i < k.value; ++i) {
      // The last step lands exactly on b, and the division truncates: "(0,10),5" gives 0, 2, 5, 7,
      // 10. A huge k ends early, when Append refuses the 256th value.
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
  HeaderBefore before_ = HeaderBefore::kNothing;
  bool wave_ = false;  // the list being read is a "#WAV"
};

}  // namespace

// With a null `places` the pass writes to a local that is thrown away, so the handlers need no
// null checks.
int32_t RunHeaderPass(const SectionIndex& index, SourceReader& reader, SongHeader& header,
                      HeaderPlaces* places) {
  if (index.Highest() >= 0) reader.SelectSection(0);
  header.title.clear();
  header.channel_count = -1;
  header.waves.clear();
  HeaderPlaces unused;
  HeaderPlaces& kept = places ? *places : unused;
  // Resets failure.kind to kNone too, which Run relies on to tell an unknown directive from a
  // failure already described.
  kept = HeaderPlaces{};
  return HeaderPass(reader, header, kept).Run();
}

// A FAMICOM song has voice type 4 only in channel C, which refuses '@': only wave 0 plays.
void WarnAboutHeader(const SongHeader& header, const HeaderPlaces& places, WarningLog& log) {
  // The last "#PRAGMA" decides; one that changes the mode hides the earlier one's.
  for (size_t i = 1; i < places.pragmas.size(); ++i) {
    // Only neighbours are compared: GAMEBOY, FAMICOM, FAMICOM warns once, at the second.
    if (places.pragma_modes[i] == places.pragma_modes[i - 1]) continue;
    auto name = [](ChipMode m) { return m == ChipMode::kFamicom ? std::string("FAMICOM") : std::string("GAMEBOY"); };
    log.Add(WarningKind::kChipMode, places.pragmas[i],
            "'#PRAGMA " + name(places.pragma_modes[i]) + "' replaces the '#PRAGMA " + name(places.pragma_modes[i - 1]) +
                "' of line " + std::to_string(places.pragmas[i - 1].line) +
                ": a song has one chip mode, the last one written; keep one");
  }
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
      // The first later record numbered 0 decides. If it was written as "#WAV 0" there is no
      // warning for this one, and the later record gets its own turn in the outer loop.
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
