#!/usr/bin/python3
"""Draws the member picker's all-members avatars with the standard library alone (the writers of
make_qr_images.py); run it again after a change and commit what it writes.

chat_atalluser_enable.png, chat_atalluser_disable.png: 32 x 32, a blue (or grey, when the row cannot be chosen)
disc with two people cut out of it.
"""
import math
import os

from make_qr_images import HERE, coverage, write_png

BLUE = (50, 150, 250)
GREY = (190, 194, 200)


def person(x, y, cx, cy, scale):
    head = math.hypot(x - cx, y - cy) <= 3.2 * scale
    shoulders = math.hypot(x - cx, y - (cy + 9.0 * scale)) <= 6.0 * scale and y <= cy + 8.0 * scale and y >= cy + 4.0 * scale
    return head or shoulders


def all_members(x, y):
    if math.hypot(x - 16.0, y - 16.0) > 16.0:
        return False
    return not (person(x, y, 12.5, 11.0, 1.0) or person(x, y, 21.0, 13.0, 0.8))


def main():
    alpha = coverage(32, 32, all_members)
    write_png(os.path.join(HERE, "chat_atalluser_enable.png"), 32, 32, BLUE, alpha)
    write_png(os.path.join(HERE, "chat_atalluser_disable.png"), 32, 32, GREY, alpha)


if __name__ == "__main__":
    main()
