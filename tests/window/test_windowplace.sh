#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
# The real program's window on real X servers of several sizes, at Qt's
# scale factors 1 and 2: in every view it lies inside the screen, with the
# view's own size where the screen has room for it; zoomed, at the largest
# step that fits, whole. There is no window
# manager, so the window is its frame and the free area the whole screen.
# Usage: test_windowplace.sh PROGRAM PROBE-LIBRARY. Skipped (status 77)
# without Xvfb and xwininfo.
set -euo pipefail
. "$(dirname "$0")/../support/xvfb.sh"
program=$1
probe=$2
for tool in Xvfb xwininfo; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

work=$(mktemp -d)
xvfb=""
tuner=""
stop() {
  for pid in "$@"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}
trap 'stop $tuner $xvfb; rm -rf "$work"' EXIT

# Endless silence through ALSA's file plugin stands in for a microphone.
printf 'pcm.!default { type file; slave.pcm { type null }; file "/dev/null"; infile "/dev/zero"; format "raw" }\n' \
  >"$work/asound.conf"

failures=0
# Runs the program in view $1 at zoom $2 (QT_SCALE_FACTOR $scale on
# $display) until its window is $3 wide and $4 to $5 high, then checks it
# has that size and lies inside the $screen screen.
place() {
  local name=$1 zoom=$2 want_width=$3 least_height=$4 most_height=$5
  local geometry="" window x y w h
  rm -f "$work/close"
  DISPLAY=$display QT_SCALE_FACTOR=$scale ALSA_CONFIG_PATH="$work/asound.conf" \
    QUORVELLA_PROBE_VIEW=$name QUORVELLA_PROBE_ZOOM=$zoom QUORVELLA_PROBE_CLOSE_FILE="$work/close" \
    LD_PRELOAD="$probe" "$program" -platform xcb >"$work/out.log" 2>&1 &
  tuner=$!
  # Until the window has the view's size: the view is chosen at the first read.
  for wait in $(seq 200); do
    window=$(DISPLAY=$display xwininfo -root -tree | awk '/"Tuner": \(/ { print $1; exit }')
    if [ -n "$window" ]; then
      geometry=$(DISPLAY=$display xwininfo -id "$window" | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }')
      read -r x y w h <<<"$geometry"
      [ "$w" -eq "$want_width" ] && [ "$h" -ge "$least_height" ] &&
        [ "$h" -le "$most_height" ] && break
    fi
    kill -0 "$tuner" 2>/dev/null || break
    sleep 0.05
  done
  touch "$work/close"
  stop "$tuner"
  tuner=""
  read -r x y w h <<<"${geometry:-0 0 0 0}"
  local case_name="$screen at $scale, $name at zoom $zoom"
  if [ "$w" -ne "$want_width" ] || [ "$h" -lt "$least_height" ] || [ "$h" -gt "$most_height" ]; then
    echo "FAIL $case_name: ${w}x${h}, expected ${want_width} wide, $least_height to $most_height high"
    cat "$work/out.log"
    failures=$((failures + 1))
  elif [ "$x" -lt 0 ] || [ "$y" -lt 0 ] || [ $((x + w)) -gt "$screen_width" ] ||
    [ $((y + h)) -gt "$screen_height" ]; then
    echo "FAIL $case_name: ${w}x${h} at $x,$y leaves the $screen screen"
    failures=$((failures + 1))
  else
    echo "$case_name: ${w}x${h} at $x,$y"
  fi
}

# screen (device pixels), scale, then view:height pairs (logical pixels).
# 1920 x 1080 at 2 is 960 x 540: the Debug view's 514 px fit below 26.
for setup in "800x600 1" "1024x768 1" "1920x1080 2"; do
  read -r screen scale <<<"$setup"
  start_xvfb "$work" "$screen" || exit 1
  screen_width=${screen%x*}
  screen_height=${screen#*x}

  for view in opened:0 debug:514 spectrum:plot signal:plot compact:114; do
    name=${view%:*}
    height=${view#*:}
    # The window opens three fifths of the screen's height tall, and as wide
    # as the form on screens up to 1366 logical pixels wide.
    [ "$name" = opened ] && height=$((screen_height / scale * 3 / 5))
    want_width=$((683 * scale))
    # A plot view's height the window computes from its bars' sizes: the
    # menu bar, the form down to the frequency displays' bottom (451) and a
    # margin of 10, and the status bar, each bar 16 to 40 pixels high.
    if [ "$height" = plot ]; then
      place "$name" 1 "$want_width" $(((461 + 2 * 16) * scale)) $(((461 + 2 * 40) * scale))
    else
      place "$name" 1 "$want_width" $((height * scale)) $((height * scale))
    fi
  done
  stop "$xvfb"
  xvfb=""
done

# Zoomed past what the screen holds, the window takes the largest step at
# which the view fits, whole: screen, view, zoom asked, then the size at
# the step taken. On 1920 x 1080 Debug fits at 2 (1366 x 1028; 2.25 would
# be 1157 high) and the compact view at 2.75 (1878 x 314; 3 would be 2049
# wide); on 800 x 600 neither fits over 1 (1.25 would be 854 wide).
scale=1
for row in "1920x1080 debug 4 1366 1028" "1920x1080 compact 4 1878 314" \
  "1920x1080 debug 3 1366 1028" "800x600 debug 1.25 683 514" "800x600 compact 2 683 114"; do
  read -r screen name zoom want_width want_height <<<"$row"
  start_xvfb "$work" "$screen" || exit 1
  screen_width=${screen%x*}
  screen_height=${screen#*x}
  place "$name" "$zoom" "$want_width" "$want_height" "$want_height"
  stop "$xvfb"
  xvfb=""
done
[ "$failures" -eq 0 ] && echo "window placement: all cases pass"
exit $((failures > 0))
