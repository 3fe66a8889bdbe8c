#!/usr/bin/env bash
# How much of a core the game takes while it waits: starts the release build under a
# private Xvfb (software rendering, since Xvfb's OpenGL is itself emulated on the
# processor), sits at the title for the given seconds, presses Z to start stage 1-1 and
# measures as long again.  Sound goes through a private PulseAudio server with a null
# sink, started and stopped here, as a desktop's sound server would take it (SDL's dummy
# driver costs far less than a real server, so it would hide what idle devices cost).
# The share is the process's user + system time (all its threads: the game, the music's
# output thread, SDL's audio threads) over the wall time, from /proc/PID/stat.
# usage: bench/game_cpu.sh [seconds] [path/to/zentimullo]   (GAME_CPU_SHOT=stage.png: a screenshot;
#        GAME_CPU_AUDIO=dummy: SDL's dummy driver instead of the sound server)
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
# The game first, and only once it has closed its sound and window the sound server and
# the display (a client whose server vanishes mid-close may abort).
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "${pids[i]}" 2>/dev/null || break; sleep 0.1; done
  done
  rm -rf "$work"
}
trap cleanup EXIT
display=":$(( 200 + $$ % 700 ))"
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo -display "$display" >/dev/null 2>&1 && break; sleep 0.1; done

mkdir -m 700 "$work/run" "$work/pulse"
audio=(SDL_AUDIODRIVER=dummy)
server=
if [ "${GAME_CPU_AUDIO:-pulse}" = pulse ]; then
  # A server of our own: its own home and runtime folders, no autospawn, a null sink as
  # the default, clients let in on its socket without a cookie.
  HOME="$work/pulse" XDG_RUNTIME_DIR="$work/pulse" pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --use-pid-file=false --log-target=file:"$work/pulse.log" \
    --load="module-null-sink sink_name=bench" \
    --load="module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" &
  server=$!
  pids+=("$server")
  for _ in $(seq 100); do [ -S "$work/pulse/native" ] && break; sleep 0.05; done
  PULSE_SERVER="unix:$work/pulse/native" pactl info >/dev/null 2>&1 || {
    echo "game_cpu.sh: the PulseAudio server did not start:" >&2; cat "$work/pulse.log" >&2; exit 1; }
  audio=(SDL_AUDIODRIVER=pulseaudio PULSE_SERVER="unix:$work/pulse/native")
fi
echo "audio: ${audio[0]#SDL_AUDIODRIVER=}"
(cd "$(dirname "$game")" && exec env DISPLAY="$display" XDG_RUNTIME_DIR="$work/run" SDL_VIDEODRIVER=x11 \
  SDL_RENDER_DRIVER=software "${audio[@]}" "$game" >"$work/game.log" 2>&1) &
pid=$!
pids+=("$pid")
sleep 3  # start-up picture, then the title

ticks="$(getconf CLK_TCK)"
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
share() {  # percent of one core the game (and the server) took over the next $seconds
  local c0 s0=0 t0 c1 s1=0 t1
  c0="$(cpu_ticks "$pid")"; [ -n "$server" ] && s0="$(cpu_ticks "$server")"; t0="$(date +%s.%N)"
  sleep "$seconds"
  c1="$(cpu_ticks "$pid")"; [ -n "$server" ] && s1="$(cpu_ticks "$server")"; t1="$(date +%s.%N)"
  awk -v c="$((c1 - c0))" -v s="$((s1 - s0))" -v hz="$ticks" -v t0="$t0" -v t1="$t1" -v server="$server" \
    'BEGIN { printf "%.1f%% of a core", 100 * c / hz / (t1 - t0)
             if (server != "") printf " (the sound server: %.1f%%)", 100 * s / hz / (t1 - t0) }'
}
echo "title: $(share)"
# A real key event (XTEST) to the focused window: the game reads the keyboard's state.
DISPLAY="$display" xdotool key --delay 120 z
sleep 2  # the stage's opening
echo "stage: $(share)"
# GAME_CPU_SHOT=file.png keeps a picture of the stage, to see that it was one.
[ -n "${GAME_CPU_SHOT:-}" ] && DISPLAY="$display" import -window root -crop 600x600+340+212 "$GAME_CPU_SHOT"
kill -0 "$pid" 2>/dev/null || { echo "the game ended early:" >&2; cat "$work/game.log" >&2; exit 1; }
