#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
# The capture advice that the program and scripts/run read
# (data/captureadvice.tsv) and the README's "When it does not start" table
# say the same, row by row and in the same order: each "Capture open error"
# row of the README names the table row's reason and ALSA's words, and has
# its meaning and what to do word for word: the README marks code as code,
# the table puts a command in single quotes, and neither mark counts.
# Every row has all six fields.
# Usage: test_advicetable.sh SOURCE-DIR
set -euo pipefail
table=$1/data/captureadvice.tsv
readme=$1/README.md
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

# The table's rows: six fields, none empty.
grep -v '^#' "$table" >"$work/rows"
awk -F'\t' 'NF != 6 { print "row " NR ": " NF " fields"; next }
  { for (i = 1; i <= 6; ++i) if ($i == "") print "row " NR ": field " i " is empty" }' \
  "$work/rows" >"$work/malformed"
[ ! -s "$work/malformed" ] || fail "$(cat "$work/malformed")"

# The README's rows that begin with a capture open error, code marks dropped,
# as three tab-separated cells.
awk '/^## When it does not start/ { inside = 1; next } /^#/ { inside = 0 }
  inside && /^\| `Capture open error:/' "$readme" |
  tr -d '`' | sed 's/^| //; s/ |$//; s/ | /\t/g' >"$work/readme"

[ "$(wc -l <"$work/rows")" -eq "$(wc -l <"$work/readme")" ] ||
  fail "the table has $(wc -l <"$work/rows") rows, the README $(wc -l <"$work/readme")"

# The table's fields with the quotes around commands dropped: a quote
# that opens after a space or a parenthesis and closes before one, or before
# punctuation or the end (an apostrophe, as in "Debian's", does neither).
unquote() { sed -E "s/(^|[ (])'([^']*)'([ );.,]|\$)/\1\2\3/g" <<<"$1"; }

row=0
while IFS=$'\t' read -r reason words meaning todo _ && IFS=$'\t' read -r seen said does <&3; do
  row=$((row + 1))
  if [ "$reason" != "*" ]; then
    [[ "$seen" == *"Capture open error: $reason"* ]] || fail "row $row: the README's '$seen' is not '$reason'"
  fi
  if [ "$words" != "*" ]; then
    [[ "$seen" == *"$words"* ]] || fail "row $row: the README's '$seen' does not name '$words'"
  fi
  meaning=$(unquote "$meaning")
  todo=$(unquote "$todo")
  [ "$said" = "$meaning" ] || fail "row $row: the README means '$said', the table '$meaning'"
  [ "$does" = "$todo" ] || fail "row $row: the README does '$does', the table '$todo'"
done <"$work/rows" 3<"$work/readme"

[ "$failures" -eq 0 ] && echo "advice table: the README agrees"
exit $((failures > 0))
