# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers

# Sourced by the tests that need a real X server. start_xvfb DIR WxH [ARG...]
# starts an Xvfb (with the further arguments given) with one screen of that size on a display it picks itself and
# writes to DIR/display (-displayfd), so that no other server can take the
# number in between, with its log in DIR/xvfb.log. It sets `display` (":N")
# and `xvfb` (its process id; the caller stops it), or prints the log and
# fails when no server came up.
# shellcheck disable=SC2034 # display and xvfb are the caller's.
start_xvfb() {
  local dir=$1 screen=$2
  shift 2
  rm -f "$dir/display"
  Xvfb -displayfd 3 -screen 0 "${screen}x24" -nolisten tcp "$@" 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
  xvfb=$!
  display=""
  for _ in $(seq 200); do
    if [ -s "$dir/display" ]; then
      display=":$(head -n 1 "$dir/display")"
      return 0
    fi
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
  done
  cat "$dir/xvfb.log"
  echo "no X server started"
  return 1
}
