#!/usr/bin/env bash
# How much of a core the game takes while it waits: starts the release build under a
# private Xvfb (software rendering, since Xvfb's OpenGL is itself emulated on the
# processor; SDL's dummy audio so the music still renders), sits at the title for the
# given seconds, presses Z to start stage 1-1 and measures as long again.  The share is
# the process's user + system time (all its threads: the game and the music's output
# thread) over the wall time, from /proc/PID/stat.
# usage: bench/game_cpu.sh [seconds] [path/to/zentimullo]   (GAME_CPU_SHOT=stage.png: a screenshot)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-10}"
game="${2:-}"
bash scripts/deps.sh build bench-desktop
if [ -z "$game" ]; then
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  [ -f build-bench-game/CMakeCache.txt ] && generator=()
  cmake -S . -B build-bench-game "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DNPDRX_BUILD_TESTS=OFF >/dev/null
  cmake --build build-bench-game -j "$(nproc)" --target zentimullo >/dev/null
  game=build-bench-game/run/zentimullo
fi
game="$(cd "$(dirname "$game")" && pwd)/$(basename "$game")"

work="$(mktemp -d)"
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT
display=":$(( 200 + $$ % 700 ))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

mkdir -m 700 "$work/run"
(cd "$(dirname "$game")" && DISPLAY="$display" XDG_RUNTIME_DIR="$work/run" SDL_VIDEODRIVER=x11 \
  SDL_RENDER_DRIVER=software SDL_AUDIODRIVER=dummy exec "$game" >"$work/game.log" 2>&1) &
pid=$!
pids+=("$pid")
sleep 3  # start-up picture, then the title

ticks="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pid/stat"; }
share() {  # percent of one core over the next $seconds
  local c0 t0 c1 t1
  c0="$(cpu_ticks)"; t0="$(date +%s.%N)"
  sleep "$seconds"
  c1="$(cpu_ticks)"; t1="$(date +%s.%N)"
  awk -v c="$((c1 - c0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" \
    'BEGIN { printf "%.1f%% of a core", 100 * c / hz / (t1 - t0) }'
}
echo "title: $(share)"
# A real key event (XTEST) to the focused window: the game reads the keyboard's state.
DISPLAY="$display" xdotool key --delay 120 z
sleep 2  # the stage's opening
echo "stage: $(share)"
# GAME_CPU_SHOT=file.png keeps a picture of the stage, to see that it was one.
[ -n "${GAME_CPU_SHOT:-}" ] && DISPLAY="$display" import -window root -crop 600x600+340+212 "$GAME_CPU_SHOT"
kill -0 "$pid" 2>/dev/null || { echo "the game ended early:" >&2; cat "$work/game.log" >&2; exit 1; }
