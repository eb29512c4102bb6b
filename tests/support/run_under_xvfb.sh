#!/usr/bin/env bash
# Runs a command on a private Xvfb display of its own and stops the server
# afterwards: for the few tests that need a real X11 display.
#   run_under_xvfb.sh COMMAND [ARGS...]
set -euo pipefail
fifo=$(mktemp -u)
mkfifo "$fifo"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$fifo"' EXIT
read -r -t 20 display <"$fifo"
export DISPLAY=":$display"
unset QT_QPA_PLATFORM
"$@"
