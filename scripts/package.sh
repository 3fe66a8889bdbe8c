#!/usr/bin/env bash
# Builds the Debian package (build/zentimullo_<version>_<arch>.deb) and checks it: the files
# a player needs are in it, lintian finds nothing but what one package for the programs, the
# library and its header must carry, and its programs run from the unpacked tree.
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
rm -f "$dir"/zentimullo_*.deb
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$dir/cpack.log" >&2; exit 1; }
deb="$(ls "$dir"/zentimullo_*.deb)"
echo "package.sh: built $deb"

failures=0
fail() { echo "package.sh: FAILED: $*" >&2; failures=$((failures + 1)); }
contents="$(dpkg-deb --contents "$deb")"
for f in usr/bin/zentimullo usr/bin/drx usr/lib/libnpdrx.so.0 usr/include/npdrx.h usr/lib/pkgconfig/npdrx.pc \
         usr/share/zentimullo/zentimullo.drx usr/share/zentimullo/zmend.drx usr/share/zentimullo/mullo.wav \
         usr/share/zentimullo/mybom.wav usr/share/zentimullo/bossbom.wav usr/share/applications/zentimullo.desktop \
         usr/share/icons/hicolor/32x32/apps/zentimullo.png usr/share/icons/hicolor/64x64/apps/zentimullo.png \
         usr/share/icons/hicolor/128x128/apps/zentimullo.png usr/share/man/man1/zentimullo.1.gz \
         usr/share/man/man1/drx.1.gz; do
  grep -q " \./$f\( \|$\)" <<<"$contents" || fail "$f is not in the package"
done
depends="$(dpkg-deb --field "$deb" Depends)"
grep -q "libsdl2" <<<"$depends" || fail "Depends lacks SDL2: $depends"
grep -q "libsoxr" <<<"$depends" || fail "Depends lacks libsoxr (the song API's resampler): $depends"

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
  lintian --allow-root --suppress-tags "$tags" --fail-on error,warning "$deb" || fail "lintian"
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

if [ "$failures" -ne 0 ]; then echo "package.sh: $failures check(s) failed"; exit 1; fi
echo "package.sh: $deb passed its checks"
