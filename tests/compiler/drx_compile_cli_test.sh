#!/usr/bin/env bash
# drx compile and drx check from the command line: a small song compiles to its
# hand-assembled image (under -o and under the default name); a broken song gives
# "file:line:column: error: message [code]", the line and a caret, and exit 1.
# Usage: drx_compile_cli_test.sh <path to drx>
set -u
drx="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../cli_checks.sh"

printf '#TITLE <x>\n#CHANNEL 1\n#A t120 o4 l8 c\n' > "$dir/song.drx"
# Magic, 0.85, title "x" and pad, one channel at 34 (6 bytes), extras at 40, the stream,
# no waves, no tables.
printf 'Melodraxotron\0\0\x55\0\x01x\0\0\x01\0\0\0\x22\0\0\0\x06\0\0\0\x28\x90\0\xe5\x30\x18\xff\0\0\0\0' \
  > "$dir/expected.drb"

"$drx" compile "$dir/song.drx" -o "$dir/out.drb" 2> "$dir/err"
check "compile -o exits 0" $?
cmp -s "$dir/out.drb" "$dir/expected.drb"; check "compile -o writes the 44-byte image" $?
[ ! -s "$dir/err" ]; check "a song that compiles prints nothing" $?

"$drx" compile "$dir/song.drx"
check "compile exits 0" $?
cmp -s "$dir/song.drb" "$dir/expected.drb"; check "compile writes SONG.drb next to SONG.drx" $?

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

finish
