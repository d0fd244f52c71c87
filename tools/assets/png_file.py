"""PNG files of 8-bit pixels, for the scripts that draw the shipped pictures."""
import struct
import zlib


def png(width, height, pixel, alpha):
    """An 8-bit RGBA (alpha) or RGB PNG; pixel(x, y) gives its (r, g, b[, a])
    in 0..255."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        for x in range(width):
            raw += bytes(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    colour = 6 if alpha else 2
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def supersampled(width, height, shape, samples=4):
    """pixel(x, y) of a picture whose shape(px, py) gives (r, g, b) at a
    point inside (pixel coordinates), None outside; alpha is the covered
    share of samples x samples points."""
    def pixel(x, y):
        covered = 0
        r = g = b = 0.0
        for sy in range(samples):
            for sx in range(samples):
                colour = shape(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples)
                if colour is None:
                    continue
                covered += 1
                r += colour[0]
                g += colour[1]
                b += colour[2]
        if covered == 0:
            return (0, 0, 0, 0)
        n = float(covered)
        return (int(round(r / n)), int(round(g / n)), int(round(b / n)),
                int(round(255 * covered / float(samples * samples))))
    return pixel
