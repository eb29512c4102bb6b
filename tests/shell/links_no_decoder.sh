#!/bin/sh
# Fails when the executable given imports any of FreeImage's loaders
# (FreeImage_Load, FreeImage_LoadFromHandle, FreeImage_LoadFromMemory…):
# decoding belongs in the sandboxed helper alone.
# The program's calls go either to the library's imports or, where it loads
# the library on demand, to trampolines of the same names: both are listed.
set -eu
program=$1
symbols=$(nm "$program") || { echo "nm could not read $program" >&2; exit 2; }
# A program that imports nothing of FreeImage says nothing about the check.
echo "$symbols" | grep -q 'FreeImage_' || { echo "no FreeImage imports seen in $program" >&2; exit 2; }
if echo "$symbols" | grep 'FreeImage_Load'; then
  echo "$program links a decoder of its own" >&2
  exit 1
fi
