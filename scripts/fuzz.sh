#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan + libFuzzer) and runs each one for
# the given number of seconds (default 60) over its committed seed corpus and the hostile
# songs (fuzz/hostile_songs.h, written as seeds first), with FUZZ_JOBS workers (default:
# half the cores).
# usage: scripts/fuzz.sh [seconds] [target...]
#        scripts/fuzz.sh replay [target...]
#
# Every input has 2 s: one that takes longer is a finding, as a crash is, since a song
# that slow would stall playback.  What the fuzzer flags is run again on its own, without
# the other workers' load: only an input that still crashes, leaks, takes more than 2 s or
# runs out of memory then is a finding.  Findings stay in build-fuzz/findings/<target>/
# (add each one to tests/hardening/regressions/).
#
# "replay" builds the targets as plain programs (release, no sanitizer, no coverage) that
# play every input two seconds, and runs each over its seeds, its regressions and the work
# corpus the fuzzer grew in build-fuzz/corpus/<target>/, printing inputs per second.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build fuzz
all_targets=()
for f in fuzz/*.cpp; do
  name="$(basename "$f" .cpp)"
  [ "$name" = replay_main ] || all_targets+=("$name")
done
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)

if [ "${1:-}" = replay ]; then
  shift
  targets=("$@")
  [ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
  dir=build-fuzz-replay
  [ -f "$dir/CMakeCache.txt" ] && generator=()
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Release -DNPDRX_FUZZ_REPLAY=ON -DNPDRX_BUILD_TESTS=OFF -DNPDRX_BUILD_GAME=OFF \
    -DNPDRX_WERROR="${NPDRX_WERROR:-OFF}" >/dev/null
  cmake --build "$dir" -j "$(nproc)" --target fuzz_hostile_seeds
  "$dir/fuzz/fuzz_hostile_seeds" "$dir/seeds"
  for t in "${targets[@]}"; do
    cmake --build "$dir" -j "$(nproc)" --target "fuzz_$t"
    echo "fuzz_$t replay: $("$dir/fuzz/fuzz_$t" "fuzz/corpus/$t" "tests/hardening/regressions/$t" "build-fuzz/corpus/$t" "$dir/seeds/$t")"
  done
  exit 0
fi

seconds="${1:-60}"; shift || true
targets=("$@")
dir=build-fuzz
[ -f "$dir/CMakeCache.txt" ] && generator=()
cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DNPDRX_FUZZ=ON \
  -DNPDRX_SANITIZE=address,undefined -DNPDRX_BUILD_TESTS=OFF -DNPDRX_BUILD_GAME=OFF \
  -DNPDRX_WERROR="${NPDRX_WERROR:-OFF}" >/dev/null
[ ${#targets[@]} -eq 0 ] && targets=("${all_targets[@]}")
cmake --build "$dir" -j "$(nproc)" --target fuzz_hostile_seeds
ASAN_OPTIONS=detect_leaks=0 "$dir/fuzz/fuzz_hostile_seeds" "$dir/seeds"
for t in "${targets[@]}"; do
  [ -f "fuzz/$t.cpp" ] || continue
  cmake --build "$dir" -j "$(nproc)" --target "fuzz_$t"
done
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs="${FUZZ_JOBS:-$(( $(nproc) > 2 ? $(nproc) / 2 : 1 ))}"
failed=0
for t in "${targets[@]}"; do
  bin="$dir/fuzz/fuzz_$t"
  [ -x "$bin" ] || continue
  work="$dir/corpus/$t"; found="$dir/findings/$t"
  mkdir -p "$work" "$found"
  dict=(); [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  seeds=(); [ -d "$dir/seeds/$t" ] && seeds=("$dir/seeds/$t")
  echo "== fuzz_$t for ${seconds}s, $jobs worker(s)"
  # New inputs go to the work corpus; the committed seeds are only read.  The fuzzer's own
  # exit status is not the verdict: the artifacts are, once confirmed below.
  "$bin" "$work" "fuzz/corpus/$t" "${seeds[@]}" -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 \
    -max_len=65536 -artifact_prefix="$found/" -fork="$jobs" -ignore_crashes=1 "${dict[@]}" \
    >"$dir/fuzz_$t.log" 2>&1 || true
  grep -E '^#[0-9]+:' "$dir/fuzz_$t.log" | tail -n 1 || true
  grep -E '^stat::' "$dir/fuzz_$t.log" || true
  for artifact in "$found"/crash-* "$found"/leak-* "$found"/timeout-* "$found"/oom-*; do
    [ -f "$artifact" ] || continue
    if "$bin" "$artifact" -timeout=2 -rss_limit_mb=2048 >"$artifact.log" 2>&1; then
      echo "fuzz_$t: $(basename "$artifact") does not fail when run alone (not a finding)"
    else
      echo "fuzz_$t: FINDING $artifact (log: $artifact.log)" >&2
      tail -n 30 "$artifact.log" >&2
      failed=1
    fi
  done
done
exit "$failed"
