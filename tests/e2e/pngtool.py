"""PNG helpers for the end-to-end scripts, on the standard library alone.

  pngtool.py box OUT.png W H FILL BORDER [CELLS]
      a picture filled with FILL (RRGGBBAA hex) and a 2-pixel BORDER; with
      CELLS, that many square cells side by side, each one shade lighter
  pngtool.py same A.png B.png
      exit 0 when both hold the same pixels (whatever their compression)
  pngtool.py bands FILE.png
      the rows holding anything but black, as runs "TOP-BOTTOM" (inclusive)
  pngtool.py extent FILE.png [X1 Y1 X2 Y2]
      "LEFT TOP RIGHT BOTTOM" (inclusive) of what is not black, within the
      rectangle when one is given; "none" when all of it is black
  pngtool.py shifted A.png B.png DX DY [X1 Y1 X2 Y2]
      exit 0 when B is A moved by (DX, DY), black coming in at the edges;
      with a rectangle of B (inclusive), only there
  pngtool.py pixel FILE.png X Y [X Y]...
      each pixel as RRGGBB, separated by blanks
  pngtool.py peak FILE.png
      the highest red, green or blue value of any pixel
"""
import struct
import sys
import zlib


def write_png(path, w, h, rows):
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def read_pixels(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    bpp = {2: 3, 6: 4}[colour]
    raw = zlib.decompress(idat)
    stride = w * bpp
    lo = int.from_bytes(b"\x7f" * stride, "big")
    hi = int.from_bytes(b"\x80" * stride, "big")

    def add(x, y):
        # Byte by byte, modulo 256, on whole rows at once.
        return ((x & lo) + (y & lo)) ^ ((x ^ y) & hi)

    out, prev = [], bytes(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
        if f == 2:
            line = add(int.from_bytes(line, "big"), int.from_bytes(prev, "big")).to_bytes(stride, "big")
        elif f == 1:
            acc, k = int.from_bytes(line, "big"), bpp
            while k < stride:
                acc = add(acc, acc >> (8 * k))
                k *= 2
            line = acc.to_bytes(stride, "big")
        elif f in (3, 4):
            line = bytearray(line)
            for i in range(stride):
                a = line[i - bpp] if i >= bpp else 0
                b = prev[i]
                c = prev[i - bpp] if i >= bpp else 0
                if f == 3:
                    line[i] = (line[i] + (a + b) // 2) & 255
                else:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                    line[i] = (line[i] + pr) & 255
            line = bytes(line)
        out.append(bytes(line))
        prev = line
    return w, h, bpp, b"".join(out)


def box(path, w, h, fill, border, cells=0):
    fill = bytes.fromhex(fill)
    border = bytes.fromhex(border)
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            if cells:
                cw = w // cells
                k = x // cw
                inside = 2 <= x % cw < cw - 2 and 2 <= y < h - 2
                shade = min(255, 80 + 50 * k)
                row += bytes([shade, shade, 255, 255]) if inside else b"\0\0\0\0"
            else:
                edge = x < 2 or y < 2 or x >= w - 2 or y >= h - 2
                row += border if edge else fill
        rows.append(row)
    write_png(path, w, h, rows)


def rows(path):
    """Width, height and the rows as RGB bytes (alpha dropped)."""
    w, h, bpp, px = read_pixels(path)
    if bpp == 4:
        px = bytes(v for i, v in enumerate(px) if i % 4 != 3)
    return w, h, [px[y * w * 3:(y + 1) * w * 3] for y in range(h)]


def bands(path):
    w, h, r = rows(path)
    out, start = [], None
    for y in range(h + 1):
        on = y < h and any(r[y])
        if on and start is None:
            start = y
        elif not on and start is not None:
            out.append("%d-%d" % (start, y - 1))
            start = None
    return " ".join(out)


def extent(path, box=None):
    w, h, r = rows(path)
    x1, y1, x2, y2 = box or (0, 0, w - 1, h - 1)
    x1, x2 = max(x1, 0), min(x2, w - 1)
    found = None
    for y in range(max(y1, 0), min(y2, h - 1) + 1):
        part = r[y][x1 * 3:(x2 + 1) * 3]
        if not any(part):
            continue
        left = x1 + (len(part) - len(part.lstrip(b"\0"))) // 3
        right = x1 + (len(part.rstrip(b"\0")) - 1) // 3
        if found is None:
            found = [left, y, right, y]
        found = [min(found[0], left), found[1], max(found[2], right), y]
    return "none" if found is None else "%d %d %d %d" % tuple(found)


def shifted(a, b, dx, dy, box=None):
    wa, ha, ra = rows(a)
    wb, hb, rb = rows(b)
    if (wa, ha) != (wb, hb):
        return False
    x1, y1, x2, y2 = box or (0, 0, wb - 1, hb - 1)
    black = bytes(3)
    for y in range(max(y1, 0), min(y2, hb - 1) + 1):
        sy = y - dy
        src = ra[sy] if 0 <= sy < ha else black * wa
        # The source row moved by dx, black filling in.
        if dx >= 0:
            moved = black * dx + src[:(wa - dx) * 3]
        else:
            moved = src[-dx * 3:] + black * (-dx)
        if moved[x1 * 3:(x2 + 1) * 3] != rb[y][x1 * 3:(x2 + 1) * 3]:
            return False
    return True


if __name__ == "__main__":
    if sys.argv[1] == "box":
        box(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6],
            int(sys.argv[7]) if len(sys.argv) > 7 else 0)
    elif sys.argv[1] == "same":
        sys.exit(0 if read_pixels(sys.argv[2]) == read_pixels(sys.argv[3]) else 1)
    elif sys.argv[1] == "bands":
        print(bands(sys.argv[2]))
    elif sys.argv[1] == "extent":
        print(extent(sys.argv[2], tuple(int(v) for v in sys.argv[3:7]) if len(sys.argv) > 6 else None))
    elif sys.argv[1] == "shifted":
        box = tuple(int(v) for v in sys.argv[6:10]) if len(sys.argv) > 9 else None
        sys.exit(0 if shifted(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5]), box) else 1)
    elif sys.argv[1] == "peak":
        w, h, bpp, px = read_pixels(sys.argv[2])
        print(max(v for i, v in enumerate(px) if bpp == 3 or i % 4 != 3))
    elif sys.argv[1] == "pixel":
        w, h, bpp, px = read_pixels(sys.argv[2])
        at = [(int(y) * w + int(x)) * bpp for x, y in zip(sys.argv[3::2], sys.argv[4::2])]
        print(" ".join(px[a:a + 3].hex() for a in at))
