#!/usr/bin/env bash
# Builds the game and the music library, then starts the game with its music.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${SDL_VIDEODRIVER:-}" ]; then
  echo "play.sh: ZentiMullo needs a graphical session (X11 or Wayland), and this shell has none:" >&2
  echo "play.sh: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set." >&2
  echo "play.sh: run it from a terminal inside your desktop (or over ssh -X)." >&2
  exit 1
fi
bash scripts/deps.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
[ -f build-play/CMakeCache.txt ] && generator=()
cmake -S . -B build-play "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DNPDRX_BUILD_TESTS=OFF >/dev/null
cmake --build build-play -j "$(nproc)" --target zentimullo
# The game finds its songs and sound effects beside itself, wherever it is started from.
exec build-play/run/zentimullo "$@"
