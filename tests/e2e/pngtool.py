"""PNG helpers for the end-to-end scripts, on the standard library alone.

  pngtool.py box OUT.png W H FILL BORDER [CELLS]
      a picture filled with FILL (RRGGBBAA hex) and a 2-pixel BORDER; with
      CELLS, that many square cells side by side, each one shade lighter
  pngtool.py same A.png B.png
      exit 0 when both hold the same pixels (whatever their compression)
  pngtool.py pixel IN.png X Y...
      the colour of each pixel (X, Y) as RRGGBB, one a line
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


if __name__ == "__main__":
    if sys.argv[1] == "box":
        box(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5], sys.argv[6],
            int(sys.argv[7]) if len(sys.argv) > 7 else 0)
    elif sys.argv[1] == "same":
        sys.exit(0 if read_pixels(sys.argv[2]) == read_pixels(sys.argv[3]) else 1)
    elif sys.argv[1] == "pixel":
        w, h, bpp, px = read_pixels(sys.argv[2])
        points = sys.argv[3:]
        for x, y in zip(points[0::2], points[1::2]):
            at = (int(y) * w + int(x)) * bpp
            print(px[at:at + 3].hex())
