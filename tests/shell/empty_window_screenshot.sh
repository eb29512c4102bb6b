#!/usr/bin/env bash
# Starts the real program on the Xvfb display, checks that its window has
# the program's icon, takes a screenshot with a real X11 client and checks
# that the empty client area shows the window colour.
set -euo pipefail
program=$1
shot=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$shot"' EXIT
"$program" &
pid=$!
for _ in $(seq 1 100); do
  xwininfo -root -tree | grep -q 'DIPBench' && break
  sleep 0.2
done
xwininfo -root -tree | grep -q 'DIPBench' || { echo "no DIPBench window appeared"; exit 1; }
# The window carries the program's icon (set once its first frame is up).
# Whole outputs are read first: a reader that stops early would end the
# writer with SIGPIPE, which pipefail counts as a failure.
tree=$(xwininfo -root -tree)
window=$(awk '/DIPBench/ { print $1; exit }' <<<"$tree")
icon=
for _ in $(seq 1 50); do
  icon=$(xprop -id "$window" _NET_WM_ICON 2>/dev/null || true)
  [[ $icon == *'Icon (128 x 128)'* ]] && break
  sleep 0.2
done
[[ $icon == *'Icon (128 x 128)'* ]] || { echo "the window has no 128x128 icon"; exit 1; }
sleep 1
xwd -root -silent > "$shot/screen.xwd"
# The middle of the client area: no image is held, so it is RGB (73, 73, 73).
colour=$(convert "$shot/screen.xwd" -crop 1x1+300+250 -depth 8 txt:- | tail -n 1)
echo "$colour"
grep -q '#494949' <<<"$colour" || { echo "expected the window colour #494949"; exit 1; }
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "1 passed, 0 failed"
