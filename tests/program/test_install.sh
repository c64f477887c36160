#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
# Installs the build into a scratch prefix and validates what lands there;
# the installed program finds its translations.
# Usage: test_install.sh BUILD-DIR TEXT-PROBE-LIBRARY
set -euo pipefail
build=$1
probe=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

id=org.quorvella.Quorvella
for file in bin/quorvella share/applications/$id.desktop \
            share/icons/hicolor/scalable/apps/$id.svg share/metainfo/$id.metainfo.xml \
            share/man/man1/quorvella.1 share/quorvella/translations/quorvella_en.qm \
            share/quorvella/translations/quorvella_es.qm; do
  [ -e "$prefix/$file" ] || { echo "missing: $file"; exit 1; }
done
[ -x "$prefix/bin/quorvella" ] || { echo "bin/quorvella is not executable"; exit 1; }

desktop-file-validate "$prefix/share/applications/$id.desktop"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
grep -q '^GenericName=Instrument Tuner$' "$prefix/share/applications/$id.desktop"
grep -q '^Categories=AudioVideo;Audio;Music;$' "$prefix/share/applications/$id.desktop"
grep -q '^Comment\[es\]=Afine un instrumento' "$prefix/share/applications/$id.desktop"
grep -q '<summary xml:lang="es">' "$prefix/share/metainfo/$id.metainfo.xml"
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
grep -q '^\.TH QUORVELLA 1' "$prefix/share/man/man1/quorvella.1"

# The installed program in Spanish, from the desktop with no capture device:
# its dialog is translated, so it found the installed translations.
printf 'pcm.other { type null }\n' >"$prefix/asound.conf"
status=0
env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=es_ES.UTF-8 QT_QPA_PLATFORM=offscreen \
  ALSA_CONFIG_PATH="$prefix/asound.conf" LD_PRELOAD="$probe" \
  "$prefix/bin/quorvella" </dev/null >/dev/null 2>"$prefix/err" || status=$?
[ "$status" -eq 1 ] || { echo "installed program: status $status, expected 1"; cat "$prefix/err"; exit 1; }
grep -q '^textprobe box .*text=Quorvella no pudo abrir' "$prefix/err" ||
  { echo "installed program: no Spanish dialog"; cat "$prefix/err"; exit 1; }
echo "installed files valid"
