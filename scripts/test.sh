#!/usr/bin/env bash
# Builds and runs every test.  "asan": the whole suite under AddressSanitizer and
# UndefinedBehaviorSanitizer; "tsan": the threaded tests under ThreadSanitizer; "clang":
# the whole suite built with clang.  NPDRX_WERROR=ON (as CI sets it) fails on any warning.
set -euo pipefail
cd "$(dirname "$0")/.."
mode="${1:-plain}"
# The window and install tests need Xvfb, xdotool, ImageMagick, man; clang its compiler;
# the browser player's tests (run after the plain suite) their wasm toolchain and browsers.
groups=(build test)
[ "$mode" = clang ] && groups+=(fuzz)
[ "$mode" = plain ] && groups+=(web)
bash scripts/deps.sh "${groups[@]}"
bash scripts/deps.sh bench || echo "test.sh: libgme-dev is missing, so bench_peers is not built" >&2
jobs="$(nproc)"
case "$mode" in
  plain) dir=build;      flags=();                                   select=() ;;
  asan)  dir=build-asan; flags=(-DNPDRX_SANITIZE=address,undefined); select=() ;;
  tsan)  dir=build-tsan; flags=(-DNPDRX_SANITIZE=thread);            select=(-L threaded) ;;
  clang) dir=build-clang; flags=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++); select=() ;;
  *) echo "usage: $0 [plain|asan|tsan|clang]" >&2; exit 2 ;;
esac
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
[ -f "$dir/CMakeCache.txt" ] && generator=()
cmake -S . -B "$dir" "${generator[@]}" "${flags[@]}" -DNPDRX_WERROR="${NPDRX_WERROR:-OFF}" >/dev/null
cmake --build "$dir" -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS="suppressions=$PWD/tests/hardening/lsan_suppressions.txt"  # system libraries' own leaks
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${select[@]}"
# The browser player's tests (they say so plainly when the toolchain or browser is missing).
if [ "$mode" = plain ]; then bash scripts/web.sh test; fi
