/*
 * Turns a compile status and the finding recorded with it into one English sentence for the song's
 * writer. TextAt copies the character and word at the failing offset, and DescribeFailure picks a
 * sentence builder by the finding's kind, or by status, chip mode and channel when the kind
 * settles nothing. The builders keep no state: they work from the finding, the copied text and the
 * context passed in. An empty result means that none of the sentences here fits.
 */
#include "soundlib/compiler/failure_description.h"

#include <climits>
#include <cstring>

#include "soundlib/compiler/compile_status.h"
#include "soundlib/compiler/display_width.h"

namespace npdrx::compiler {
namespace {

// ASCII ranges only, so a word ends before the first byte of a multi-byte character.
bool IsWordByte(uint8_t b) {
  return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_';
}

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// The character found, quoted; a reader result has no character of its own.
std::string FoundCharacter(int32_t found, const FoundText& text) {
  // The copied text comes first because it holds a whole UTF-8 character; the cast below keeps a
  // single byte.
  if (found >= 0 && !text.character.empty()) return Quoted(text.character);
  if (found >= 0) return Quoted(std::string(1, static_cast<char>(found)));
  return "";
}

// Channel 2 reads "channel C"; a number outside 0 to 25 has no letter and gets the neutral
// wording.
std::string ChannelName(int32_t channel) {
  return channel >= 0 && channel < 26 ? std::string("channel ") + static_cast<char>('A' + channel) : "the channel";
}

// The directives stand twice, here as message text and below as words to compare with; a new
// directive must go into both.
constexpr const char* kDirectives = "'#CHANNEL', '#TITLE', '#WAV', '#TABLE', '#OCTAVE', '#VOLUME' or '#PRAGMA'";
constexpr const char* kDirectiveWords[] = {"CHANNEL", "TITLE", "WAV", "TABLE", "OCTAVE", "VOLUME", "PRAGMA"};

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The cases run from the most specific to the plain list of directives. Their order matters:
// "#Title" has to meet the upper-case comparison first, or the run-on test would take it for
// channel T followed by "itle".
std::string UnknownDirective(const FoundText& text) {
  const std::string& word = text.word;
  if (word.empty()) {
    std::string what = text.character.empty() ? "nothing" : Quoted(text.character);
    return "a '#' followed by " + what + " is no directive: a directive is " + std::string(kDirectives) +
           ", and a channel block opens with '#' and its letter ('#A')";
  }
  for (const char* directive : kDirectiveWords)
    if (Upper(word) == directive)
      return Quoted("#" + word) + " is not a directive: directives are upper case, '#" + directive + "'";
  // "#At120": a channel letter with its text run on.
  bool upper_first = word[0] >= 'A' && word[0] <= 'Z';
  // An upper-case second letter speaks for a misspelt directive rather than a channel line:
  // "#WAVE" gets the list of directives, while "#At120" gets the hint '#A t120'.
  bool upper_second = word.size() > 1 && word[1] >= 'A' && word[1] <= 'Z';
  if (upper_first && !upper_second && word.size() > 1)
    return Quoted("#" + word) + " is not a directive: a channel line needs a space or the line's end after its "
                                "letter ('#" + word.substr(0, 1) + " " + word.substr(1) + "')";
  return Quoted("#" + word) + " is not a directive: the directives are " + kDirectives;
}

std::string NotADirective(const Finding& f, const FoundText& text, const FailureContext& context) {
  std::string found = FoundCharacter(f.found, text);
  std::string word = text.word.empty() ? found : Quoted(text.word);
  switch (f.before) {
    case HeaderBefore::kTitleCut:
      return found + " after the title: a '{' comment inside '#TITLE <...>' ends the title there; write a brace "
                     "in a title as '\\{' or '\\}'";
    case HeaderBefore::kPragmaNoWord:
      if (f.before_line == context.line)
        return "'#PRAGMA' takes FAMICOM or GAMEBOY (upper case), not " + word;
      break;
    case HeaderBefore::kOctaveNoWord:
    case HeaderBefore::kVolumeNoWord:
      if (f.before_line == context.line)
        return std::string(f.before == HeaderBefore::kOctaveNoWord ? "'#OCTAVE'" : "'#VOLUME'") +
               " takes NORMAL or REVERSE (upper case), not " + word;
      break;
    case HeaderBefore::kNothing:
      break;
  }
  // Of the cases above, only kNothing can still be on the same line here, since the directives
  // missing their word have already returned.
  if (f.before_line == context.line)
    return found + " after a directive's arguments: nothing may follow them on the line (a comment goes in '{...}')";
  return found + " in the header: each header line is a directive (" + kDirectives +
         "), and channel text goes after a channel line such as '#A'";
}

std::string ListName(const Finding& f) { return f.wave ? "'#WAV'" : "'#TABLE'"; }

std::string ListFailure(const Finding& f, const FoundText& text) {
  std::string list = ListName(f);
  std::string form = f.wave ? "'#WAV n,<v,v,...>' with 32 values" : "'#TABLE n,<v,v,...>'";
  switch (f.kind) {
    case FindingKind::kListNumber:
      // INT32_MIN marks that no number was read at all; any other value is the number itself, so
      // 300 reads "number 300 is out of range".
      if (f.value == INT32_MIN) return list + " needs its number first, 0 to 255: " + form;
      return list + " number " + std::to_string(f.value) + " is out of range: the numbers are 0 to 255";
    // TextAt leaves the character empty at CR, LF, a zero byte and the end of the text, so all
    // four are worded as the line's end.
    case FindingKind::kListOpening:
      return list + " needs ',<' after its number, found " +
             (text.character.empty() ? std::string("the line's end") : Quoted(text.character)) + ": " + form;
    case FindingKind::kListValue:
      if (f.value == INT32_MIN)
        return list + " expects a value (-128 to 127) or a ramp '(a,b),k', found " +
               (text.character.empty() ? std::string("the line's end") : Quoted(text.character));
      return list + " value " + std::to_string(f.value) + " is out of range: values are -128 to 127";
    case FindingKind::kListSeparator:
      return list + " expects ',' or '>' after a value, found " +
             (text.character.empty() ? std::string("the line's end") : Quoted(text.character));
    case FindingKind::kRamp:
      return "a ramp in " + list + " is '(a,b),k': two values -128 to 127 in brackets, then a count k of 0 or more";
    case FindingKind::kListTooLong:
      return list + " holds more than 255 values, the most a list may hold";
    case FindingKind::kTooManyRecords:
      return "more than 255 " + list + " definitions, the most a song may hold";
    case FindingKind::kWaveLength:
      return "'#WAV' has " + std::to_string(f.value) + (f.value == 1 ? " value" : " values") +
             "; a wave needs exactly 32";
    // DescribeFailure sends every kind it does not name to this function, so a new kind yields an
    // empty message until it gets a case here or there.
    default:
      return "";
  }
}

// strchr also matches the string's closing zero, so the argument must not be 0; the one caller
// passes 'a' to 'z'.
bool IsCommandLetter(char c) { return std::strchr("abcdefgrloqtvpskmnx", c) != nullptr; }

std::string NotACommandSentence(const Finding& f, const FoundText& text, const FailureContext& context) {
  std::string found = FoundCharacter(f.found, text);
  std::string end = "the end of " + ChannelName(context.channel);
  // What came before decides first: after ':', 'm' or 'n' the command is half written, and naming
  // its full form helps more than describing the next character. The section's end has no
  // character to quote, hence the separate wording.
  switch (f.after) {
    case ':':
      return f.found == kEndOfSection ? "':' at " + end + ": a loop closes with ':/'"
                                      : "':' is followed by " + found + ": a loop closes with ':/'";
    case 'm':
      return f.found == kEndOfSection ? "'m' at " + end + ": the LFO command is 'mp'"
                                      : "'m' is followed by " + found + ": the LFO command is 'mp'";
    case 'n':
      return f.found == kEndOfSection ? "'n' at " + end + ": the envelope command is 'na'"
                                      : "'n' is followed by " + found + ": the envelope command is 'na'";
  }
  // These values are reader results, not characters, so they are handled before the tests below
  // treat the finding as a byte.
  switch (f.found) {
    case kUnmatchedRepeatClose: return "']' closes no text repeat: no '[' is open";
    case kNestedRepeat:
      return "'[' inside a text repeat that is still open: text repeats cannot nest (loops '/: ... :/' can)";
    case kRepeatCountOne: return "a text repeat '[1' reads its text once: its count is 2 or more (none: 2)";
  }
  int32_t c = f.found;
  if (c >= 'A' && c <= 'Z') {
    char lower = static_cast<char>(c - 'A' + 'a');
    std::string sentence = found + " is not a command: commands are lower case";
    // 'T' gets the hint 't', but 'H' gets none because no command is called 'h'.
    if (IsCommandLetter(lower)) sentence += " (" + Quoted(std::string(1, lower)) + ")";
    return sentence;
  }
  // Here the finding's value is the letter of the note just read, not a number as in the list
  // findings. For "e--" it is 'e' with sign '-', so the second '-' is reported with 'e-' as the
  // form already complete.
  bool after_note = f.value >= 'a' && f.value <= 'g';
  if (c == '+' || c == '#' || c == '-') {
    if (after_note && f.sign != 0)
      return "a second sign " + found + ": a note takes one sign ('" + std::string(1, static_cast<char>(f.value)) +
             static_cast<char>(f.sign) + "'), so this one is no command";
    if (c == '-') return "'-' follows no note or command that takes it: a flat goes right after its note ('e-')";
    return found + " follows no note: a sharp goes right after its note ('c" + std::string(1, static_cast<char>(c)) +
           "')";
  }
  if (c >= '0' && c <= '9') return "the number " + found + " follows no command that takes a number";
  if (c == '.') return "'.' follows no length: a dot goes right after a note's length ('c4.')";
  if (c == ',') return "',' follows no command with two values: a comma separates them ('v12,3')";
  if (c == '^') return "'^' follows no note: it ties lengths of one note ('c4^8')";
  if (c >= 0x80) return found + " is not a command: text that is no command goes in a comment '{...}'";
  return found + " is not a channel command";
}

// Messages whose rule depends on the chip mode or the channel.
std::string ChannelValue(int32_t status, const FailureContext& context) {
  bool famicom = context.chip_mode == ChipMode::kFamicom, gameboy = context.chip_mode == ChipMode::kGameboy;
  switch (status) {
    case kVolumeValue:
      // The channel's own rule must be tested before the general one, or GAMEBOY channel C would
      // be told 0 to 15; the same order serves FAMICOM channel C below.
      if (gameboy && context.channel == 2)
        return "'v' on GAMEBOY channel C takes 0 to 3 ('@v' 0 to 255); forms: v3, v3,1 or v,1";
      return "'v' needs a volume 0 to 15, '@v' 0 to 255; forms: v12, v12,3 or v,3";
    case kWaveParamValue:
      if (famicom && context.channel == 2) return "'@' is not allowed on FAMICOM channel C: the triangle has no duty";
      if (famicom) return "FAMICOM channels A and B take the duties '@2', '@4', '@6' or '@7' only";
      return "wave parameter '@n' must be 0 to 255";
    case kVoiceTypeValue:
      if (famicom) return "'%' is not allowed in a '#PRAGMA FAMICOM' song: its voices are fixed";
      return "voice type '%' must be 0 to 255";
    case kVolumeStepRange:
      return gameboy ? "volume step '(' or ')' goes past 16 (the GAMEBOY top) or below 0"
                     : "volume step '(' or ')' goes past 255 or below 0";
  }
  // Any other status has no rule here that depends on chip mode or channel.
  return "";
}

}  // namespace

// For "At120 c" the character is "A" and the word "At120"; at '<' the word stays empty. A null
// text or an offset past the end leaves both empty.
FoundText TextAt(const uint8_t* text, size_t size, size_t offset) {
  FoundText found;
  if (text == nullptr || offset >= size) return found;
  uint8_t b = text[offset];
  if (b == '\r' || b == '\n' || b == 0) return found;
  // The offset check above guarantees the one available byte DecodeUtf8 requires. An invalid byte
  // comes back with length 1 and is copied as it is, unescaped.
  Utf8Char c = DecodeUtf8(text + offset, size - offset);
  found.character.assign(reinterpret_cast<const char*>(text + offset), static_cast<size_t>(c.bytes));
  // A word is at most as long as a message can quote.
  for (size_t k = offset; k < size && IsWordByte(text[k]) && found.word.size() < 24; ++k)
    found.word += static_cast<char>(text[k]);
  return found;
}

std::string DescribeFailure(int32_t status, const Finding& finding, const FoundText& text,
                            const FailureContext& context) {
  switch (finding.kind) {
    case FindingKind::kNotADirective: return NotADirective(finding, text, context);
    case FindingKind::kUnknownDirective: return UnknownDirective(text);
    case FindingKind::kNotACommand:
      // With any other status this kind falls through to ChannelValue, which words the failure by
      // its status.
      if (status == kNotACommand) return NotACommandSentence(finding, text, context);
      break;
    case FindingKind::kNone: break;
    default: return ListFailure(finding, text);
  }
  return ChannelValue(status, context);
}

}  // namespace npdrx::compiler
