#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
# Puts Debian's PulseAudio daemon into DEST/root for the end-to-end test on
# PulseAudio, without installing it: installing the package would remove
# pipewire-alsa, which the test on PipeWire needs. The libraries it loads
# come from the test group of scripts/install-deps.
#
# Fetches the package with `apt-get download` and unpacks it with `dpkg -x`.
# Does nothing when DEST/root already holds the daemon. When the package
# cannot be had (no network, no apt) it writes the reason to DEST/unavailable
# and still succeeds: the test then skips and says why.
# Usage: fetch-pulseaudio.sh DEST
set -uo pipefail
dest=${1:?usage: $0 DEST}
daemon=usr/bin/pulseaudio
# A slow mirror is waited for; a dead network fails fast.
fetch_timeout=180
[ -x "$dest/root/$daemon" ] && exit 0

mkdir -p "$dest" || exit 1
rm -rf "$dest/root" "$dest/unpacked" "$dest/unavailable"
log=$dest/fetch.log
: >"$log"
work=$(mktemp -d "$dest/download.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
# As root, apt-get downloads as its sandbox user _apt, which cannot write a
# directory private to root: let it write this one.
chmod 0777 "$work"

unavailable() {
  echo "$1 (see $log)" >"$dest/unavailable"
  echo "PulseAudio for the tests: $1; the PulseAudio tests will skip" >&2
  exit 0
}

command -v apt-get >/dev/null && command -v dpkg >/dev/null ||
  unavailable "no apt-get or dpkg on this machine"

# The daemon shares libpulsecommon with the installed client library, so the
# same version is wanted; the archive may have moved on, then its own one.
version=$(dpkg-query -W -f='${Version}' libpulse0 2>/dev/null || true)
download() {
  (cd "$work" && timeout "$fetch_timeout" apt-get download \
    -o Acquire::Retries=0 "$@") >>"$log" 2>&1
}
if ! { [ -n "$version" ] && download "pulseaudio=$version"; } && ! download pulseaudio; then
  unavailable "apt-get download pulseaudio failed"
fi
package=$(find "$work" -maxdepth 1 -name 'pulseaudio_*.deb' | head -n 1)
[ -n "$package" ] || unavailable "apt-get download left no pulseaudio package"
# Unpacked beside and then moved, so that a half-unpacked tree never counts.
dpkg -x "$package" "$dest/unpacked" >>"$log" 2>&1 || unavailable "dpkg -x failed"
[ -x "$dest/unpacked/$daemon" ] || unavailable "the package holds no $daemon"
mv "$dest/unpacked" "$dest/root"
echo "PulseAudio for the tests: $(basename "$package") in $dest/root" >>"$log"
