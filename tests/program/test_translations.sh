#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
# The translations in the tree hold every text of the sources, each one
# finished, and no text the sources have lost: lupdate run over the sources
# into copies of them finds nothing new and nothing gone.
# Usage: test_translations.sh SOURCE-DIR LUPDATE
set -euo pipefail
source=$1
lupdate=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$source"/translations/quorvella_*.ts "$work/"
(cd "$source" && "$lupdate" -silent -locations none src -ts "$work"/quorvella_*.ts)

failures=0
for ts in "$work"/quorvella_*.ts; do
  name=$(basename "$ts")
  # The source text of each message marked unfinished (new, or changed
  # since it was translated) or vanished (gone from the sources).
  awk -v name="$name" '
    /<source>/ { source = $0; sub(/.*<source>/, "", source); sub(/<\/source>.*/, "", source) }
    /type="unfinished"/ { print name ": untranslated: " source }
    /type="vanished"|type="obsolete"/ { print name ": no longer in the sources: " source }
  ' "$ts" >"$work/$name.faults"
  if [ -s "$work/$name.faults" ]; then
    cat "$work/$name.faults"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] && echo "translations: every text translated"
exit $((failures > 0))
