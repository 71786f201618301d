#!/usr/bin/python3
"""Draws the login window's pictures with the standard library alone (the writers of make_qr_images.py); run it
again after a change and commit what it writes.

to_qr_btn.png / to_qr_btn_hover.png: the mode button's corner fold towards the QR code screen, a triangle in the
top-right half of 72 x 72 with three finder squares cut out; blue, darker blue on hover.
to_pw_btn.png / to_pw_btn_hover.png: the fold back to the password screen, with a row of three dots cut out.
login_waiting.gif: the signing-in spinner, 55 x 55 (the screen scales it to 110 x 110), twelve frames.
"""
import os

from make_qr_images import HERE, coverage, write_png, write_spinner

SIDE = 72
BLUE = (50, 150, 250)
BLUE_HOVER = (63, 157, 251)


def in_fold(x, y):
    return x >= y


def finder(x, y, left, top, size):
    inside = left <= x < left + size and top <= y < top + size
    ring = left + 2 <= x < left + size - 2 and top + 2 <= y < top + size - 2
    core = left + 4 <= x < left + size - 4 and top + 4 <= y < top + size - 4
    return inside and (not ring or core)


def qr_fold(x, y):
    if not in_fold(x, y):
        return False
    marks = finder(x, y, 38, 8, 12) or finder(x, y, 54, 8, 12) or finder(x, y, 54, 24, 12)
    return not marks


def pw_fold(x, y):
    if not in_fold(x, y):
        return False
    for cx in (42, 52, 62):
        if (x - cx) ** 2 + (y - 18) ** 2 <= 16:
            return False
    return True


def main():
    for name, shape in (("to_qr_btn", qr_fold), ("to_pw_btn", pw_fold)):
        alpha = coverage(SIDE, SIDE, shape)
        write_png(os.path.join(HERE, name + ".png"), SIDE, SIDE, BLUE, alpha)
        write_png(os.path.join(HERE, name + "_hover.png"), SIDE, SIDE, BLUE_HOVER, alpha)
    write_spinner(os.path.join(HERE, "login_waiting.gif"), 55, 12)


if __name__ == "__main__":
    main()
