#!/usr/bin/env python3
"""Renders .tgs files to a contact sheet PNG through the system's rlottie.

    python3 tools/emojigen/preview.py OUT.png SIZE FRAMES FILE.tgs...

One row per file, FRAMES frames spread evenly over its loop, each SIZE pixels
square on the app's page colour. A helper for looking at the generator's
output; the app itself renders through the same library.
"""
import ctypes
import gzip
import struct
import sys
import zlib

BG = (0x04, 0x05, 0x0D)


def load_lib():
    lib = ctypes.CDLL("librlottie.so.0-1")
    lib.lottie_animation_from_data.restype = ctypes.c_void_p
    lib.lottie_animation_from_data.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p]
    lib.lottie_animation_get_totalframe.restype = ctypes.c_size_t
    lib.lottie_animation_get_totalframe.argtypes = [ctypes.c_void_p]
    lib.lottie_animation_render.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p,
                                            ctypes.c_size_t, ctypes.c_size_t, ctypes.c_size_t]
    lib.lottie_animation_destroy.argtypes = [ctypes.c_void_p]
    return lib


def png(path, width, height, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def main():
    out, size, count, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4:]
    lib = load_lib()
    pad = 8
    width = pad + count * (size + pad)
    height = pad + len(files) * (size + pad)
    canvas = [bytearray(BG * width) for _ in range(height)]
    for row, name in enumerate(files):
        data = gzip.decompress(open(name, "rb").read())
        anim = lib.lottie_animation_from_data(data, name.encode(), b"")
        if not anim:
            print("cannot load", name)
            continue
        total = lib.lottie_animation_get_totalframe(anim)
        buf = (ctypes.c_uint32 * (size * size))()
        for col in range(count):
            frame = min(total - 1, int(col * total / count))
            ctypes.memset(buf, 0, size * size * 4)
            lib.lottie_animation_render(anim, frame, buf, size, size, size * 4)
            oy, ox = pad + row * (size + pad), pad + col * (size + pad)
            for y in range(size):
                line = canvas[oy + y]
                for x in range(size):
                    v = buf[y * size + x]
                    a = v >> 24
                    r, g, b = (v >> 16) & 255, (v >> 8) & 255, v & 255
                    i = (ox + x) * 3
                    line[i] = min(255, r + BG[0] * (255 - a) // 255)
                    line[i + 1] = min(255, g + BG[1] * (255 - a) // 255)
                    line[i + 2] = min(255, b + BG[2] * (255 - a) // 255)
        lib.lottie_animation_destroy(anim)
    png(out, width, height, canvas)


if __name__ == "__main__":
    main()
