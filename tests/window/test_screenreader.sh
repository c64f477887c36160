#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
# The real program's reading through at-spi, as a screen reader hears it,
# on a private session bus, a private at-spi bus and a private X server.
# Usage: test_screenreader.sh PROGRAM [PROBE]: with the test probe library,
# the large reading (shown through the probe) instead of the compact one.
# Skipped (status 77) without Xvfb, dbus-daemon, at-spi2-core or
# python3-pyatspi.
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1
probe=${2:-}
launcher=/usr/libexec/at-spi-bus-launcher
python=/usr/bin/python3
for tool in Xvfb dbus-daemon "$launcher" "$python"; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done
"$python" -c 'import pyatspi' 2>/dev/null || { echo "skipped: no python3-pyatspi"; exit 77; }

work=$(mktemp -d)
xvfb=""
bus=""
spi=""
stop() {
  for pid in "$@"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap 'stop $spi $bus $xvfb; rm -rf "$work"' EXIT

# Two notes a whole tone apart, 0.6 s each, then A3 31 cents flat (216 Hz)
# for much longer than the test runs: the file is read as fast as the window
# takes it, so the notes change many times a second.
"$python" - "$work/sound.raw" <<'PY'
import array, math, sys
rate, samples = 8000, array.array("h")
def tone(hz, seconds):
    samples.extend(int(8000 * math.sin(2 * math.pi * hz * n / rate)) for n in range(int(seconds * rate)))
for _ in range(15):
    tone(440.0, 0.6)
    tone(493.88, 0.6)
tone(216.0, 1200)
samples.tofile(open(sys.argv[1], "wb"))
PY
printf 'pcm.!default { type file; slave.pcm { type null }; file "/dev/null"; infile "%s"; format "raw" }\n' \
  "$work/sound.raw" >"$work/asound.conf"

# No reset as the last client goes, so that the root window keeps the
# at-spi bus's address set below.
start_xvfb "$work" 800x600 -noreset || exit 1
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
dbus-daemon --session --nofork --address="unix:path=$work/session" >"$work/dbus.log" 2>&1 &
bus=$!
for _ in $(seq 100); do [ -S "$work/session" ] && break; sleep 0.05; done
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/session
# The at-spi bus and its registry, for this session only.
"$launcher" --launch-immediately >"$work/spi.log" 2>&1 &
spi=$!
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.05
done
# Accessibility on, as a screen reader switches it on.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.freedesktop.DBus.Properties.Set string:org.a11y.Status string:IsEnabled variant:boolean:true \
  >/dev/null
export DISPLAY=$display
# Where Qt looks for the at-spi bus first, as the desktop's session sets it:
# the root window's AT_SPI_BUS. (Asked on the session bus instead, Qt 5
# connects too late, after it tried to register the program.)
address=$(dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
  org.a11y.Bus.GetAddress | awk -F'"' '/string/ { print $2 }')
"$python" - "$address" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XInternAtom.restype = ctypes.c_ulong
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong,
                              ctypes.c_int, ctypes.c_int, ctypes.c_char_p, ctypes.c_int]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
value = sys.argv[1].encode()
XA_STRING, PROP_MODE_REPLACE = 31, 0
x.XChangeProperty(display, x.XDefaultRootWindow(display), x.XInternAtom(display, b"AT_SPI_BUS", 0),
                  XA_STRING, 8, PROP_MODE_REPLACE, value, len(value))
x.XCloseDisplay(display)
PY
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ALSA_CONFIG_PATH=$work/asound.conf
if [ -n "$probe" ]; then
  # The large reading, chosen through its action as the window opens.
  LD_PRELOAD=$probe QUORVELLA_PROBE_VIEW=large "$python" "$(dirname "$0")/screenreader.py" \
    "$program" large
else
  "$python" "$(dirname "$0")/screenreader.py" "$program"
fi
