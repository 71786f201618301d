#!/usr/bin/python3
"""Writes the seed corpus of a picture decoder channel's target: for fuzz_decoder_request, each kind of request
over the pictures of seed_pictures.py; for fuzz_decoder_answer, the answers an honest decoder gives to each ask,
in the form replay_picture_decoder.cc reads them. Usage: seed_channel.py TARGET OUT_DIR"""
import struct
import sys

import seed_pictures
from seed_corpus import write_seeds

MAGIC = 0x31445056
ASKS = {'frames': 1, 'still': 2, 'png': 3, 'jpeg': 4, 'claim': 5}


def request_seeds():
    seeds = set()
    for picture in seed_pictures.seeds():
        for name, ask in ASKS.items():
            fds = 2 if name in ('png', 'jpeg') else 1
            for fit in ((84, 84), (1920, 1080)):
                flags = fds | (20 << 2)
                seeds.add(bytes([flags]) + struct.pack('<IIIii', MAGIC, 7, ask, *fit) + picture)
    return seeds


# AnswerHead (utility/picture_decoder_wire.h): nine 32-bit fields, padding, the 64-bit count written, then the
# lead mark and a reserved field.
ANSWER_HEAD = '<IIiiiiiii4xqii'
ANSWER_HEAD_SIZE = 56
assert struct.calcsize(ANSWER_HEAD) == ANSWER_HEAD_SIZE


def answer_head(outcome, sides, decoded, frames, written=0, leads=0):
    return struct.pack(ANSWER_HEAD, MAGIC, 1, outcome, sides[0], sides[1], max(frames, 1), decoded[0], decoded[1],
                       frames, written, leads, 0)


def replayed(selector, flags, pixels, answer, lead=None):
    if lead is not None:
        flags |= 16
        answer = struct.pack('<H', len(lead)) + lead + answer
    return bytes([selector, flags]) + struct.pack('<I', pixels)[:3] + answer


def answer_seeds():
    fit = (64, 48)
    frame = struct.pack('<iiii', fit[0], fit[1], 0, 1)
    pixels = fit[0] * fit[1] * 4
    sealed = 2 | 4
    seeds = {
        replayed(1, sealed, pixels, answer_head(0, (640, 480), fit, 1) + frame),
        replayed(0, sealed, 3 * pixels,
                 answer_head(0, (640, 480), fit, 3) + struct.pack('<iiii', fit[0], fit[1], 100, 0) * 3),
        replayed(2, 0, 0, answer_head(0, (640, 480), fit, 0, written=1234)),
        replayed(3, 0, 0, answer_head(0, (640, 480), fit, 0, written=1234)),
        replayed(4, 0, 0, answer_head(0, (640, 480), fit, 0)),
        replayed(1, 0, 0, answer_head(2, (90000, 90000), (0, 0), 0)),
        replayed(1, 0, 0, answer_head(1, (0, 0), (0, 0), 0)),
        # An animation's first frame ahead, then the whole answer (of one frame, to share the memory file's size).
        replayed(5, sealed, pixels, answer_head(0, (640, 480), fit, 1) + struct.pack('<iiii', fit[0], fit[1], 100, 0),
                 lead=answer_head(0, (640, 480), fit, 1, leads=1) + frame),
    }
    return seeds


def main():
    target, out = sys.argv[1], sys.argv[2]
    write_seeds(out, request_seeds() if target == 'fuzz_decoder_request' else answer_seeds(), target)


if __name__ == '__main__':
    main()
