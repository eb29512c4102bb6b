#!/bin/sh
# Fails when the launcher given needs any of Qt's libraries: it only sets
# the environment and starts the program, which then loads Qt once.
set -eu
launcher=$1
needed=$(readelf -d "$launcher" | grep NEEDED) || { echo "readelf found no libraries in $launcher" >&2; exit 2; }
# A launcher that needs nothing says nothing about the check.
echo "$needed" | grep -q 'libc\.so' || { echo "no C library among the needs of $launcher" >&2; exit 2; }
if echo "$needed" | grep -i 'qt'; then
  echo "$launcher links Qt" >&2
  exit 1
fi
