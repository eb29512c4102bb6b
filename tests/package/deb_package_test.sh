#!/usr/bin/env bash
# Builds the Debian package of this build tree with CPack, unpacks it into a
# scratch root (dpkg-deb -x) and checks it as a distribution would: the
# dependencies, the layout, the desktop entry and AppStream metadata
# validators, and that the installed program starts and finds its decoder.
#   deb_package_test.sh BUILD_DIR PROBE
set -euo pipefail
build=$1 probe=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; fail "cpack"; }
debs=("$scratch"/out/dipbench_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one dipbench_*.deb, got: ${debs[*]}"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for needed in fonts-noto-cjk libfreeimage3 libqt6widgets6 libqt6gui6 libxmp4 libsdl2-2.0-0 libseccomp2 \
    libheif1 libde265-0 libdav1d6 libjxl0.7; do
  [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "Depends lacks $needed"
done

root=$scratch/root
dpkg-deb -x "$deb" "$root"
layout=(
  usr/bin/dipbench
  usr/libexec/dipbench/dipbench-decode
  usr/libexec/dipbench/dipbench-read-heif.so
  usr/libexec/dipbench/dipbench-read-jxl.so
  usr/libexec/dipbench/dipbench-read-bmp.so
  usr/share/applications/dipbench.desktop
  usr/share/icons/hicolor/128x128/apps/dipbench.png
  usr/share/dipbench/help/index.html
  usr/share/metainfo/local.dipbench.DIPBench.metainfo.xml
  usr/share/doc/dipbench/copyright
)
for path in "${layout[@]}"; do [[ -f $root/$path ]] || fail "missing /$path"; done
for program in usr/bin/dipbench usr/libexec/dipbench/dipbench-decode; do
  [[ -x $root/$program ]] || fail "/$program is not executable"
  file -b "$root/$program" | grep -q '^ELF' || fail "/$program is not a program"
done
file -b "$root/usr/share/icons/hicolor/128x128/apps/dipbench.png" | grep -q 'PNG image data, 128 x 128' \
  || fail "the icon is not a 128x128 PNG"
unexpected=$(cd "$root" && find . -type f | grep -v -e '^./usr/bin/' -e '^./usr/libexec/dipbench/' -e '^./usr/share/' || true)
[[ -z $unexpected ]] || fail "files outside the expected folders: $unexpected"

desktop-file-validate "$root/usr/share/applications/dipbench.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/local.dipbench.DIPBench.metainfo.xml"
# The entry starts the installed program and names the installed icon.
grep -qx 'Exec=dipbench' "$root/usr/share/applications/dipbench.desktop" || fail "Exec is not dipbench"
grep -qx 'Icon=dipbench' "$root/usr/share/applications/dipbench.desktop" || fail "Icon is not dipbench"

# The installed program runs (its libraries resolve) until stopped.
status=0
QT_QPA_PLATFORM=offscreen timeout 5 "$root/usr/bin/dipbench" || status=$?
[[ $status -eq 124 ]] || fail "the installed program ended by itself with status $status"

convert -size 40x30 gradient:red-blue "$scratch/probe.png"
"$probe" "$root/usr/bin/dipbench" "$root/usr/libexec/dipbench/dipbench-decode" "$scratch/probe.png"
# The fallback readers are found beside the installed helper.
heif-enc -q 80 "$scratch/probe.png" -o "$scratch/probe.heic" >/dev/null
cjxl -d 0 "$scratch/probe.png" "$scratch/probe.jxl" >/dev/null 2>&1
convert "$scratch/probe.png" "$scratch/probe_v5.bmp"
for image in probe.heic probe.jxl probe_v5.bmp; do
  "$probe" "$root/usr/bin/dipbench" "$root/usr/libexec/dipbench/dipbench-decode" "$scratch/$image"
done
echo "package ok: $(basename "$deb")"
