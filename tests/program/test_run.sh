#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
# scripts/run against stand-ins for the packages check, cmake and the
# program: what it says after each "Capture open error: " reason, and that
# the program's output and exit status come through unchanged; and the real
# program on configurations ALSA cannot parse, or that give "default" no
# capture side or a PCM it does not know.
# Usage: test_run.sh SOURCE-DIR QUORVELLA-BINARY
set -euo pipefail
script=$1/scripts/run
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/build/src"

# Every package installed; cmake does nothing.
printf '#!/bin/sh\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
# The program prints $PROGRAM_ERRORS on standard error, $PROGRAM_OUTPUT on
# standard output and ends with $PROGRAM_STATUS, as the tuner does when the
# capture cannot be opened.
cat >"$work/build/src/quorvella" <<'SH'
#!/bin/sh
printf '%b' "${PROGRAM_ERRORS:-}" >&2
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
Invalid argument|"default" cannot record 16-bit mono at 8000 Hz and converts nothing|Put a plug in front of the card, as in pcm.!default { type plug slave.pcm "hw:1,0" }
Device or resource busy|ALSA could not open its "default" capture device, for the reason above|Check that 'arecord -l' lists a capture device and that the sound server runs; the README's "When it does not start" has more.
CASES

# ALSA's details on standard error come first; the reason is the program's line.
run "details first" 1 "ALSA lib pcm.c: cannot find card '1'\nCapture open error: No such device\n" 1 &&
  expect "details first" "$work/err" "What to do: Use a name or number from 'arecord -l'."

# A configuration ALSA cannot parse ends in "Invalid argument" too; ALSA's
# words on standard error (as it prints them for a file of garbage) tell it
# from a device without 8 kHz mono, and come through to the terminal.
parse_errors="ALSA lib conf.c:2007:(_snd_config_load_with_include) _toplevel_:1:9:Unexpected char
ALSA lib conf.c:4615:(snd_config_update_r) /home/u/.asoundrc may be old or corrupted: consider to remove or fix it\n"
fix="What to do: Mend or remove the file that ALSA names in its message \"... may be old or corrupted\"; the line and column of the fault come just before it."
PROGRAM_ERRORS=$parse_errors run "parse error" 1 "Capture open error: Invalid argument\n" 1 &&
  expect "parse error" "$work/err" "What it means: ALSA cannot read its configuration: a file it reads (~/.asoundrc, /etc/asound.conf, a file in /etc/alsa/conf.d, or the one ALSA_CONFIG_PATH names) is not written in its format, so no \"default\" can be opened." &&
  expect "parse error" "$work/err" "$fix" &&
  expect "parse error" "$work/err" "ALSA lib conf.c:4615:(snd_config_update_r) /home/u/.asoundrc may be old or corrupted: consider to remove or fix it"
# Other words from ALSA leave the plain advice for the reason.
PROGRAM_ERRORS="ALSA lib pcm_hw.c:1829:(snd_pcm_hw_open) open failed\n" \
  run "other words" 1 "Capture open error: Invalid argument\n" 1 &&
  expect "other words" "$work/err" 'What to do: Put a plug in front of the card, as in pcm.!default { type plug slave.pcm "hw:1,0" }'

# A "default" without a capture side, and one that names a PCM ALSA does not
# know: each told apart from the plain row of its reason by ALSA's words,
# the name that ALSA gives put into the advice.
PROGRAM_ERRORS="ALSA lib pcm_asym.c:105:(_snd_pcm_asym_open) capture slave is not defined\n" \
  run "no capture side" 1 "Capture open error: Invalid argument\n" 1 &&
  grep -q '^What it means: "default" has no capture side' "$work/err" ||
  fail "no capture side: not told"
PROGRAM_ERRORS="ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM usbmic\n" \
  run "unknown PCM" 1 "Capture open error: No such file or directory\n" 1 &&
  grep -q "^What it means: ALSA's configuration names a PCM that it does not define, usbmic: " "$work/err" &&
  expect "unknown PCM" "$work/err" "What to do: Correct usbmic to a PCM that 'arecord -L' lists, or define it, or remove the setting that names it." ||
  fail "unknown PCM: not told"

# The real program on a file of garbage, on a "default" without a capture
# side and on one that names a PCM ALSA does not know: ALSA's own words, as
# it prints them, pick the advice.
mkdir -p "$work/real/src"
ln -s "$2" "$work/real/src/quorvella"
while IFS='|' read -r name config reason meaning; do
  printf '%s\n' "$config" >"$work/$name.conf"
  status=0
  ALSA_CONFIG_PATH="$work/$name.conf" QUORVELLA_BUILD_DIR="$work/real" PATH="$work/bin:$PATH" \
    bash "$script" >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne 1 ]; then
    fail "real $name: status $status, expected 1"
  else
    expect "real $name" "$work/out" "Capture open error: $reason"
    grep -qF "What it means: $meaning" "$work/err" || fail "real $name: meaning is not '$meaning...'"
  fi
done <<'CASES'
garbage|pcm.!default { type|Invalid argument|ALSA cannot read its configuration
playback-only|pcm.!default { type asym playback.pcm { type null } }|Invalid argument|"default" has no capture side
unknown|pcm.!default { type plug slave.pcm "nosuchpcm" }|No such file or directory|ALSA's configuration names a PCM that it does not define, nosuchpcm:
CASES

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
