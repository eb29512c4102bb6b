#!/bin/sh
# Fails when the program needs FreeImage at start-up (DT_NEEDED): it calls a
# function of the library that src/shell/freeimage_functions.inc does not
# list, so the link took the library itself. Names the lines to add.
#   loads_freeimage_on_demand.sh PROGRAM
set -eu
program=$1
needed=$(readelf -d "$program" | grep NEEDED) || { echo "readelf found no libraries in $program" >&2; exit 2; }
echo "$needed" | grep -q "libQt6Widgets" || { echo "no Qt among the needs of $program" >&2; exit 2; }
if echo "$needed" | grep -qi freeimage; then
  echo "$program loads FreeImage at start-up; add to src/shell/freeimage_functions.inc:" >&2
  nm -D --undefined-only "$program" | awk '/FreeImage_/ { print "DIPBENCH_FREEIMAGE_FUNCTION(" $2 ")" }' >&2
  exit 1
fi
