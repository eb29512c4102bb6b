#!/usr/bin/env bash
# Files dragged from another program onto the real window over the X
# server's drag-and-drop protocol: a drag of two files is refused and
# changes nothing; a drag of one opens it.
#   drop_run.sh PROGRAM DRAG_SOURCE
set -euo pipefail
program=$1 source=$2
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

centre() {
  xwd -root -silent >"$work/screen.xwd"
  convert "$work/screen.xwd" -crop 1x1+500+450 -depth 8 txt:- | tail -n 1
}
# Presses on the source, moves across to the middle of the window, releases.
drag() {
  "$source" "$@" &
  local pid=$!
  sleep 1.5
  xdotool mousemove 1100 870 && sleep 0.3 && xdotool mousedown 1 && sleep 0.3
  for point in "1050 850" "900 700" "700 550" "600 500" "590 490"; do
    xdotool mousemove $point
    sleep 0.3
  done
  xdotool mouseup 1
  sleep 0.5
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
# Waits up to 10 s for the middle of the screen to show `colour`.
shows() {
  for _ in $(seq 1 50); do
    grep -qi "$1" <<<"$(centre)" && return 0
    sleep 0.2
  done
  return 1
}

convert -size 320x240 xc:'#d02020' "PNG24:$work/red.png"
convert -size 320x240 xc:'#2040d0' "PNG24:$work/blue.png"
"$program" &
pids+=($!)
for _ in $(seq 1 100); do
  xwininfo -root -tree | grep -q 'DIPBench' && break
  sleep 0.2
done
xwininfo -root -tree | grep -q 'DIPBench' || fail "no DIPBench window appeared"
shows '#494949' || fail "the empty window does not show its colour: $(centre)"

drag "$work/red.png" "$work/blue.png"
sleep 1
grep -qi '#494949' <<<"$(centre)" || fail "a drop of two files changed the window: $(centre)"

drag "$work/red.png"
shows '#D02020' || fail "the dropped file is not shown: $(centre)"
echo "1 passed, 0 failed"
