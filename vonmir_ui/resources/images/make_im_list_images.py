#!/usr/bin/python3
"""Draws the conversation list's muted icons with the standard library alone (the writers of make_qr_images.py);
run it again after a change and commit what it writes.

conv_notify_off_normal.png: a bell struck through, grey, 16 x 16, for a muted conversation's row.
conv_notify_off_select.png: the same, darker, for the selected row's darker fill.
"""
import math
import os

from make_qr_images import HERE, coverage, write_png

NORMAL = (160, 160, 164)
SELECTED = (110, 112, 118)


def bell(x, y):
    # Dome and flared body, the rim, and the clapper below it.
    body = 3.5 <= y <= 11.0 and abs(x - 8.0) <= 2.5 + (y - 3.5) * 0.4
    dome = math.hypot(x - 8.0, y - 4.5) <= 3.0 and y <= 4.5
    rim = 11.0 <= y <= 12.5 and 2.0 <= x <= 14.0
    clapper = math.hypot(x - 8.0, y - 13.8) <= 1.4
    knob = math.hypot(x - 8.0, y - 1.6) <= 0.9
    shape = body or dome or rim or clapper or knob
    # The stroke from top left to bottom right, with a clear gap beside it.
    d = (x - y) / math.sqrt(2.0)
    stroke = abs(d) <= 0.8 and 1.0 <= x <= 15.0
    gap = 0.8 < d <= 2.0
    return stroke or (shape and not gap)


def main():
    shape = coverage(16, 16, bell)
    write_png(os.path.join(HERE, "conv_notify_off_normal.png"), 16, 16, NORMAL, shape)
    write_png(os.path.join(HERE, "conv_notify_off_select.png"), 16, 16, SELECTED, shape)


if __name__ == "__main__":
    main()
