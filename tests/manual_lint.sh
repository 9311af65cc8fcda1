#!/bin/sh
# The manual page renders without a single warning from groff and names the version built.
# Status 77 (a skip) when groff is missing.
set -eu
page=$1 version=$2
grep -q "^\.TH TABRIX 1 \"[^\"]*\" \"tabrix $version\"" "$page" ||
  { echo "the manual page's heading does not name tabrix $version"; exit 1; }
command -v groff >/dev/null ||
  { echo "skipped: groff is missing (Debian package groff-base)"; exit 77; }
warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z -Tutf8 "$page" 2>&1)
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi
