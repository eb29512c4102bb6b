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
  usr/libexec/dipbench/dipbench
  usr/libexec/dipbench/dipbench-decode
  usr/libexec/dipbench/dipbench-write-jpeg
  usr/libexec/dipbench/dipbench-read-heif.so
  usr/libexec/dipbench/dipbench-read-jxl.so
  usr/libexec/dipbench/dipbench-read-bmp.so
  usr/libexec/dipbench/dipbench-music.so
  usr/share/applications/dipbench.desktop
  usr/share/icons/hicolor/128x128/apps/dipbench.png
  usr/share/dipbench/help/index.html
  usr/share/metainfo/local.dipbench.DIPBench.metainfo.xml
  usr/share/doc/dipbench/copyright
)
for path in "${layout[@]}"; do [[ -f $root/$path ]] || fail "missing /$path"; done
for program in usr/bin/dipbench usr/libexec/dipbench/dipbench usr/libexec/dipbench/dipbench-decode \
    usr/libexec/dipbench/dipbench-write-jpeg; do
  [[ -x $root/$program ]] || fail "/$program is not executable"
  file -b "$root/$program" | grep -q '^ELF' || fail "/$program is not a program"
done
file -b "$root/usr/share/icons/hicolor/128x128/apps/dipbench.png" | grep -q 'PNG image data, 128 x 128' \
  || fail "the icon is not a 128x128 PNG"
unexpected=$(cd "$root" && find . -type f | grep -v -e '^./usr/bin/' -e '^./usr/libexec/dipbench/' -e '^./usr/share/' || true)
[[ -z $unexpected ]] || fail "files outside the expected folders: $unexpected"

desktop-file-validate "$root/usr/share/applications/dipbench.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/local.dipbench.DIPBench.metainfo.xml"
# The entry starts the installed program on the file it is given and names
# the installed icon.
entry=$root/usr/share/applications/dipbench.desktop
grep -qx 'Exec=dipbench %f' "$entry" || fail "Exec is not 'dipbench %f'"
grep -qx 'Icon=dipbench' "$entry" || fail "Icon is not dipbench"

# A desktop offers the program for the image types it reads: with the entry
# installed and the MIME cache built, as a package's trigger does, the
# freedesktop lookup names it for them (only the scratch root is searched,
# and xdg-mime works as on a desktop it does not know).
update-desktop-database "$root/usr/share/applications"
mkdir -p "$scratch/home/.config" "$scratch/home/.local/share" "$scratch/config-dirs"
for type in image/heic image/heif image/avif image/jxl image/jpeg image/png image/x-portable-pixmap \
    image/x-tga image/vnd.adobe.photoshop image/x-exr image/jp2; do
  handler=$(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID \
    HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share" \
    XDG_CONFIG_DIRS="$scratch/config-dirs" XDG_DATA_DIRS="$root/usr/share" xdg-mime query default "$type")
  [[ $handler == dipbench.desktop ]] || fail "xdg-mime names '$handler' for $type, not dipbench.desktop"
done

# The desktop's browser shows the help page; on Wayland (Debian's GNOME
# session) the program runs natively with Qt's Wayland plug-in.
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
for wanted in xdg-utils qt6-wayland; do
  [[ ", $recommends," == *", $wanted"[\ ,]* ]] || fail "Recommends lacks $wanted"
done

# The installed command (the launcher) starts the installed program, which
# runs (its libraries resolve) until stopped.
status=0
QT_QPA_PLATFORM=offscreen timeout 5 "$root/usr/bin/dipbench" || status=$?
[[ $status -eq 124 ]] || fail "the installed program ended by itself with status $status"
# It tells the package's version, without a display.
version=$(dpkg-deb -f "$deb" Version)
told=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/dipbench" --version)
[[ $told == "dipbench $version" ]] || fail "--version says '$told', the package is $version"

# The program looks for its decoder from where it runs, the private folder.
convert -size 40x30 gradient:red-blue "$scratch/probe.png"
"$probe" "$root/usr/libexec/dipbench/dipbench" "$root/usr/libexec/dipbench/dipbench-decode" "$scratch/probe.png"
# The fallback readers are found beside the installed helper.
heif-enc -q 80 "$scratch/probe.png" -o "$scratch/probe.heic" >/dev/null
cjxl -d 0 "$scratch/probe.png" "$scratch/probe.jxl" >/dev/null 2>&1
convert "$scratch/probe.png" "$scratch/probe_v5.bmp"
for image in probe.heic probe.jxl probe_v5.bmp; do
  "$probe" "$root/usr/libexec/dipbench/dipbench" "$root/usr/libexec/dipbench/dipbench-decode" "$scratch/$image"
done
echo "package ok: $(basename "$deb")"
