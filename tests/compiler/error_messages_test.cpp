// Every error names what the compiler found there and gives the rule that applies to it:
// broken songs, each with the first line of its report in full. The status codes in
// brackets are the library's and stay what they were.
#include <gtest/gtest.h>

#include <string>

#include "soundlib/compiler/diagnostic.h"
#include "soundlib/compiler/source_compiler.h"

namespace npdrx {
namespace {

// Both tests below read the compiler through this helper. A song without an error yields an empty
// string here, because FormatCompileError returns an empty report for it.
std::string FirstLine(const std::string& text) {
  // The compiler takes a pointer and a length, so the text need not end in a zero byte. It works
  // on the caller's string, which stays alive and unchanged until the report has been built. There
  // is no separate compile call; the formatter asks the compiler object for its result.
  SourceCompiler compiler(text.data(), static_cast<int32_t>(text.size()));
  // The formatter gets the same text that was compiled, since line and column refer to it.
  // FormatCompileError leaves warnings out, whereas FormatCompileReport can print one ahead of the
  // error, and the first line would then be the warning. A note can still come first: a text
  // starting with a UTF-8 byte-order mark gets one, so such a song does not suit this table. The
  // file name is a label that comes back as the prefix of the report.
  std::string report = FormatCompileError("song.drx", text.data(), text.size(), compiler);
  // The cut drops the line end, the quoted source line, the caret line and any notes, so the
  // expected strings end right after the bracketed code. With an empty report find gives npos, and
  // substr(0, npos) is then the whole empty string.
  return report.substr(0, report.find('\n'));
}

// Many rows share one status code: -770 alone covers unknown letters, stray signs, misplaced dots
// and nested text repeats. Comparing the code would not tell these apart, so the wording and the
// position are compared as well. Each row gets its own compiler, so rows do not influence one
// another and their order is free.
TEST(ErrorMessages, NameWhatWasFoundAndTheRuleThatApplies) {
  // Columns start at 1. In '#A v9 h4' the 'h' is the seventh character, hence 3:7. An error about
  // a number's value points at its last digit: in '#A v9 t600' the 't' is at 7 and the digits at 8
  // to 10, hence 3:10.
  const struct {
    std::string text;
    // Compared character for character, so a change to the compiler's wording has to be made here
    // too. Errors about the song as a whole, such as a missing title, carry no line and column:
    // 'error:' directly follows the file name.
    std::string message;
  } cases[] = {
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 h4\n",
       "song.drx:3:7: error: 'h' is not a channel command [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 C D E\n",
       "song.drx:3:7: error: 'C' is not a command: commands are lower case ('c') [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 c ;\n",
       "song.drx:3:9: error: ';' is not a channel command [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 b++\n",
       "song.drx:3:9: error: a second sign '+': a note takes one sign ('b+'), so this one is no command [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 c ]\n",
       "song.drx:3:9: error: ']' closes no text repeat: no '[' is open [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 [2 c [3 d] ]\n",
       "song.drx:3:12: error: '[' inside a text repeat that is still open: text repeats cannot nest (loops '/: ... :/' can) [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 [1 c]\n",
       "song.drx:3:8: error: a text repeat '[1' reads its text once: its count is 2 or more (none: 2) [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 m3\n",
       "song.drx:3:8: error: 'm' is followed by '3': the LFO command is 'mp' [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 c n\n",
       "song.drx:3:9: error: 'n' at the end of channel A: the envelope command is 'na' [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 /: c : c\n",
       "song.drx:3:14: error: ':' is followed by 'c': a loop closes with ':/' [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 c & d\n",
       "song.drx:3:9: error: '&' is not a channel command [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 ( 5\n",
       "song.drx:3:9: error: the number '5' follows no command that takes a number [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 c, d\n",
       "song.drx:3:8: error: ',' follows no command with two values: a comma separates them ('v12,3') [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 ( . c\n",
       "song.drx:3:9: error: '.' follows no length: a dot goes right after a note's length ('c4.') [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 $ ^ c\n",
       "song.drx:3:9: error: '^' follows no note: it ties lengths of one note ('c4^8') [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 ( -\n",
       "song.drx:3:9: error: '-' follows no note or command that takes it: a flat goes right after its note ('e-') [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 ( #\n",
       "song.drx:3:9: error: '#' follows no note: a sharp goes right after its note ('c#') [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 c あ\n",
       "song.drx:3:9: error: 'あ' is not a command: text that is no command goes in a comment '{...}' [-770]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 t600\n",
       "song.drx:3:10: error: tempo must be between 1 and 512 [-520]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 /:1 c :/\n",
       "song.drx:3:9: error: loop count after '/:' must be between 2 and 255 [-521]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 / c\n",
       "song.drx:3:7: error: '/' (loop break) outside any '/: ... :/' loop [-522]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 c :/\n",
       "song.drx:3:10: error: ':/' closes no loop: no '/:' is open [-523]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 c5\n",
       "song.drx:3:8: error: length is not a whole number of ticks: use 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96 or 192, and dots only where the half stays whole [-768]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 c64.\n",
       "song.drx:3:10: error: length is not a whole number of ticks: use 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96 or 192, and dots only where the half stays whole [-768]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v20 c\n",
       "song.drx:3:6: error: 'v' needs a volume 0 to 15, '@v' 0 to 255; forms: v12, v12,3 or v,3 [-515]"},
      {"#TITLE <x>\n#CHANNEL 1\n#PRAGMA NES\n#A v9 c\n",
       "song.drx:3:9: error: '#PRAGMA' takes FAMICOM or GAMEBOY (upper case), not 'NES' [-5]"},
      {"#TITLE <x>\n#CHANNEL 1\n#PRAGMA famicom\n#A v9 c\n",
       "song.drx:3:9: error: '#PRAGMA' takes FAMICOM or GAMEBOY (upper case), not 'famicom' [-5]"},
      {"#TITLE <x>\n#CHANNEL 1\n#At120\n",
       "song.drx:3:1: error: '#At120' is not a directive: a channel line needs a space or the line's end after its letter ('#A t120') [-5]"},
      {"#TITLE <a { x } b>\n#CHANNEL 1\n#A v9 c\n",
       "song.drx:1:17: error: 'b' after the title: a '{' comment inside '#TITLE <...>' ends the title there; write a brace in a title as '\\{' or '\\}' [-5]"},
      {"#title <x>\n#CHANNEL 1\n#A v9 c\n",
       "song.drx:1:1: error: '#title' is not a directive: directives are upper case, '#TITLE' [-5]"},
      {"#TITLE <x>\n#CHANNEL 1\n#TEMPO 120\n#A v9 c\n",
       "song.drx:3:2: error: '#TEMPO' is not a directive: the directives are '#CHANNEL', '#TITLE', '#WAV', '#TABLE', '#OCTAVE', '#VOLUME' or '#PRAGMA' [-5]"},
      {"#TITLE <x> x\n#CHANNEL 1\n#A v9 c\n",
       "song.drx:1:12: error: 'x' after a directive's arguments: nothing may follow them on the line (a comment goes in '{...}') [-5]"},
      {"#TITLE <x>\n#CHANNEL 1\n#OCTAVE UP\n#A v9 c\n",
       "song.drx:3:9: error: '#OCTAVE' takes NORMAL or REVERSE (upper case), not 'UP' [-5]"},
      {"#TITLE <x>\n#CHANNEL 1\nc d e\n#A v9 c\n",
       "song.drx:3:1: error: 'c' in the header: each header line is a directive ('#CHANNEL', '#TITLE', '#WAV', '#TABLE', '#OCTAVE', '#VOLUME' or '#PRAGMA'), and channel text goes after a channel line such as '#A' [-5]"},
      {"#TITLE <x>\n#CHANNEL 1\n#WAV 0,<200>\n#A v9 c\n",
       "song.drx:3:11: error: '#WAV' value 200 is out of range: values are -128 to 127 [-259]"},
      {"#TITLE <x>\n#CHANNEL 1\n#WAV 0,<1,2,3>\n#A v9 c\n",
       "song.drx:3:14: error: '#WAV' has 3 values; a wave needs exactly 32 [-260]"},
      {"#TITLE <x>\n#CHANNEL 1\n#WAV 300,<1>\n#A v9 c\n",
       "song.drx:3:8: error: '#WAV' number 300 is out of range: the numbers are 0 to 255 [-259]"},
      {"#TITLE <x>\n#CHANNEL 1\n#WAV 1 <1>\n#A v9 c\n",
       "song.drx:3:8: error: '#WAV' needs ',<' after its number, found '<': '#WAV n,<v,v,...>' with 32 values [-259]"},
      {"#TITLE <x>\n#CHANNEL 1\n#TABLE 1,<1;2>\n#A v9 c\n",
       "song.drx:3:12: error: '#TABLE' expects ',' or '>' after a value, found ';' [-259]"},
      {"#TITLE <x>\n#CHANNEL 1\n#TABLE 1,<(1,2,3>\n#A v9 c\n",
       "song.drx:3:15: error: a ramp in '#TABLE' is '(a,b),k': two values -128 to 127 in brackets, then a count k of 0 or more [-259]"},
      {"#TITLE <x>\n#CHANNEL 1\n#TABLE 1,<1,,2>\n#A v9 c\n",
       "song.drx:3:12: error: '#TABLE' expects a value (-128 to 127) or a ramp '(a,b),k', found ',' [-259]"},
      {"#CHANNEL 1\n#A v9 c\n",
       "song.drx: error: the song has no '#TITLE <...>': every song needs a title [-6]"},
      {"#TITLE <x>\n#A v9 c\n",
       "song.drx: error: the song has no '#CHANNEL n': it says how many channel blocks the song has [-6]"},
      {"#A v9 c\n",
       "song.drx: error: the song has neither a '#TITLE <...>' nor a '#CHANNEL n': a song needs both [-6]"},
      {"#TITLE <>\n#CHANNEL 1\n#A v9 c\n",
       "song.drx: error: the title is empty: '#TITLE <...>' needs at least one character between '<' and '>' [-6]"},
      {"#TITLE <x>\n#CHANNEL 3\n#PRAGMA FAMICOM\n#A v9 @3 c\n#C c\n",
       "song.drx:4:8: error: FAMICOM channels A and B take the duties '@2', '@4', '@6' or '@7' only [-518]"},
      {"#TITLE <x>\n#CHANNEL 3\n#PRAGMA FAMICOM\n#C @2 c\n",
       "song.drx:4:5: error: '@' is not allowed on FAMICOM channel C: the triangle has no duty [-518]"},
      {"#TITLE <x>\n#CHANNEL 3\n#PRAGMA FAMICOM\n#A %1 c\n#C c\n",
       "song.drx:4:4: error: '%' is not allowed in a '#PRAGMA FAMICOM' song: its voices are fixed [-519]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 %300\n",
       "song.drx:3:10: error: voice type '%' must be 0 to 255 [-519]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v9 @300\n",
       "song.drx:3:10: error: wave parameter '@n' must be 0 to 255 [-518]"},
      {"#TITLE <x>\n#CHANNEL 3\n#PRAGMA GAMEBOY\n#C v4 c\n",
       "song.drx:4:5: error: 'v' on GAMEBOY channel C takes 0 to 3 ('@v' 0 to 255); forms: v3, v3,1 or v,1 [-515]"},
      {"#TITLE <x>\n#CHANNEL 1\n#PRAGMA GAMEBOY\n#A v15 ( (\n",
       "song.drx:4:10: error: volume step '(' or ')' goes past 16 (the GAMEBOY top) or below 0 [-530]"},
      {"#TITLE <x>\n#CHANNEL 1\n#A v15 (\n",
       "song.drx:3:8: error: volume step '(' or ')' goes past 255 or below 0 [-530]"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run lists every row that differs, and
  // the streamed song text tells which row it was. A song that unexpectedly compiles gives an
  // empty string and fails its row.
  for (const auto& c : cases) EXPECT_EQ(FirstLine(c.text), c.message) << c.text;
}

// Chip-mode rules are told only to songs of that mode.
TEST(ErrorMessages, SpeakOfAChipModeOnlyUnderIt) {
  // The first four lines raise errors that are worded differently under a chip mode. For example,
  // 'v15 (' fails here at its first step, past 255, while the GAMEBOY row above accepts one step
  // and fails at the second '(' in column 10, past 16. The last line is an unknown command.
  const std::string plain[] = {"#A v9 @300\n", "#A v9 %300\n", "#A v20\n", "#A v15 (\n", "#A v9 h\n"};
  for (const std::string& channel : plain) {
    std::string message = FirstLine("#TITLE <x>\n#CHANNEL 1\n" + channel);
    EXPECT_EQ(message.find("FAMICOM"), std::string::npos) << message;
    EXPECT_EQ(message.find("GAMEBOY"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace npdrx
