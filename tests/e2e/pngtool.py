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
  pngtool.py shifted A.png B.png DX DY
      exit 0 when B is A moved by (DX, DY), black coming in at the edges
  pngtool.py pixel FILE.png X Y
      the pixel as RRGGBB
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
    out, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pr) & 255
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
    w, h, bpp, px = read_pixels(path)
    return w, h, bpp, [px[y * w * bpp:(y + 1) * w * bpp] for y in range(h)]


def lit(row, bpp):
    """Columns of the row that are not black, ignoring alpha."""
    return [x for x in range(len(row) // bpp) if any(row[x * bpp:x * bpp + 3])]


def bands(path):
    w, h, bpp, r = rows(path)
    out, start = [], None
    for y in range(h + 1):
        on = y < h and any(r[y][i] for i in range(len(r[y])) if bpp == 3 or i % 4 != 3)
        if on and start is None:
            start = y
        elif not on and start is not None:
            out.append("%d-%d" % (start, y - 1))
            start = None
    return " ".join(out)


def extent(path, box=None):
    w, h, bpp, r = rows(path)
    x1, y1, x2, y2 = box or (0, 0, w - 1, h - 1)
    found = None
    for y in range(max(y1, 0), min(y2, h - 1) + 1):
        xs = [x for x in lit(r[y], bpp) if x1 <= x <= x2]
        if not xs:
            continue
        if found is None:
            found = [xs[0], y, xs[-1], y]
        found = [min(found[0], xs[0]), min(found[1], y), max(found[2], xs[-1]), y]
    return "none" if found is None else "%d %d %d %d" % tuple(found)


def shifted(a, b, dx, dy):
    wa, ha, bpp, ra = rows(a)
    wb, hb, bppb, rb = rows(b)
    if (wa, ha, bpp) != (wb, hb, bppb):
        return False
    black = bytes([0, 0, 0, 255][:bpp]) if bpp == 4 else bytes(3)
    for y in range(hb):
        sy = y - dy
        src = ra[sy] if 0 <= sy < ha else black * wa
        # The source row moved by dx, black filling in.
        if dx >= 0:
            moved = black * dx + src[:(wa - dx) * bpp]
        else:
            moved = src[-dx * bpp:] + black * (-dx)
        if bpp == 4:
            moved = bytes(v for i, v in enumerate(moved) if i % 4 != 3)
            got = bytes(v for i, v in enumerate(rb[y]) if i % 4 != 3)
        else:
            got = rb[y]
        if moved[:len(got)] != got:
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
        sys.exit(0 if shifted(sys.argv[2], sys.argv[3], int(sys.argv[4]), int(sys.argv[5])) else 1)
    elif sys.argv[1] == "peak":
        w, h, bpp, px = read_pixels(sys.argv[2])
        print(max(v for i, v in enumerate(px) if bpp == 3 or i % 4 != 3))
    elif sys.argv[1] == "pixel":
        w, h, bpp, px = read_pixels(sys.argv[2])
        at = (int(sys.argv[4]) * w + int(sys.argv[3])) * bpp
        print(px[at:at + 3].hex())
