#!/usr/bin/env bash
# Runs a command with every locale category set to LOCALE (such as
# de_DE.UTF-8). A fresh Debian machine has no locales beyond C, so a missing
# one is compiled from the locales package's sources into a folder of the
# build tree (no root needed) and found there through LOCPATH.
#   run_in_locale.sh LOCALE GENERATED_DIR COMMAND [ARGS...]
set -euo pipefail
locale=$1 dir=$2
shift 2

available() { [[ -z $(LC_ALL=$1 locale 2>&1 >/dev/null) ]]; }

if ! available "$locale"; then
  export LOCPATH=$dir
  if ! available "$locale"; then
    mkdir -p "$dir"
    name=${locale%%.*} charmap=${locale#*.}
    # localedef warns about harmless details in some sources; its exit
    # status 1 means "written with warnings".
    localedef -i "$name" -f "$charmap" "$dir/$locale" || [[ $? -eq 1 ]]
    available "$locale" || { echo "locale $locale could not be generated" >&2; exit 1; }
  fi
fi
export LC_ALL=$locale LANG=$locale
"$@"
