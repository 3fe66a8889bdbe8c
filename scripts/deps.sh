#!/usr/bin/env bash
# Installs the Debian packages a step needs, only those missing.
# usage: scripts/deps.sh [group...]   (no group: what the build and the tests need)
set -euo pipefail
groups=("${@:-build}")
packages=()
for g in "${groups[@]}"; do
  case "$g" in
    build) packages+=(build-essential cmake ninja-build pkg-config libsdl2-dev
                      libgtest-dev libgmock-dev libbenchmark-dev unifont) ;;
    fuzz)  packages+=(clang libclang-rt-14-dev) ;;
    bench) packages+=(libgme-dev) ;;
    *) echo "deps.sh: unknown group '$g'" >&2; exit 2 ;;
  esac
done
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
