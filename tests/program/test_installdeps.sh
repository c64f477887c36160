#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
# scripts/install-deps against stand-ins for id, sudo, dpkg-query and
# apt-get: which packages each group asks for, and how it gets root (or
# says what to run without it). Nothing is installed.
# Usage: test_installdeps.sh SOURCE-DIR
set -euo pipefail
script=$1/scripts/install-deps
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# dpkg-query: installed unless named in $MISSING. apt-get: logs its
# arguments. id -u: $UID_SEEN. sudo: runs its command when $SUDO is
# "free", refuses -n when it is "password".
cat >"$work/bin/dpkg-query" <<'SH'
#!/bin/sh
for last; do :; done
for p in $MISSING; do [ "$p" = "$last" ] && exit 1; done
printf 'install ok installed'
SH
cat >"$work/bin/apt-get" <<'SH'
#!/bin/sh
echo "$*" >>"$APT_LOG"
SH
cat >"$work/bin/id" <<'SH'
#!/bin/sh
echo "$UID_SEEN"
SH
cat >"$work/bin/sudo" <<'SH'
#!/bin/sh
[ "$SUDO" = free ] || exit 1
[ "$1" = -n ] && shift
echo "sudo" >>"$APT_LOG"
exec "$@"
SH
chmod +x "$work/bin/"*

failures=0
# run NAME EXPECTED-STATUS ARGS... with MISSING, UID_SEEN and SUDO set by the caller.
run() {
  local name=$1 expected=$2
  shift 2
  : >"$work/apt.log"
  local status=0
  APT_LOG="$work/apt.log" PATH="$work/bin:$PATH" bash "$script" "$@" \
    >"$work/out" 2>"$work/err" || status=$?
  if [ "$status" -ne "$expected" ]; then
    echo "FAIL $name: status $status, expected $expected"; cat "$work/out" "$work/err"
    failures=$((failures + 1))
    return 1
  fi
}
expect() { # NAME FILE TEXT: TEXT is one whole line of FILE
  grep -qxF -- "$3" "$2" || {
    echo "FAIL $1: no line '$3' in:"; cat "$2"; failures=$((failures + 1))
  }
}
absent() { # NAME FILE PATTERN
  if grep -q -- "$3" "$2"; then echo "FAIL $1: '$3' in:"; cat "$2"; failures=$((failures + 1)); fi
}

export MISSING="" UID_SEEN=0 SUDO=password
run "no group" 2 && expect "no group" "$work/err" "usage: $script run|test [PACKAGE...]"
run "unknown group" 2 all
run "all present" 0 test && [ ! -s "$work/apt.log" ] ||
  { echo "FAIL all present: apt-get ran"; failures=$((failures + 1)); }

# As root: apt-get itself, only for what is missing.
MISSING="cmake libgtest-dev xauth" UID_SEEN=0
run "root, run group" 0 run xauth &&
  expect "root, run group" "$work/apt.log" "install -y --no-install-recommends cmake xauth"
run "root, test group" 0 test &&
  expect "root, test group" "$work/apt.log" "install -y --no-install-recommends cmake libgtest-dev"
absent "root" "$work/apt.log" "^sudo$"

# Not root, sudo without a password: through sudo.
UID_SEEN=1000 SUDO=free
run "sudo" 0 run && expect "sudo" "$work/apt.log" "sudo" &&
  expect "sudo" "$work/apt.log" "install -y --no-install-recommends cmake"

# Not root, sudo wants a password: the command to run, and a failure.
SUDO=password
run "no root" 1 test xauth &&
  expect "no root" "$work/err" \
    "  apt-get install --no-install-recommends cmake libgtest-dev xauth" &&
  [ ! -s "$work/apt.log" ] || { echo "FAIL no root: apt-get ran"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "install-deps: all cases pass"
exit $((failures > 0))
