#!/usr/bin/env bash
# The program as a native Wayland client, as on Debian's GNOME session: a
# headless weston (software rendering) is the compositor, WAYLAND_DISPLAY
# and XDG_SESSION_TYPE say Wayland while DISPLAY still names an X server
# (run under run_under_xvfb.sh). Qt must choose its Wayland plug-in, and
# weston's own screenshot must show the window: its colour and the image
# named on the command line.
#   wayland_window.sh PROGRAM
set -euo pipefail
program=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# A runtime folder of our own, private as Wayland requires (CI runs as root
# without a session, so none exists).
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 0700 "$XDG_RUNTIME_DIR"
socket=dipbench-test
weston --backend=headless-backend.so --use-pixman --socket="$socket" --width=800 --height=600 \
  --idle-time=0 --debug >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq 1 100); do [[ -S $XDG_RUNTIME_DIR/$socket ]] && break; sleep 0.1; done
[[ -S $XDG_RUNTIME_DIR/$socket ]] || { cat "$work/weston.log"; fail "weston did not start"; }

convert -size 320x240 xc:'#d02020' "PNG24:$work/photo.png"
export WAYLAND_DISPLAY=$socket XDG_SESSION_TYPE=wayland QT_DEBUG_PLUGINS=1
unset QT_QPA_PLATFORM
[[ -n ${DISPLAY:-} ]] || fail "expected an X display beside Wayland"
"$program" "$work/photo.png" 2>"$work/program.log" &
pids+=($!)

# Weston's screenshooter (allowed by --debug) writes into the current folder.
cd "$work"
found=no
for _ in $(seq 1 60); do
  sleep 0.5
  rm -f wayland-screenshot-*.png
  weston-screenshooter >/dev/null 2>&1 || continue
  shot=$(ls wayland-screenshot-*.png 2>/dev/null | head -n 1)
  [[ -n $shot ]] || continue
  colours=$(convert "$shot" -format %c histogram:info:-)
  image=$(grep -i '#D02020' <<<"$colours" | awk '{print $1+0}' || true)
  window=$(grep -i '#494949' <<<"$colours" | awk '{print $1+0}' || true)
  # The 320x240 image is enlarged to fill most of the window; the window
  # colour letterboxes it.
  if [[ ${image:-0} -gt 50000 && ${window:-0} -gt 5000 ]]; then found=yes; break; fi
done
grep -q 'platforms/libqwayland-[a-z]*\.so" loaded library' program.log \
  || fail "Qt did not load its Wayland platform plug-in"
! grep -q 'platforms/libqxcb\.so" loaded library' program.log || fail "Qt chose X11"
[[ $found == yes ]] || { echo "colours: ${colours:-none}"; fail "the window did not appear on the Wayland output"; }
echo "on Wayland: image ${image} pixels, window colour ${window} pixels"
echo "1 passed, 0 failed"
