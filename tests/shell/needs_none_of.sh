#!/bin/sh
# Fails when the executable given needs (DT_NEEDED) a shared library whose
# name matches FORBIDDEN; SEEN must match one of its libraries, so that an
# empty or unreadable list proves nothing.
#   needs_none_of.sh EXECUTABLE SEEN FORBIDDEN
set -eu
file=$1 seen=$2 forbidden=$3
needed=$(readelf -d "$file" | grep NEEDED) || { echo "readelf found no libraries in $file" >&2; exit 2; }
echo "$needed" | grep -Eq "$seen" || { echo "no library matching $seen among the needs of $file" >&2; exit 2; }
if echo "$needed" | grep -Ei "$forbidden"; then
  echo "$file needs the libraries above" >&2
  exit 1
fi
