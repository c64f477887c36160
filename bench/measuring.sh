# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
# shellcheck shell=bash

# Sourced by the paced benchmarks. start_xvfb LOG starts an Xvfb (1920x1080,
# no window manager) on a free display between :50 and :99 and sets
# `display` (its number) and `xserver` (its process id); the caller kills it.
# cpu_ticks PID prints the user plus system CPU of a process, all its
# threads, in clock ticks; median prints the median of the numbers on
# standard input, one a line. wake_ups PID prints the context switches
# (voluntary and involuntary: each is a wake-up) of a process so far, as
# "window capture others": the thread with the process's id, the first other
# thread named as the process (Quorvella's capture thread), and all the rest
# together; wake_ups_total PID prints those of every thread together.
# shellcheck disable=SC2034 # display and xserver are the caller's.
start_xvfb() {
  display=""
  for d in $(shuf -i 50-99); do
    if [ ! -e "/tmp/.X$d-lock" ] && [ ! -e "/tmp/.X11-unix/X$d" ]; then
      display=$d
      break
    fi
  done
  [ -n "$display" ] || { echo "no free X display between :50 and :99" >&2; return 1; }
  Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$1" 2>&1 &
  xserver=$!
  for _ in $(seq 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && return 0
    sleep 0.1
  done
  echo "Xvfb did not start" >&2
  return 1
}

cpu_ticks() {
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }
  # shellcheck disable=SC2086
  set -- $stat
  echo $((${12} + ${13}))
}

median() {
  sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

wake_ups() {
  local pid=$1 name tid count window=0 capture=0 others=0 first="" comm
  comm=$(<"/proc/$pid/comm")
  for tid in $(ls "/proc/$pid/task" | sort -n); do
    count=$(awk '/ctxt_switches/ { s += $2 } END { print s + 0 }' "/proc/$pid/task/$tid/status" 2>/dev/null) || continue
    name=$(cat "/proc/$pid/task/$tid/comm" 2>/dev/null) || continue
    if [ "$tid" = "$pid" ]; then
      window=$count
    elif [ -z "$first" ] && [ "$name" = "$comm" ]; then
      first=$tid
      capture=$count
    else
      others=$((others + count))
    fi
  done
  echo "$window $capture $others"
}

wake_ups_total() {
  local counts
  counts=$(wake_ups "$1")
  # shellcheck disable=SC2086
  set -- $counts
  echo $(($1 + $2 + $3))
}
