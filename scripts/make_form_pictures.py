#!/usr/bin/env python3
"""Makes the check box pictures of the form items in resources/builtin/forms.

Drawn here with the Python standard library alone, through the helpers of
scripts/make_pictures.py (anti-aliased by 4x4 supersampling), each also at
twice its size ("<name>@2x.png").
Run: python3 scripts/make_form_pictures.py
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_pictures import ROOT, draw, hexcolour, mix  # noqa: E402

OUT = os.path.join(ROOT, "resources", "builtin", "forms")
SIZE = 16


def rounded_box(x, y, inset, radius):
    """Signed distance to a rounded square inset from the picture's edges."""
    c = SIZE / 2
    half = c - inset
    qx = abs(x - c) - (half - radius)
    qy = abs(y - c) - (half - radius)
    outside = math.hypot(max(qx, 0), max(qy, 0))
    inside = min(max(qx, qy), 0)
    return outside + inside - radius


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0, min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def tick_distance(x, y):
    return min(segment_distance(x, y, 4.2, 8.2, 6.9, 10.9), segment_distance(x, y, 6.9, 10.9, 11.9, 5.2))


def check_box(name, checked, enabled):
    if enabled:
        border = hexcolour("2c64a8") if checked else hexcolour("7d8794")
        top, bottom = (hexcolour("4a8ad6"), hexcolour("2f6dbd")) if checked else (hexcolour("ffffff"), hexcolour("e9edf2"))
        mark = (1, 1, 1)
    else:
        border = hexcolour("b7bcc3")
        top, bottom = (hexcolour("c9cdd3"), hexcolour("bcc1c8")) if checked else (hexcolour("f3f4f6"), hexcolour("eceef1"))
        mark = hexcolour("f7f8f9")

    def shade(x, y):
        d = rounded_box(x, y, 1.0, 2.5)
        if d > 0:
            return (0, 0, 0, 0)
        colour = border if d > -1.0 else mix(top, bottom, (y - 2) / 12)
        if checked and tick_distance(x, y) < 1.05:
            colour = mark
        return colour + (1,)

    draw(os.path.join(OUT, name), SIZE, SIZE, shade)


def main():
    os.makedirs(OUT, exist_ok=True)
    check_box("Checked.png", True, True)
    check_box("Unchecked.png", False, True)
    check_box("CheckedDisabled.png", True, False)
    check_box("UncheckedDisabled.png", False, False)


if __name__ == "__main__":
    main()
