#!/usr/bin/env python3
"""Checks a browser's screenshot of a fit report: finds the plot areas by
their background colour and tells whether each holds drawn points and a
drawn model curve.

usage: render_check.py SHOT.png PLOTS [WITH_MODEL]
Exits 0 when exactly PLOTS plot areas are found, every one holds drawn
points and exactly WITH_MODEL of them (default: all) a drawn model curve."""
import sys
import zlib

PLOT_FILL = (0xEE, 0xF3, 0xF9)
POINT = (0x1F, 0x5F, 0xBF)
MODEL = (0xE0, 0x7B, 0x00)


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, idat = 8, b""
    while pos < len(data):
        n = int.from_bytes(data[pos:pos + 4], "big")
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            width = int.from_bytes(body[0:4], "big")
            height = int.from_bytes(body[4:8], "big")
            depth, colour, interlace = body[8], body[9], body[12]
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("unexpected PNG layout %d/%d/%d" % (depth, colour, interlace))
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 1:
            for i in range(bpp, stride):
                line[i] = (line[i] + line[i - bpp]) & 255
        elif f == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, prev))
        elif f == 3:
            for i in range(stride):
                left = line[i - bpp] if i >= bpp else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif f == 4:
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return width, height, bpp, rows


def plot_areas(width, height, bpp, rows):
    """Boxes (x0, y0, x1, y1) of the plot background, pieces split by grid
    lines and curves joined."""
    fill = bytes(PLOT_FILL)
    boxes = []
    for y, row in enumerate(rows):
        x = 0
        while x < width:
            if row[x * bpp:x * bpp + 3] == fill:
                start = x
                while x < width and row[x * bpp:x * bpp + 3] == fill:
                    x += 1
                boxes.append([start, y, x - 1, y])
            else:
                x += 1
    # Join boxes that touch or lie within a few pixels of each other.
    gap = 4
    merged = True
    while merged:
        merged = False
        out = []
        for b in sorted(boxes):
            for m in out:
                if (b[0] <= m[2] + gap and m[0] <= b[2] + gap and
                        b[1] <= m[3] + gap and m[1] <= b[3] + gap):
                    m[0], m[1] = min(m[0], b[0]), min(m[1], b[1])
                    m[2], m[3] = max(m[2], b[2]), max(m[3], b[3])
                    merged = True
                    break
            else:
                out.append(list(b))
        boxes = out
    return [b for b in boxes if b[2] - b[0] >= 100 and b[3] - b[1] >= 60]


def pixels_near(rows, bpp, box, colour, tolerance=40):
    n = 0
    for y in range(box[1], box[3] + 1):
        row = rows[y]
        for x in range(box[0], box[2] + 1):
            i = x * bpp
            if (abs(row[i] - colour[0]) + abs(row[i + 1] - colour[1]) +
                    abs(row[i + 2] - colour[2]) <= tolerance):
                n += 1
    return n


def main():
    width, height, bpp, rows = read_png(sys.argv[1])
    want = int(sys.argv[2])
    want_model = int(sys.argv[3]) if len(sys.argv) > 3 else want
    areas = plot_areas(width, height, bpp, rows)
    ok = len(areas) == want
    print("%d plot areas found, %d expected" % (len(areas), want))
    with_model = 0
    for box in areas:
        points = pixels_near(rows, bpp, box, POINT)
        curve = pixels_near(rows, bpp, box, MODEL)
        drawn = points >= 20
        with_model += curve >= 20
        ok = ok and drawn
        print("plot at %d,%d size %dx%d: %d point pixels, %d curve pixels%s" %
              (box[0], box[1], box[2] - box[0] + 1, box[3] - box[1] + 1, points, curve,
               "" if drawn else "  NOT DRAWN"))
    print("%d plots with a model curve, %d expected" % (with_model, want_model))
    sys.exit(0 if ok and with_model == want_model else 1)


if __name__ == "__main__":
    main()
