#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
# Installs the build into a scratch prefix and validates what lands there.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.quorvella.Quorvella
for file in bin/quorvella share/applications/$id.desktop \
            share/icons/hicolor/scalable/apps/$id.svg share/metainfo/$id.metainfo.xml \
            share/man/man1/quorvella.1; do
  [ -e "$prefix/$file" ] || { echo "missing: $file"; exit 1; }
done
[ -x "$prefix/bin/quorvella" ] || { echo "bin/quorvella is not executable"; exit 1; }

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
grep -q '^GenericName=Instrument Tuner$' "$prefix/share/applications/$id.desktop"
grep -q '^Categories=AudioVideo;Audio;Music;$' "$prefix/share/applications/$id.desktop"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
grep -q '^\.TH QUORVELLA 1' "$prefix/share/man/man1/quorvella.1"
echo "installed files valid"
