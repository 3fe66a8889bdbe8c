#!/usr/bin/env bash
# What every drx command shares: --help, --version, the exit statuses, refusing files that
# are no song file at once (a directory, a FIFO with no writer, /dev/zero, a 4 GiB file),
# and one word for what the bytes are (an image, a damaged image, or source text).
# Usage: drx_commands_cli_test.sh <path to drx>
set -u
drx="$1"
source "$(dirname "${BASH_SOURCE[0]}")/../cli_checks.sh"
commands="check compile info render play"  # the ones that read a song
# Every command the tool lists has its help, so that a new one is checked too.
listed="$("$drx" --help | sed -n '/^commands:/,/^$/s/^  \([a-z]*\) .*/\1/p')"
[ -n "$listed" ]; check "drx --help lists the commands" $?
wide_lines() { LC_ALL=C awk 'length($0) > 80 { n++ } END { print n + 0 }' "$1"; }

for c in $listed; do
  "$drx" "$c" --help > "$dir/help" 2> "$dir/err"
  check "$c --help exits 0" $?
  grep -q "^usage: drx $c" "$dir/help"; check "$c --help starts with its usage" $?
  grep -q "exit status" "$dir/help"; check "$c --help documents the exit status" $?
  [ ! -s "$dir/err" ]; check "$c --help writes nothing to stderr" $?
  "$drx" help "$c" | cmp -s - "$dir/help"; check "drx help $c is drx $c --help" $?
  [ "$(wide_lines "$dir/help")" -eq 0 ]; check "$c --help fits 80 columns" $?
done
"$drx" --help > "$dir/help"
grep -q "exit status: 0" "$dir/help"; check "drx --help documents the exit status" $?
[ "$(wide_lines "$dir/help")" -eq 0 ]; check "drx --help fits 80 columns" $?

"$drx" --version > "$dir/version"
check "--version exits 0" $?
grep -Eq '^drx [0-9]+\.[0-9]+.*libnpdrx [0-9]+\.[0-9]+' "$dir/version"; check "--version names the library's version" $?
grep -q 'DRB format: writes 0.85' "$dir/version"; check "--version names the DRB version" $?

"$drx" frobnicate 2> /dev/null
[ $? -eq 2 ]; check "an unknown command is a usage error" $?
"$drx" 2> /dev/null
[ $? -eq 2 ]; check "no command is a usage error" $?

# Options that make no sense are usage errors (exit 2) with one line naming the option,
# before any sound or file is made.
printf '#TITLE <three>\n#CHANNEL 3\n#A v9 c\n#B v9 d\n#C v9 e\n' > "$dir/three.drx"
usage_error() {  # words on stderr, then the arguments
  local words="$1" status
  shift
  "$drx" "$@" > /dev/null 2> "$dir/err"
  status=$?
  [ "$status" -eq 2 ]; check "$*: exit 2 (got $status)" $?
  [ "$(wc -l < "$dir/err")" -eq 1 ] && grep -qF -- "$words" "$dir/err"
  status=$?; check "$*: one line saying \"$words\" (said: $(cat "$dir/err"))" "$status"
}
for c in render play; do
  for s in 0 -1 nan inf -inf 1e999 soon ""; do
    usage_error "--seconds" "$c" "$dir/three.drx" --seconds "$s"
  done
  usage_error "--loops" "$c" "$dir/three.drx" --loops 0
  usage_error "--solo: \"1\" is no channel letter" "$c" "$dir/three.drx" --solo 1
  usage_error "--mute: no channel letter" "$c" "$dir/three.drx" --mute ,
  usage_error "the song has no channel D" "$c" "$dir/three.drx" --solo A,D
  usage_error "needs a value" "$c" "$dir/three.drx" --seconds
done
usage_error "--fade" render "$dir/three.drx" --fade -1
usage_error "shorter than one frame" render "$dir/three.drx" --seconds 0.00001
usage_error "unknown device" play "$dir/three.drx" --device hifi
[ ! -e "$dir/three.wav" ]; check "no WAV is written on a usage error" $?

# Files that are no song: refused at once (a FIFO would block a plain open, /dev/zero never
# ends), with the reason, exit 1.
mkdir "$dir/folder.drx"
mkfifo "$dir/pipe.drx"
truncate -s 4G "$dir/huge.drx"
refused() {  # file, words of the reason
  local file="$1" words="$2" c status
  for c in $commands; do
    timeout 10 "$drx" "$c" "$file" > /dev/null 2> "$dir/err"
    status=$?
    [ "$status" -eq 1 ]; check "$c $file: exit 1 (got $status)" $?
    grep -qF -- "$file" "$dir/err" && grep -qF -- "$words" "$dir/err"
    status=$?; check "$c $file: says \"$words\" (said: $(head -c 300 "$dir/err"))" "$status"
  done
}
refused "$dir/folder.drx" "it is a directory"
refused "$dir/pipe.drx" "it is a FIFO"
refused /dev/zero "it is a character device"
refused "$dir/huge.drx" "it is too large (4294967296 bytes"
rm -f "$dir/huge.drx"

# Bytes that begin like a DRB image but that the player refuses get the same word from
# every command, never a syntax error at line 1.
printf 'Melodraxotron\0\0\x55\0' > "$dir/short.drb"                # header cut after the title length
printf 'Melodraxotron\0\x01\0\0\0\0\0' > "$dir/new.drb"            # version 1.00
printf 'Melodraxotron!\0\x55\0\0\0\0' > "$dir/nozero.drb"          # no zero after the magic
for c in $commands; do
  for f in short:"is cut short" new:"DRB version newer than 0.85 (this file's is 1.00)" nozero:"not followed by a zero byte"; do
    name="${f%%:*}" words="${f#*:}"
    "$drx" "$c" "$dir/$name.drb" > /dev/null 2> "$dir/err"
    status=$?
    [ "$status" -eq 1 ]; check "$c $name.drb: exit 1 (got $status)" $?
    grep -qF -- "$words" "$dir/err"; status=$?; check "$c $name.drb: says \"$words\" (said: $(cat "$dir/err"))" "$status"
    ! grep -q "error: expected" "$dir/err"; check "$c $name.drb: no syntax error" $?
  done
done

# Text that is no DRB image is source text to every command: the same diagnostic.
printf 'Hello\n' > "$dir/hello.drx"
for c in check info render play; do
  "$drx" "$c" "$dir/hello.drx" > /dev/null 2> "$dir/err"
  [ $? -eq 1 ]; check "$c hello.drx: exit 1" $?
  grep -qF "$dir/hello.drx:1:1: error:" "$dir/err"; status=$?; check "$c hello.drx: a diagnostic at 1:1 (said: $(cat "$dir/err"))" "$status"
done

# "-" is standard input for the song and standard output for the WAV.
printf '#TITLE <x>\n#CHANNEL 1\n#A v9 c\n' > "$dir/one.drx"
"$drx" render "$dir/one.drx" "$dir/one.wav" 2> /dev/null
"$drx" render - < "$dir/one.drx" > "$dir/piped.wav" 2> "$dir/err"
check "render - reads standard input and writes standard output" $?
cmp -s "$dir/one.wav" "$dir/piped.wav"; check "the WAV piped out is the file's" $?
"$drx" render "$dir/one.drx" - > "$dir/piped2.wav" 2> /dev/null
cmp -s "$dir/one.wav" "$dir/piped2.wav"; check "render SONG - writes standard output" $?
"$drx" check - < "$dir/hello.drx" 2> "$dir/err"
grep -q "standard input:1:1: error:" "$dir/err"; status=$?; check "check - reads standard input (said: $(cat "$dir/err"))" "$status"

# A file name with control bytes reaches no terminal raw, whichever command names it.
bad="$dir/bad$(printf '\x1b')[2J.drx"
printf 'Hello\n' > "$bad"
for c in check info render play; do
  "$drx" "$c" "$bad" > "$dir/out" 2> "$dir/err"
  ! grep -q "$(printf '\x1b')" "$dir/out" "$dir/err"; check "$c escapes the file name" $?
  grep -qF 'bad\x1b[2J.drx' "$dir/err"; status=$?; check "$c names the file escaped (said: $(cat "$dir/err"))" "$status"
done
printf '#TITLE <x>\n#CHANNEL 1\n#A v9 c\n' > "$bad"
"$drx" render "$bad" "$dir/no-such-folder/x$(printf '\x1b')[2J.wav" > "$dir/out" 2> "$dir/err"
! grep -q "$(printf '\x1b')" "$dir/err"; check "render escapes the output's name in a failure" $?
for c in info "render --seconds 0.1" "play --device virtual --seconds 0.1"; do
  # shellcheck disable=SC2086
  "$drx" $c "$bad" > "$dir/out" 2> "$dir/err"
  ! grep -q "$(printf '\x1b')" "$dir/out" "$dir/err"; check "$c of a good song escapes the file name" $?
done

finish
