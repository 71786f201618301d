#!/usr/bin/python3
"""Writes the seed corpus of fuzz_picture and fuzz_picture_walk: small pictures in every format the client shows (made by Pillow, as the
tests make their GIFs), and copies of them whose headers claim huge, empty or lopsided sides, so that mutation
starts where the header and the data disagree. Usage: seed_pictures.py OUT_DIR"""
import io
import struct
import sys
import zlib

from PIL import Image

from seed_corpus import write_seeds

# Sides the copies claim: empty, past the budget, lopsided, at the formats' limits.
CLAIMS = [(0, 0), (0, 40), (20000, 20000), (1, 2000000), (60000, 3000), (65535, 65535), (10000, 10000)]


def picture(mode, size=(12, 8)):
    image = Image.new(mode, size, 'red' if mode != 'P' else 1)
    image.paste('blue' if mode != 'P' else 2, (0, size[1] // 2, size[0], size[1]))
    return image


def saved(image, fmt, **options):
    out = io.BytesIO()
    image.save(out, format=fmt, **options)
    return out.getvalue()


def png_claiming(png, width, height):
    ihdr = bytearray(png[12:29])
    ihdr[4:12] = struct.pack('>II', width, height)
    return png[:12] + bytes(ihdr) + struct.pack('>I', zlib.crc32(bytes(ihdr))) + png[33:]


def jpeg_claiming(jpeg, width, height):
    at = jpeg.find(b'\xff\xc0')
    if at < 0:
        at = jpeg.find(b'\xff\xc2')
    return jpeg[:at + 5] + struct.pack('>HH', height & 0xFFFF, width & 0xFFFF) + jpeg[at + 9:]


def gif_claiming(gif, width, height):
    return gif[:6] + struct.pack('<HH', width & 0xFFFF, height & 0xFFFF) + gif[10:]


def bmp_claiming(bmp, width, height):
    return bmp[:18] + struct.pack('<ii', width, height) + bmp[26:]


def seeds():
    pngs = [saved(picture('RGB'), 'PNG'), saved(picture('RGBA'), 'PNG'), saved(picture('P'), 'PNG'),
            saved(picture('L'), 'PNG', optimize=True)]
    jpegs = [saved(picture('RGB'), 'JPEG', quality=50), saved(picture('RGB'), 'JPEG', quality=50, progressive=True),
             saved(picture('L'), 'JPEG')]
    # 16 bits a channel decode at 8 bytes a pixel.
    pngs.append(saved(Image.new('I;16', (12, 8), 40000), 'PNG'))
    frames = [picture('RGB'), picture('RGB').transpose(Image.FLIP_TOP_BOTTOM)]
    # Many frames, and a first frame behind a comment.
    gifs = [saved(frames[0], 'GIF'), saved(frames[0], 'GIF', save_all=True, append_images=frames[1:], loop=0),
            saved(frames[0], 'GIF', save_all=True, append_images=frames * 10, loop=0, duration=10),
            saved(frames[0], 'GIF', comment=b'c' * 4000)]
    bmps = [saved(picture('RGB'), 'BMP'), saved(picture('P'), 'BMP')]
    seeds = set(pngs + jpegs + gifs + bmps)
    for width, height in CLAIMS:
        seeds.update(png_claiming(p, width, height) for p in pngs)
        seeds.update(jpeg_claiming(j, width, height) for j in jpegs)
        seeds.update(gif_claiming(g, width, height) for g in gifs)
        seeds.update(bmp_claiming(b, width, height) for b in bmps)
    return seeds


def main():
    write_seeds(sys.argv[1], seeds(), 'pictures')


if __name__ == '__main__':
    main()
