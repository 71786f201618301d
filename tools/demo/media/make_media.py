#!/usr/bin/python3
# Makes what the second demo user's phone sends (vonmir_demo --peer-sends-media): a two-second clip of 320 x 180
# (a yellow bar crossing a blue field, VP8 in WebM) with its first frame as cover, a street map for a location
# and two seconds of a rising tone as a voice message. Needs the distribution's python3 with PIL and vpxenc
# (Debian's vpx-tools); the build only copies the files made.
#   tools/demo/media/make_media.py
import math
import os
import subprocess
import tempfile
import wave

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
WIDTH, HEIGHT, FPS, FRAMES, BAR = 320, 180, 10, 20, 60
BLUE, YELLOW = (40, 90, 200), (250, 210, 40)


def yuv(rgb):
    r, g, b = rgb
    y = 0.299 * r + 0.587 * g + 0.114 * b
    return int(y), int(128 + (b - y) * 0.564), int(128 + (r - y) * 0.713)


def clip():
    with tempfile.TemporaryDirectory() as folder:
        raw = os.path.join(folder, 'clip.y4m')
        with open(raw, 'wb') as out:
            out.write(b'YUV4MPEG2 W%d H%d F%d:1 Ip A1:1 C420jpeg\n' % (WIDTH, HEIGHT, FPS))
            for frame in range(FRAMES):
                left = int(frame * (WIDTH - BAR) / (FRAMES - 1))
                out.write(b'FRAME\n')
                for plane, step in enumerate((1, 2, 2)):
                    row = bytes((yuv(YELLOW) if left <= x * step < left + BAR else yuv(BLUE))[plane]
                                for x in range(WIDTH // step))
                    out.write(row * (HEIGHT // step))
        subprocess.run(['vpxenc', '--codec=vp8', '--target-bitrate=60', '--good', '--cpu-used=4', '--quiet', '-o',
                        os.path.join(HERE, 'clip.webm'), raw], check=True)
    cover = Image.new('RGB', (WIDTH, HEIGHT), BLUE)
    ImageDraw.Draw(cover).rectangle([0, 0, BAR - 1, HEIGHT - 1], fill=YELLOW)
    cover.save(os.path.join(HERE, 'cover.png'), optimize=True)


def street_map():
    picture = Image.new('RGB', (480, 240), (232, 239, 227))
    draw = ImageDraw.Draw(picture)
    for x in range(0, 480, 80):
        for y in range(0, 240, 60):
            draw.rectangle([x + 8, y + 8, x + 72, y + 52], fill=(214, 222, 206))
    draw.line([(0, 130), (480, 110)], fill=(255, 255, 255), width=14)
    draw.line([(250, 0), (230, 240)], fill=(255, 255, 255), width=12)
    draw.line([(0, 215), (160, 200), (320, 225), (480, 205)], fill=(160, 200, 235), width=18)
    picture.save(os.path.join(HERE, 'map.png'), optimize=True)


def voice():
    rate = 8000
    with wave.open(os.path.join(HERE, 'voice.wav'), 'wb') as out:
        out.setnchannels(1)
        out.setsampwidth(1)
        out.setframerate(rate)
        out.writeframes(bytes(int(128 + 60 * math.sin(2 * math.pi * (300 + 100 * t / rate) * t / rate))
                              for t in range(2 * rate)))


clip()
street_map()
voice()
