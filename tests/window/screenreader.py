# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
"""The real program's reading as a screen reader meets it over at-spi.

Run by test_screenreader.sh on a private session bus with its own at-spi
bus. Usage: screenreader.py PROGRAM. The program's capture (ALSA_CONFIG_PATH,
set by the caller) first alternates between two notes far faster than the
reading may be told, then holds A3 31 cents flat (216 Hz). This listens for
the note's announcements (changes of its accessible description) from
before the program starts, then checks that the note, the cents and the
frequency reach at-spi with their names and values, and that no second
held more announcements than the rate allows.
"""
import re
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

PER_SECOND = 3  # the window's announcements per second, at most
program = sys.argv[1]
announcements = []  # (monotonic time, text) of the note's description
failures = []
found = {}


def on_description(event):
    try:
        if event.source.name == "Note":
            announcements.append((time.monotonic(), event.source.description))
    except Exception:  # an object that went away meanwhile
        pass


def find_reading():
    """The window's reading objects by name, once the application is there."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or "quorvella" not in (app.name or "").lower():
            continue
        objects = {}

        def walk(node, depth=0):
            if node is None or depth > 12:
                return
            if node.name in ("Note", "Cents sharp", "Cents flat", "Frequency in hertz"):
                objects[node.name] = node
            for child in node:
                walk(child, depth + 1)

        walk(app)
        return objects
    return {}


def value_of(node):
    try:
        return node.queryValue().currentValue
    except NotImplementedError:
        return None


def settled():
    objects = find_reading()
    if len(objects) == 4 and objects["Note"].description == "A, 31 cents flat":
        found.update(objects)
        return True
    return False


def check():
    note = found["Note"]
    if note.getRole() != pyatspi.ROLE_LABEL:
        failures.append("the note is a %s" % note.getRoleName())
    flat, sharp = value_of(found["Cents flat"]), value_of(found["Cents sharp"])
    if flat != 31 or sharp != 0:
        failures.append("bars: flat %s, sharp %s, expected 31 and 0" % (flat, sharp))
    frequency = found["Frequency in hertz"].description
    match = re.fullmatch(r"(\d+(?:\.\d+)?) Hz", frequency)
    if not match or abs(float(match.group(1)) - 216.0) > 0.5:
        failures.append("frequency told as %r, expected about 216 Hz" % frequency)
    notes = [text for _, text in announcements]
    if len(set(notes)) < 3:
        failures.append("announced %r: the changing notes were not told" % notes)
    times = [t for t, _ in announcements]
    # A second less the time the bus may take to deliver one event late: under
    # load more than a tenth of a second has been seen. Without the limit
    # the window tells a change on every block, dozens in this span.
    window = 0.75
    busiest = max((sum(1 for u in times if t <= u < t + window) for t in times), default=0)
    if busiest > PER_SECOND:
        failures.append("%d announcements within %.2f s, more than %d a second"
                        % (busiest, window, PER_SECOND))
    print("announcements: %d, at most %d in %.2f s; last %r; frequency %r"
          % (len(notes), busiest, window, notes[-1] if notes else None, frequency))


pyatspi.Registry.registerEventListener(on_description,
                                       "object:property-change:accessible-description")
tuner = subprocess.Popen([program, "-platform", "xcb"], stdout=subprocess.DEVNULL)
deadline = time.monotonic() + 20


def poll():
    if settled():
        check()
        pyatspi.Registry.stop()
        return False
    if time.monotonic() > deadline or tuner.poll() is not None:
        failures.append("the reading never reached A, 31 cents flat over at-spi: %r"
                        % {k: v.description for k, v in find_reading().items()})
        pyatspi.Registry.stop()
        return False
    return True


GLib.timeout_add(200, poll)
pyatspi.Registry.start()
tuner.terminate()
tuner.wait()
for failure in failures:
    print("FAIL " + failure)
sys.exit(1 if failures else 0)
