#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
# scripts/run against stand-ins for the packages check, cmake and the
# program: what it says after each "Capture open error: " reason, and that
# the program's output and exit status come through unchanged.
# Usage: test_run.sh SOURCE-DIR
set -euo pipefail
script=$1/scripts/run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/build/src"

# Every package installed; cmake does nothing.
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
# The program prints $PROGRAM_OUTPUT and ends with $PROGRAM_STATUS, as the
# tuner does when the capture cannot be opened.
cat >"$work/build/src/quorvella" <<'SH'
#!/bin/sh
printf '%b' "$PROGRAM_OUTPUT"
exit "$PROGRAM_STATUS"
SH
printf '#!/bin/sh\nexec sleep 30\n' >"$work/build/quorvella_demotone"
chmod +x "$work/bin/"* "$work/build/src/quorvella" "$work/build/quorvella_demotone"

failures=0
fail() { echo "FAIL $1"; cat "$work/out" "$work/err"; failures=$((failures + 1)); }
# run NAME EXPECTED-STATUS OUTPUT STATUS [ARGS...]
run() {
  local name=$1 expected=$2
  local status=0
  PROGRAM_OUTPUT=$3 PROGRAM_STATUS=$4 QUORVELLA_BUILD_DIR="$work/build" PATH="$work/bin:$PATH" \
    bash "$script" "${@:5}" >"$work/out" 2>"$work/err" || status=$?
  [ "$status" -eq "$expected" ] || { fail "$name: status $status, expected $expected"; return 1; }
}
expect() { # NAME FILE TEXT: TEXT is one whole line of FILE
  grep -qxF -- "$3" "$2" || fail "$1: no line '$3'"
}

demo="Or try the demo, which needs no microphone: scripts/run --demo E2"
# reason | the start of what it means | what to do: the README's table, row by row
while IFS='|' read -r reason meaning todo; do
  run "$reason" 1 "Capture open error: $reason\n" 1 || continue
  expect "$reason" "$work/out" "Capture open error: $reason"
  expect "$reason" "$work/err" "Quorvella could not open a capture device, so no window was shown."
  grep -q "^What it means: $meaning" "$work/err" || fail "$reason: meaning is not '$meaning...'"
  expect "$reason" "$work/err" "What to do: $todo"
  expect "$reason" "$work/err" "$demo"
done <<'CASES'
Host is down|"default" is PipeWire, and PipeWire cannot be reached|Start PipeWire and WirePlumber ('systemctl --user start pipewire wireplumber') and run the tuner as the desktop's user.
Connection refused|"default" is set to PulseAudio outright|Start PulseAudio ('pulseaudio --start'), or remove that setting.
No such file or directory|"default" is a sound card that is not there|Check 'arecord -l'; plug the microphone in; start the sound server; correct the number.
No such device|ALSA_CARD names a card that is not there|Use a name or number from 'arecord -l'.
Input/output error|PulseAudio refused the recording|Pick a name from 'pactl list short sources'.
Invalid argument|The "default" device cannot record 16-bit mono at 8000 Hz|Put a plug in front of it in ~/.asoundrc, for instance: pcm.!default { type plug slave.pcm "hw:1,0" }
Device or resource busy|ALSA could not open its "default" capture device, for the reason above|Check that 'arecord -l' lists a capture device and that the sound server runs; the README's "When it does not start" has more.
CASES

# ALSA's details on standard error come first; the reason is the program's line.
run "details first" 1 "ALSA lib pcm.c: cannot find card '1'\nCapture open error: No such device\n" 1 &&
  expect "details first" "$work/err" "What to do: Use a name or number from 'arecord -l'."

# A window that was shown and closed, or a signal: no advice, the status as it was.
for status in 0 130; do
  run "status $status" "$status" "Welcome to Quorvella.\n" "$status" &&
    expect "status $status" "$work/out" "Welcome to Quorvella." &&
    { [ ! -s "$work/err" ] || fail "status $status: advice given"; }
done

# The demo needs no device: a failure there gets no advice about one.
run "demo" 1 "Capture open error: Invalid argument\n" 1 --demo A2 &&
  expect "demo" "$work/out" "Capture open error: Invalid argument" &&
  { ! grep -q "What to do" "$work/err" || fail "demo: advice given"; }

[ "$failures" -eq 0 ] && echo "run: all cases pass"
exit $((failures > 0))
