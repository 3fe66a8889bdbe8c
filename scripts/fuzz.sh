#!/usr/bin/env bash
# Builds the fuzz targets with clang (ASan + UBSan + libFuzzer) and runs each one for
# the given number of seconds (default 60) over its committed seed corpus.
# usage: scripts/fuzz.sh [seconds] [target...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh fuzz
seconds="${1:-60}"; shift || true
targets=("$@")
dir=build-fuzz
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
[ -f "$dir/CMakeCache.txt" ] && generator=()
CC=clang CXX=clang++ cmake -S . -B "$dir" "${generator[@]}" -DNPDRX_FUZZ=ON \
  -DNPDRX_SANITIZE=address,undefined -DNPDRX_BUILD_TESTS=OFF -DNPDRX_BUILD_GAME=OFF >/dev/null
[ ${#targets[@]} -eq 0 ] && targets=(drx_compile drb_play plugin_stream)
for t in "${targets[@]}"; do
  [ -f "fuzz/$t.cpp" ] || continue
  cmake --build "$dir" -j "$(nproc)" --target "fuzz_$t"
done
export ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
jobs=$(( $(nproc) > 2 ? $(nproc) / 2 : 1 ))
for t in "${targets[@]}"; do
  [ -x "$dir/fuzz/fuzz_$t" ] || continue
  work="$dir/corpus/$t"; mkdir -p "$work" "$dir/findings/$t"
  echo "== fuzz_$t for ${seconds}s"
  # New inputs go to the work corpus; the committed seeds are only read.
  "$dir/fuzz/fuzz_$t" "$work" "fuzz/corpus/$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$dir/findings/$t/" \
    -fork="$jobs" -print_final_stats=1 2>&1 | tail -n 25
  if ls "$dir/findings/$t"/crash-* "$dir/findings/$t"/timeout-* "$dir/findings/$t"/leak-* >/dev/null 2>&1; then
    echo "fuzz_$t: findings in $dir/findings/$t" >&2; exit 1
  fi
done
