#!/usr/bin/env bash
# Builds the Debian packages (build/zentimullo_<version>_<arch>.deb, and the GStreamer
# plug-in's build/gstreamer1.0-drx_<version>_<arch>.deb when the plug-in is built) and checks
# them: the files a player needs are in them, lintian finds nothing but what one package for
# the programs, the library and its header must carry, the programs run from the unpacked
# tree, and in a fresh Debian 12 system the song types are known and GStreamer plays a song
# (scripts/fresh_system_check.sh, about 1.5 minutes; NPDRX_FRESH_SYSTEM=0 leaves it out).
# usage: scripts/package.sh [build folder]      (default: build, as scripts/test.sh makes it)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build package
dir="${1:-build}"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
[ -f "$dir/CMakeCache.txt" ] && generator=()
cmake -S . -B "$dir" "${generator[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)" >/dev/null
rm -f "$dir"/zentimullo_*.deb "$dir"/gstreamer1.0-drx_*.deb
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
deb="$(ls "$dir"/zentimullo_*.deb)"
echo "package.sh: built $deb"
plugin_deb="$(ls "$dir"/gstreamer1.0-drx_*.deb 2>/dev/null || true)"
[ -n "$plugin_deb" ] && echo "package.sh: built $plugin_deb"

failures=0
fail() { echo "package.sh: FAILED: $*" >&2; failures=$((failures + 1)); }
contents="$(dpkg-deb --contents "$deb")"
for f in usr/bin/zentimullo usr/bin/drx usr/lib/libnpdrx.so.0 usr/include/npdrx.h usr/lib/pkgconfig/npdrx.pc \
         usr/share/zentimullo/zentimullo.drx usr/share/zentimullo/zmend.drx usr/share/zentimullo/mullo.wav \
         usr/share/zentimullo/mybom.wav usr/share/zentimullo/bossbom.wav usr/share/applications/zentimullo.desktop \
         usr/share/icons/hicolor/32x32/apps/zentimullo.png usr/share/icons/hicolor/64x64/apps/zentimullo.png \
         usr/share/icons/hicolor/128x128/apps/zentimullo.png usr/share/man/man1/zentimullo.1.gz \
         usr/share/man/man1/drx.1.gz usr/share/mime/packages/zentimullo.xml usr/share/applications/drx-play.desktop \
         usr/share/icons/hicolor/48x48/mimetypes/audio-x-drb.png usr/share/icons/hicolor/48x48/mimetypes/audio-x-drx.png; do
  grep -q " \./$f\( \|$\)" <<<"$contents" || fail "$f is not in the package"
done
# The desktop's caches are the system's, made by its triggers: a package never carries them.
grep -E " \./usr/share/(mime/(mime\.cache|globs2?|magic)|applications/mimeinfo\.cache|icons/hicolor/icon-theme\.cache)$" \
  <<<"$contents" && fail "the package carries a cache the system's triggers make"
depends="$(dpkg-deb --field "$deb" Depends)"
grep -q "libsdl2" <<<"$depends" || fail "Depends lacks SDL2: $depends"
grep -q "libsoxr" <<<"$depends" || fail "Depends lacks libsoxr (the song API's resampler): $depends"
grep -q "gstreamer" <<<"$depends" && fail "the game's package must not need GStreamer: $depends"
packages=("$deb")
if [ -n "$plugin_deb" ]; then
  packages+=("$plugin_deb")
  plugins="$(pkg-config --variable=pluginsdir gstreamer-1.0)"
  grep -q " \.$plugins/libgstdrx\.so$" <<<"$(dpkg-deb --contents "$plugin_deb")" ||
    fail "the plug-in is not in $plugins in $plugin_deb"
  plugin_depends="$(dpkg-deb --field "$plugin_deb" Depends)"
  for d in "zentimullo (= $(dpkg-deb --field "$deb" Version))" libgstreamer1.0-0; do
    grep -qF "$d" <<<"$plugin_depends" || fail "the plug-in's Depends lacks $d: $plugin_depends"
  done
fi

# Lintian, less what a single package for programs, library and header brings by design.
if command -v lintian >/dev/null; then
  accepted=(
    link-to-shared-library-in-wrong-package    # the .so link belongs in a -dev package; there is one package
    package-name-doesnt-match-sonames          # likewise: no separate libnpdrx0
    pkg-config-unavailable-for-cross-compilation  # lib/, not the multiarch folder
    maintscript-calls-ldconfig                 # CPack's scripts; the ldconfig trigger is there too
    no-copyright-file no-changelog             # the project states no licence and keeps no changelog yet
    bogus-mail-host                            # set NPDRX_PACKAGE_MAINTAINER for a real maintainer
  )
  tags="$(IFS=,; echo "${accepted[*]}")"
  lintian --allow-root --suppress-tags "$tags" --fail-on error,warning "${packages[@]}" || fail "lintian"
else
  fail "lintian is not installed (scripts/deps.sh package installs it)"
fi

# The unpacked tree's programs find its library and data wherever the tree lies.
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
(cd / && env -u LD_LIBRARY_PATH "$root/usr/bin/drx" render "$root/usr/share/zentimullo/zentimullo.drx" \
   "$root/stage.wav" --seconds 1 >/dev/null) || fail "drx from the package does not render"
# (ldd's output is taken whole first: grep -q leaving a pipe early fails it under pipefail.)
libraries="$(env -u LD_LIBRARY_PATH ldd "$root/usr/bin/zentimullo")"
grep -q "$root/usr/bin/../lib/libnpdrx.so.0" <<<"$libraries" ||
  fail "the packaged game does not find the packaged library"

if [ "$failures" -eq 0 ] && [ "${NPDRX_FRESH_SYSTEM:-1}" != 0 ]; then
  bash scripts/fresh_system_check.sh "${packages[@]}" || fail "the packages in a fresh Debian system"
fi

if [ "$failures" -ne 0 ]; then echo "package.sh: $failures check(s) failed"; exit 1; fi
echo "package.sh: ${packages[*]} passed their checks"
