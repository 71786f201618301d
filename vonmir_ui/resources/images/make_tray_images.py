#!/usr/bin/python3
"""Draws the tray's pictures with the standard library alone (the writers of make_qr_images.py); run it again
after a change and commit what it writes.

logo_twinkle.png: the flashing picture, 32 x 32: an orange disc with a white ring, so that it stands out from the
logo in the tray.
icon_quit.png: the exit entry's icon, 16 x 16: a grey power sign.
"""
import math
import os

from make_qr_images import HERE, coverage, write_png

ORANGE = (250, 140, 40)
GREY = (110, 118, 126)


def twinkle(x, y):
    d = math.hypot(x - 16.0, y - 16.0)
    return d <= 14.0 and not 9.0 <= d <= 11.0


def power(x, y):
    d = math.hypot(x - 8.0, y - 8.5)
    angle = math.degrees(math.atan2(-(y - 8.5), x - 8.0)) % 360
    ring = 4.5 <= d <= 6.5 and not 55 <= angle <= 125
    bar = 7.0 <= x <= 9.0 and 1.0 <= y <= 8.0
    return ring or bar


def main():
    write_png(os.path.join(HERE, "logo_twinkle.png"), 32, 32, ORANGE, coverage(32, 32, twinkle))
    write_png(os.path.join(HERE, "icon_quit.png"), 16, 16, GREY, coverage(16, 16, power))


if __name__ == "__main__":
    main()
