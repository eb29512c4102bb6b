#!/usr/bin/env bash
# The real program from a shell: --help and --version answer without any
# display, an unknown option is refused with status 2, and `dipbench FILE`
# on the Xvfb display shows FILE.
#   command_line_run.sh PROGRAM VERSION
set -euo pipefail
program=$1 version=$2
work=$(mktemp -d)
pid=
trap '[[ -n $pid ]] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)

out=$("${headless[@]}" "$program" --version 2>"$work/err") || fail "--version failed"
[[ $out == "dipbench $version" ]] || fail "--version printed '$out'"
[[ ! -s $work/err ]] || fail "--version wrote to stderr: $(cat "$work/err")"

out=$("${headless[@]}" "$program" --help 2>"$work/err") || fail "--help failed"
grep -q 'Usage: .*dipbench \[options\] \[file\]' <<<"$out" || fail "--help printed: $out"
grep -q -- '--version' <<<"$out" || fail "--help does not list --version"

status=0
out=$(QT_QPA_PLATFORM=offscreen "$program" --bogus 2>"$work/err") || status=$?
[[ $status -eq 2 ]] || fail "an unknown option ended with status $status"
[[ -z $out ]] || fail "an unknown option printed to stdout: $out"
grep -q "bogus" "$work/err" || fail "stderr does not name the option: $(cat "$work/err")"

# A file named on the command line is open when the window appears.
convert -size 320x240 xc:'#d02020' "PNG24:$work/photo.png"
cd "$work"
"$program" photo.png &
pid=$!
for _ in $(seq 1 100); do
  xwininfo -root -tree | grep -q 'DIPBench' && break
  sleep 0.2
done
xwininfo -root -tree | grep -q 'DIPBench' || fail "no DIPBench window appeared"
shown=no
for _ in $(seq 1 50); do
  sleep 0.2
  xwd -root -silent >"$work/screen.xwd"
  # The middle of the screen is the middle of the maximized window's image.
  colour=$(convert "$work/screen.xwd" -crop 1x1+640+512 -depth 8 txt:- | tail -n 1)
  grep -qi '#D02020' <<<"$colour" && { shown=yes; break; }
done
[[ $shown == yes ]] || fail "the named file is not shown: $colour"
echo "1 passed, 0 failed"
