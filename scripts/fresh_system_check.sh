#!/usr/bin/env bash
# Installs the Debian packages into a fresh Debian 12 system (a debootstrap root, run by
# chroot) the way a user installs them, with apt and its recommended packages, and checks
# what a desktop and a GStreamer player there see: xdg-mime names the song types and
# gst-play-1.0 plays a song through the installed plug-in, found in GStreamer's own folder.
# Needs root, debootstrap and the Debian mirror this machine's apt uses.
# usage: scripts/fresh_system_check.sh PACKAGE.deb...
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 PACKAGE.deb..." >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "fresh_system_check.sh: needs root (debootstrap, chroot)" >&2; exit 1; }
debs=()
for deb in "$@"; do debs+=("$(realpath "$deb")"); done

# The mirror apt is set up with here, from a deb822 .sources file or a one-line list.
mirror="$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | grep -v security | head -n 1)"
[ -n "$mirror" ] || mirror="$(sed -n 's/^deb  *\(\[[^]]*\]  *\)\?\([^ ]*\)  *bookworm .*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n 1)"
[ -n "$mirror" ] || { echo "fresh_system_check.sh: no Debian mirror found in apt's sources" >&2; exit 1; }

root="$(mktemp -d "${TMPDIR:-/tmp}/fresh-debian.XXXXXX")"
log="$root.log"
cleanup() {
  if mountpoint -q "$root/proc"; then umount "$root/proc"; fi
  rm -rf "$root" "$log"
}
trap cleanup EXIT
step() { printf 'fresh_system_check.sh: %s\n' "$1"; }
fail() { echo "fresh_system_check.sh: FAILED: $*" >&2; exit 1; }
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

step "making a fresh Debian 12 system"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$log" 2>&1 || { tail -n 30 "$log" >&2; fail "debootstrap"; }
mount -t proc proc "$root/proc"
# The updates too, as an installed system has them.
if cp /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null; then
  rm -f "$root/etc/apt/sources.list"
fi
mkdir -p "$root/tmp/packages"
cp "${debs[@]}" "$root/tmp/packages/"

step "installing the packages with apt, as a user does (recommended packages too)"
packages=()
for deb in "${debs[@]}"; do packages+=("/tmp/packages/$(basename "$deb")"); done
if ! { in_root apt-get update -qq &&
       in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${packages[@]}" \
         xdg-utils gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-base-apps; } >>"$log" 2>&1; then
  tail -n 30 "$log" >&2
  fail "apt-get install"
fi

step "checking the song types and playing a song"
in_root sh -c 'cd /tmp && cp /usr/share/zentimullo/zentimullo.drx x.drx && drx compile x.drx -o x.drb' ||
  fail "drx compile in the fresh system"
for file_type in "x.drb audio/x-drb" "x.drx audio/x-drx"; do
  set -- $file_type
  found="$(in_root sh -c "cd /tmp && xdg-mime query filetype $1")"
  [ "$found" = "$2" ] || fail "xdg-mime query filetype $1 says '$found', not $2"
done
inspect="$(in_root gst-inspect-1.0 drxdec 2>&1)" || fail "gst-inspect-1.0 drxdec: $inspect"
# (Debian's /lib is /usr/lib: GStreamer names the folder either way.)
plugins="$(pkg-config --variable=pluginsdir gstreamer-1.0)"
grep -Eq "Filename +(/usr)?${plugins#/usr}/libgstdrx.so" <<<"$inspect" ||
  fail "the plug-in is not in GStreamer's own folder: $inspect"
played="$(in_root gst-play-1.0 --no-interactive --audiosink="filesink location=/tmp/played.raw" /tmp/x.drb 2>&1)" ||
  fail "gst-play-1.0 x.drb: $played"
grep -q "Reached end of play list" <<<"$played" || fail "gst-play-1.0 did not play to the end: $played"
in_root drx render /tmp/x.drb /tmp/rendered.wav --loops 2 --fade 8 >/dev/null 2>&1 || fail "drx render"
want=$(( $(stat -c %s "$root/tmp/rendered.wav") - 44 ))
got="$(stat -c %s "$root/tmp/played.raw")"
[ "$got" -eq "$want" ] || fail "gst-play-1.0 played $got bytes of samples, drx render gives $want"
cmp -s <(tail -c "$want" "$root/tmp/rendered.wav") "$root/tmp/played.raw" ||
  fail "gst-play-1.0 played other samples than drx render gives"
step "passed: xdg-mime names both types, gst-play-1.0 plays x.drb ($((got / 4)) frames, as drx render)"
