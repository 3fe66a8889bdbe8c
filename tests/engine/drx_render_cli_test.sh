#!/usr/bin/env bash
# drx render and drx info from the command line: a hand-made song renders into a
# WAV of the asked length; bad input gives one line naming the file or option and a
# non-zero exit. Usage: drx_render_cli_test.sh <path to drx>
set -u
drx="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../cli_checks.sh"

# Magic, version 0.85, title "A4", one channel: Volume 100, A4 for 60 ticks, End.
printf 'Melodraxotron\0\0\x55\0\x02A4\0\x01\0\0\0\x22\0\0\0\x05\0\0\0\x27\x81\x64\x45\x3c\xff\0\0\0\0' > "$dir/a4.drb"

"$drx" render "$dir/a4.drb" "$dir/out.wav" --seconds 0.5 2> "$dir/err"
check "render exits 0" $?
size=$(stat -c %s "$dir/out.wav" 2>/dev/null || echo 0)
[ "$size" -eq $((44 + 22050 * 4)) ]; check "half a second at 44100 Hz is 88244 bytes (got $size)" $?
[ "$(head -c 4 "$dir/out.wav")" = "RIFF" ]; check "output is a RIFF file" $?

"$drx" render "$dir/a4.drb" -o "$dir/slow.wav" --seconds 1 --rate 22050 --buffer 6144
check "render with -o, --rate and --buffer exits 0" $?
size=$(stat -c %s "$dir/slow.wav" 2>/dev/null || echo 0)
[ "$size" -eq $((44 + 22050 * 4)) ]; check "one second at 22050 Hz is 88244 bytes (got $size)" $?

"$drx" info "$dir/a4.drb" > "$dir/info"
check "info exits 0" $?
grep -q 'version: 0.85 (85), layout C' "$dir/info"; check "info shows the version and layout" $?
grep -q 'title: "A4"' "$dir/info"; check "info shows the title" $?
grep -q 'channel  0: offset 34, length 5' "$dir/info"; check "info shows the stream" $?
grep -q 'chip mode: not recorded' "$dir/info"; check "info says a DRB image holds no chip mode" $?

printf '#TITLE <GB>\n#PRAGMA GAMEBOY\n#CHANNEL 2\n#A c\n#B\n' > "$dir/gb.drx"
"$drx" info "$dir/gb.drx" > "$dir/info"
check "info on source exits 0" $?
grep -q 'chip mode: GAMEBOY' "$dir/info"; check "info on source shows its chip mode" $?
grep -q 'channels: 2' "$dir/info"; check "info on source shows the channel count" $?
grep -q 'channel  0: offset 42, length 7' "$dir/info"; check "info on source shows the compiled stream (set-up, note, end)" $?
grep -q 'channel  1: offset 49, length 5' "$dir/info"; check "info on source shows the set-up-only stream" $?
printf '#TITLE <x>\n#CHANNEL 1\n#A t600 c\n' > "$dir/bad.drx"
"$drx" info "$dir/bad.drx" > /dev/null 2> "$dir/err"
[ $? -eq 1 ]; check "info on broken source exits 1" $?
grep -qF 'bad.drx:3:7: error: tempo must be between 1 and 512 [-520]' "$dir/err"; check "info on broken source reports as drx check does" $?

expect_error() {  # description, expected text on stderr, then the command
  local what="$1" text="$2"
  shift 2
  "$@" > /dev/null 2> "$dir/err"
  local status=$?
  [ "$status" -ne 0 ]; check "$what: non-zero exit" $?
  [ "$(wc -l < "$dir/err")" -eq 1 ]; check "$what: one line on stderr" $?
  grep -qF -- "$text" "$dir/err"; status=$?; check "$what: says \"$text\" (said: $(cat "$dir/err"))" "$status"
}
expect_error "missing file" "$dir/none.drb: cannot read" "$drx" render "$dir/none.drb" "$dir/x.wav"
printf 'Melodraxotron\0\x01\0\0\0\0\0' > "$dir/new.drb"  # version 1.00, no title, no channels
expect_error "newer version" "$dir/new.drb: DRB version newer than 0.85" "$drx" render "$dir/new.drb" "$dir/x.wav"
expect_error "bad rate" "--rate wants 44100 or 22050" "$drx" render "$dir/a4.drb" "$dir/x.wav" --rate 48000
expect_error "bad buffer" "--buffer wants 8192 or 6144" "$drx" render "$dir/a4.drb" "$dir/x.wav" --buffer 100
expect_error "bad seconds" "--seconds wants a number" "$drx" render "$dir/a4.drb" "$dir/x.wav" --seconds -1
expect_error "unknown option" "unknown option --loud" "$drx" render "$dir/a4.drb" --loud
expect_error "info on a missing file" "$dir/none.drb: cannot read" "$drx" info "$dir/none.drb"
mkdir "$dir/folder.drb"
expect_error "render of a directory" "$dir/folder.drb: cannot read" "$drx" render "$dir/folder.drb" "$dir/x.wav"
expect_error "info on a directory" "$dir/folder.drb: cannot read" "$drx" info "$dir/folder.drb"

"$drx" render --help | grep -q -- "--buffer"; check "render --help explains --buffer" $?

finish
