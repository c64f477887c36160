# SPDX-License-Identifier: GPL-3.0-or-later
# Copyright (C) 2026 The Quorvella developers
"""The real program's reading as a screen reader meets it over at-spi.

Run by test_screenreader.sh on a private session bus with its own at-spi
bus. Usage: screenreader.py PROGRAM. The program's capture (ALSA_CONFIG_PATH,
set by the caller) first alternates between two notes far faster than the
reading may be told, then holds A3 31 cents flat (216 Hz). This listens for
the note's announcements (changes of its accessible description) and the
bars' (changes of their values) from before the program starts, then checks
that the note, the cents and the frequency reach at-spi with their names and
values, and that no second held more announcements of the note, or of
either bar, than the rate allows.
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
bar_changes = {"Cents sharp": [], "Cents flat": []}  # monotonic times of each bar's
failures = []
found = {}


def on_description(event):
    try:
        if event.source.name == "Note":
            announcements.append((time.monotonic(), event.source.description))
    except Exception:  # an object that went away meanwhile
        pass


def on_value(event):
    try:
        if event.source.name in bar_changes:
            bar_changes[event.source.name].append(time.monotonic())
    except Exception:  # an object that went away meanwhile
        pass


def busiest(times, window):
    """The most of `times` within any `window` seconds."""
    return max((sum(1 for u in times if t <= u < t + window) for t in times), default=0)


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
    most = busiest(times, window)
    if most > PER_SECOND:
        failures.append("%d announcements within %.2f s, more than %d a second"
                        % (most, window, PER_SECOND))
    print("announcements: %d, at most %d in %.2f s; last %r; frequency %r"
          % (len(notes), most, window, notes[-1] if notes else None, frequency))
    # The bars change on nearly every block as the notes alternate; each
    # value change is an event a screen reader may speak.
    for name, changes in sorted(bar_changes.items()):
        most = busiest(changes, window)
        if most > PER_SECOND:
            failures.append("%s: %d value changes within %.2f s, more than %d a second"
                            % (name, most, window, PER_SECOND))
        span = changes[-1] - changes[0] if len(changes) > 1 else 0
        print("%s: %d value changes, at most %d in %.2f s, %.1f a second"
              % (name, len(changes), most, window, (len(changes) - 1) / span if span else 0))
    if not any(bar_changes.values()):
        failures.append("no value change of the bars was told")


pyatspi.Registry.registerEventListener(on_description,
                                       "object:property-change:accessible-description")
pyatspi.Registry.registerEventListener(on_value, "object:property-change:accessible-value")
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
