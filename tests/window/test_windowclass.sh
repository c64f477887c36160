#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
# The real program's window on a real X server: the class in its WM_CLASS is
# the one the desktop entry's StartupWMClass names, so that the desktop
# matches the window to its entry, and the window carries an icon.
# Usage: test_windowclass.sh PROGRAM DESKTOP-ENTRY. Skipped (status 77)
# without Xvfb, xprop and xwininfo.
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1
entry=$2
for tool in Xvfb xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

work=$(mktemp -d)
xvfb=""
tuner=""
cleanup() {
  for pid in $tuner $xvfb; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

start_xvfb "$work" 1280x1024 || exit 1
export DISPLAY=$display

# Endless silence through ALSA's file plugin stands in for a microphone.
printf 'pcm.!default { type file; slave.pcm { type null }; file "/dev/null"; infile "/dev/zero"; format "raw" }\n' \
  >"$work/asound.conf"
ALSA_CONFIG_PATH="$work/asound.conf" "$program" -platform xcb >"$work/out.log" 2>&1 &
tuner=$!

window=""
for wait in $(seq 400); do
  window=$(xwininfo -root -tree | awk '/"Tuner": \(/ { print $1; exit }')
  [ -n "$window" ] && break
  kill -0 "$tuner" 2>/dev/null || { cat "$work/out.log"; echo "the program ended"; exit 1; }
  sleep 0.05
done
[ -n "$window" ] || { cat "$work/out.log"; echo "no window appeared"; exit 1; }

# WM_CLASS(STRING) = "instance", "class"
class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
expected=$(sed -n 's/^StartupWMClass=//p' "$entry")
echo "WM_CLASS class: '$class', StartupWMClass: '$expected'"
[ -n "$expected" ] || { echo "the desktop entry has no StartupWMClass"; exit 1; }
[ "$class" = "$expected" ] || { echo "the window's class is not the entry's"; exit 1; }

# The window can be listed before the toolkit has set its icon on it.
icon=""
for wait in $(seq 200); do
  if xprop -id "$window" _NET_WM_ICON | grep -q 'Icon ('; then
    icon=yes
    break
  fi
  sleep 0.05
done
[ -n "$icon" ] || { echo "the window has no icon"; exit 1; }
echo "window class and icon match the desktop entry"
