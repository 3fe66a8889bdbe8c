#!/usr/bin/env bash
# Installs the Debian packages a step needs, only those missing.
# usage: scripts/deps.sh [group...]   (no group: what the build needs)
set -euo pipefail
groups=("${@:-build}")
packages=()
for g in "${groups[@]}"; do
  case "$g" in
    build) packages+=(build-essential cmake ninja-build pkg-config libsdl2-dev
                      libgtest-dev libgmock-dev libbenchmark-dev unifont libsoxr-dev
                      libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev) ;;  # the GStreamer plug-in
    fuzz)  packages+=(clang libclang-rt-14-dev) ;;
    test)  packages+=(xvfb x11-utils xdotool imagemagick man-db desktop-file-utils
                      vim python3  # vim, python3: the editor-support checks
                      abcmidi python3-mido  # MIDI files of other programs for drx import
                      # the GStreamer plug-in's and the song types' checks (wavenc is in -good)
                      gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-base-apps
                      gstreamer1.0-plugins-good shared-mime-info xdg-utils libfile-mimeinfo-perl
                      libglib2.0-bin) ;;
    package) packages+=(dpkg-dev file lintian debootstrap) ;;  # debootstrap: the fresh-system check
    bench-desktop) packages+=(xvfb x11-utils xdotool pulseaudio pulseaudio-utils) ;;
    web)   packages+=(clang-14 lld-14 wasi-libc libc++-14-dev-wasm32 libclang-rt-14-dev-wasm32
                      binaryen esbuild chromium-headless-shell python3 firefox-esr pulseaudio nodejs) ;;
    bench) packages+=(libgme-dev) ;;
    *) echo "deps.sh: unknown group '$g'" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" == *"install ok installed"* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
install=(apt-get install -y -qq --no-install-recommends "${missing[@]}")
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "deps.sh: these Debian packages are missing: ${missing[*]}" >&2
    echo "deps.sh: install them as root, then run this again:" >&2
    echo "  su -c 'apt-get update && apt-get install --no-install-recommends ${missing[*]}'" >&2
    exit 1
  fi
  as_root=(sudo)
fi
# apt's progress goes to a log, shown only when something fails.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
echo "deps.sh: installing ${#missing[@]} packages: ${missing[*]}"
if ! { "${as_root[@]}" apt-get update -qq &&
       "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${install[@]}"; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "deps.sh: apt-get failed; the packages were: ${missing[*]}" >&2
  exit 1
fi
