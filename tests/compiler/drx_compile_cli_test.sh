#!/usr/bin/env bash
# drx compile and drx check from the command line: a small song compiles to its
# hand-assembled image (under -o and under the default name); a broken song gives
# "file:line:column: error: message [code]", the line and a caret, and exit 1; warnings
# read the same, leave the image and the exit status alone, and -w, -Werror and -Wno-NAME
# do what compilers make them do.
# Usage: drx_compile_cli_test.sh <path to drx>
set -u
drx="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../cli_checks.sh"

printf '#TITLE <x>\n#CHANNEL 1\n#A t120 o4 l8 v8 c\n' > "$dir/song.drx"
# Magic, 0.85, title "x" and pad, one channel at 34 (8 bytes), extras at 42, the stream,
# no waves, no tables.
printf 'Melodraxotron\0\0\x55\0\x01x\0\0\x01\0\0\0\x22\0\0\0\x08\0\0\0\x2a\x90\0\xe5\x81\x80\x30\x18\xff\0\0\0\0' \
  > "$dir/expected.drb"

"$drx" compile "$dir/song.drx" -o "$dir/out.drb" 2> "$dir/err"
check "compile -o exits 0" $?
cmp -s "$dir/out.drb" "$dir/expected.drb"; check "compile -o writes the 46-byte image" $?
[ ! -s "$dir/err" ]; check "a song that compiles prints nothing" $?

"$drx" compile "$dir/song.drx"
check "compile exits 0" $?
cmp -s "$dir/song.drb" "$dir/expected.drb"; check "compile writes SONG.drb next to SONG.drx" $?

"$drx" compile - < "$dir/song.drx" > "$dir/piped.drb"
check "compile - exits 0" $?
cmp -s "$dir/piped.drb" "$dir/expected.drb"; check "compile - writes the image to standard output" $?
"$drx" compile "$dir/song.drx" -o - > "$dir/piped2.drb"
cmp -s "$dir/piped2.drb" "$dir/expected.drb"; check "compile -o - writes standard output" $?

"$drx" check "$dir/song.drx" > "$dir/out" 2>&1
check "check of a good song exits 0" $?
[ ! -s "$dir/out" ]; check "check of a good song prints nothing" $?

printf '#TITLE <x>\n#CHANNEL 1\n#A o4\n   t600 c\n' > "$dir/broken.drx"
"$drx" check "$dir/broken.drx" 2> "$dir/err"
[ $? -eq 1 ]; check "check of a broken song exits 1" $?
printf '%s\n' "$dir/broken.drx:4:7: error: tempo must be between 1 and 512 [-520]" \
  "     t600 c" "        ^" > "$dir/expected_err"
cmp -s "$dir/err" "$dir/expected_err"; check "check reports place, message, code, line and caret" $?
"$drx" compile "$dir/broken.drx" -o "$dir/broken.drb" 2> "$dir/err2"
[ $? -eq 1 ]; check "compile of a broken song exits 1" $?
cmp -s "$dir/err2" "$dir/expected_err"; check "compile reports the error as check does" $?
[ ! -e "$dir/broken.drb" ]; check "compile of a broken song writes no image" $?

"$drx" check "$dir/song.drx" "$dir/broken.drx" 2> /dev/null
[ $? -eq 1 ]; check "check of several songs fails when one fails" $?

"$drx" check "$dir/expected.drb" 2> "$dir/err"
[ $? -eq 1 ]; check "check of a DRB image exits 1" $?
grep -q 'compiled DRB image, not DRX source' "$dir/err"; check "check says a DRB image is not source" $?

"$drx" check "$dir/missing.drx" 2> "$dir/err"
[ $? -eq 1 ]; check "check of a missing file exits 1" $?
grep -q "missing.drx: error: cannot read the file" "$dir/err"; check "a missing file is named" $?

"$drx" compile 2> /dev/null
[ $? -eq 2 ]; check "compile without a song is a usage error" $?

# The repeat is never closed, so the text reads "t120 o4 l8 v8 c": the image of song.drx.
printf '#TITLE <x>\n#CHANNEL 1\n#A t120 o4 l8 v8 [3 c\n' > "$dir/warned.drx"
printf '%s\n' "$dir/warned.drx:3:18: warning: text repeat '[3' is not closed with ']' before the end of channel A: its text is read once [-Wunclosed-repeat]" \
  "  #A t120 o4 l8 v8 [3 c" "                   ^" > "$dir/expected_warning"
"$drx" check "$dir/warned.drx" 2> "$dir/err"
check "check of a song with a warning exits 0" $?
cmp -s "$dir/err" "$dir/expected_warning"; check "check prints the warning with its line and caret" $?
"$drx" compile "$dir/warned.drx" -o "$dir/warned.drb" 2> "$dir/err"
check "compile of a song with a warning exits 0" $?
cmp -s "$dir/err" "$dir/expected_warning"; check "compile prints the warning as check does" $?
cmp -s "$dir/warned.drb" "$dir/expected.drb"; check "a warning leaves the image as the text reads" $?

"$drx" check -w "$dir/warned.drx" > "$dir/out" 2>&1
check "check -w exits 0" $?
[ ! -s "$dir/out" ]; check "check -w prints no warning" $?
"$drx" check "$dir/warned.drx" -Wno-unclosed-repeat > "$dir/out" 2>&1
[ $? -eq 0 ] && [ ! -s "$dir/out" ]; check "-Wno-unclosed-repeat silences that warning" $?
"$drx" check -Wno-undefined-wave "$dir/warned.drx" 2> "$dir/err"
cmp -s "$dir/err" "$dir/expected_warning"; check "-Wno-undefined-wave leaves the others" $?

sed 's/warning: /error: /; s/\[-Wunclosed-repeat\]/[-Werror=unclosed-repeat]/' "$dir/expected_warning" > "$dir/expected_werror"
"$drx" check -Werror "$dir/warned.drx" 2> "$dir/err"
[ $? -eq 1 ]; check "check -Werror of a song with a warning exits 1" $?
cmp -s "$dir/err" "$dir/expected_werror"; check "-Werror reports the warning as an error" $?
rm -f "$dir/warned.drb"
"$drx" compile -Werror "$dir/warned.drx" -o "$dir/warned.drb" 2> /dev/null
[ $? -eq 1 ]; check "compile -Werror of a song with a warning exits 1" $?
[ ! -e "$dir/warned.drb" ]; check "compile -Werror writes no image" $?
"$drx" check -Werror "$dir/song.drx" 2> "$dir/err"
[ $? -eq 0 ] && [ ! -s "$dir/err" ]; check "-Werror passes a song without warnings" $?
"$drx" check -w -Werror "$dir/warned.drx" 2> /dev/null
[ $? -eq 0 ]; check "-w -Werror: no warnings, so no errors" $?

# The forms compilers accept: -WNAME after -Wno-NAME brings it back, -Werror=NAME makes one
# kind an error, -Wno-error=NAME keeps one a warning under -Werror.
while IFS='|' read -r options status expected; do
  # shellcheck disable=SC2086
  "$drx" check $options "$dir/warned.drx" 2> "$dir/err"
  got=$?
  [ "$got" -eq "$status" ]; check "check $options exits $status" $?
  case "$expected" in
    warning) cmp -s "$dir/err" "$dir/expected_warning" ;;
    error) cmp -s "$dir/err" "$dir/expected_werror" ;;
    none) [ ! -s "$dir/err" ] ;;
  esac
  check "check $options prints the $expected" $?
done <<'TABLE'
-Wno-unclosed-repeat -Wunclosed-repeat|0|warning
-Wunclosed-repeat -Wno-unclosed-repeat|0|none
-Werror=unclosed-repeat|1|error
-Werror=undefined-wave|0|warning
-Wno-unclosed-repeat -Werror=unclosed-repeat|1|error
-Werror -Wno-error=unclosed-repeat|0|warning
-Werror=unclosed-repeat -Wno-error=unclosed-repeat|0|warning
TABLE

# Usage errors say what is wrong before the usage line.
"$drx" compile "$dir/song.drx" -o 2> "$dir/err"
[ $? -eq 2 ]; check "compile -o without a file is a usage error" $?
grep -q -- "-o needs a file name" "$dir/err"; check "compile -o without a file says so" $?
"$drx" compile "$dir/song.drx" "$dir/warned.drx" 2> "$dir/err"
[ $? -eq 2 ]; check "compile of two songs is a usage error" $?
grep -q "one song at a time, but 2 are given" "$dir/err"; check "compile of two songs says so" $?
"$drx" compile "$dir/song.drx" -o "$dir/no-such-folder/out.drb" 2> "$dir/err"
[ $? -eq 1 ]; check "compile into a missing folder fails" $?
grep -q "out.drb: error: .*No such file or directory" "$dir/err"
check "a write failure gives its reason" $?

"$drx" check -Wno-nonsense "$dir/song.drx" 2> "$dir/err"
[ $? -eq 2 ]; check "an unknown warning name is a usage error" $?
grep -q "unknown warning" "$dir/err"; check "an unknown warning name is named" $?
"$drx" compile -x "$dir/song.drx" 2> /dev/null
[ $? -eq 2 ]; check "an unknown option is a usage error" $?

# A Japanese comment before the place, and an escape sequence in the song: the caret
# stands under the character, and no control byte reaches the terminal.
printf '#TITLE <x>\n#CHANNEL 1\n#A {\xe3\x83\x89\xe3\x83\xac} t600 \x1b[2J\n' > "$dir/wide.drx"
"$drx" check "$dir/wide.drx" 2> "$dir/err"
[ $? -eq 1 ]; check "check of the wide song exits 1" $?
printf '%s\n' "$dir/wide.drx:3:12: error: tempo must be between 1 and 512 [-520]" \
  "  #A {$(printf '\xe3\x83\x89\xe3\x83\xac')} t600 \\x1b[2J" "               ^" > "$dir/expected_err"
cmp -s "$dir/err" "$dir/expected_err"; check "the caret stands under the character after wide ones" $?
! grep -q "$(printf '\x1b')" "$dir/err"; check "no escape byte reaches the terminal" $?

# What only playing shows: check renders the song (bounded) for a mix that wraps around,
# and compares the channels' loops.  The reference's old GAMEBOY example wraps; its fix and
# a song whose loops agree are silent.
printf '#TITLE <Gameboy>\n#CHANNEL 3\n#PRAGMA GAMEBOY\n#WAV 0,<(0,31),16,(31,-32),16>\n#A t120 v12 l8 o5 c d e f\n#B v8 l4 o4 c e\n#C v3 l2 o4 c\n' > "$dir/wraps.drx"
sed 's/#C v3/#C v2/' "$dir/wraps.drx" > "$dir/fixed.drx"
printf '#TITLE <x>\n#CHANNEL 2\n#A t120 v9 $ l4 c d e f g a b > c\n#B t120 v9 $ l4 c d e f g a b > c r8\n' > "$dir/apart.drx"
printf '#TITLE <x>\n#CHANNEL 2\n#A t120 v9 $ l4 c d e f g a b > c\n#B t120 v9 $ l2 c d e f\n' > "$dir/together.drx"
while IFS='|' read -r song options status expected; do
  # shellcheck disable=SC2086
  "$drx" check $options "$dir/$song" 2> "$dir/err"
  got=$?
  [ "$got" -eq "$status" ]; check "check $options $song exits $status (got $got)" $?
  if [ -z "$expected" ]; then
    [ ! -s "$dir/err" ]; status=$?; check "check $options $song is silent (said: $(cat "$dir/err"))" "$status"
  else
    printf '%s\n' "$dir/$song: $expected" | cmp -s - "$dir/err"
    status=$?; check "check $options $song says: $expected (said: $(cat "$dir/err"))" "$status"
  fi
done <<'TABLE'
wraps.drx||0|warning: the mix wraps around at 16 bits in 926 frames, first at 0:00.265 (channels A, C sound there): lower their volumes [-Wmix-wrap]
wraps.drx|-Werror=mix-wrap|1|error: the mix wraps around at 16 bits in 926 frames, first at 0:00.265 (channels A, C sound there): lower their volumes [-Werror=mix-wrap]
wraps.drx|-Wno-mix-wrap|0|
wraps.drx|-w|0|
fixed.drx||0|
apart.drx||0|warning: the channels' loops differ in length (A 8 beats, B 8.5 beats): together they come back in step only every 136 beats (1:07.8); make every channel's loop the same length [-Wloop-length]
apart.drx|-Wno-loop-length|0|
together.drx||0|
TABLE

for c in check compile; do
  "$drx" "$c" --help > "$dir/help"
  grep -q -- "-Werror" "$dir/help" && grep -q -- "-Wno-NAME" "$dir/help" && grep -q "unclosed-repeat" "$dir/help"
  check "$c --help names the warning options and the warnings" $?
done

finish
