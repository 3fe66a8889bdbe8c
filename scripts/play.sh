#!/usr/bin/env bash
# Builds the game and the music library, then starts the game with its music.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
[ -f build-play/CMakeCache.txt ] && generator=()
cmake -S . -B build-play "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DNPDRX_BUILD_TESTS=OFF >/dev/null
cmake --build build-play -j "$(nproc)" --target zentimullo
# The game opens its songs and sound effects relative to the working directory.
cd build-play/run
exec ./zentimullo "$@"
