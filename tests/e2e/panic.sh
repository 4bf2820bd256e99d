# The panic button (quick button 16) through the whole engine, headless: a
# click inside it shows PANIC.BMP from the game folder, whatever its kind of
# bitmap; a click on its right or bottom edge (just outside) does nothing.
# The button fades out with its window (WIN_CLOSE), never standing alone.
source "$(dirname "$0")/lib.sh" "$@"
G="$WORK/game"
mkdir -p "$G/src" "$G/cmp" "$WORK/pics" "$WORK/cfg"

# A 320 x 240 game; the window at (0, 160) and button 16, 32 x 24, at (280,
# 40) in it: on the screen x 280..311 and y 200..223.
"$MKCONFIG" --width 320 --height 240 --set16 540=0 --set16 542=160 --set16 684=280 --set16 686=40 \
  -o "$G/_CONFIG.TVO"
"$MKBOX" 32 24 ff80c040 "$WORK/pics/SYS_QB16A.png"
"$MKBOX" 320 240 ff203040 "$WORK/pics/BACK.png" 40 40 100 60 ffc08020
"$BUILD/tavo-archive" create --kind picture -o "$G/tv_gra.tvo" "$WORK/pics"/*.png >/dev/null
printf '_DEF\n' > "$G/src/_DEF.S"
cat > "$G/src/_start.S" <<'SRC'
@BG BACK
@WIN_OPEN 0
:idle
@SLEEP 1000
@GO idle
SRC
pack_start "$G"

# bmp OUT BITS [top-down]: one 318 x 238 picture (rows padded to four bytes)
# in a Windows bitmap of 24 or 32 bits, or of 8 or 4 bits through a colour
# table of 11 colours; every pixel differs from its neighbours.
bmp() {
  python3 - "$@" <<'PY'
import struct, sys
out, bits, topdown = sys.argv[1], int(sys.argv[2]), len(sys.argv) > 3
w, h, n = 318, 238, 11
colours = [((i * 23) % 256, (i * 71 + 40) % 256, (i * 131 + 90) % 256) for i in range(n)]  # B, G, R
index = lambda x, y: (3 * x + y) % n
rows = []
for y in range(h):
    if bits in (24, 32):
        row = b"".join(bytes(colours[index(x, y)]) + (b"\0" if bits == 32 else b"") for x in range(w))
    elif bits == 8:
        row = bytes(index(x, y) for x in range(w))
    else:
        px = [index(x, y) for x in range(w)] + [0]
        row = bytes(px[x] << 4 | px[x + 1] for x in range(0, w, 2))
    rows.append(row + b"\0" * (-len(row) % 4))
if not topdown:
    rows.reverse()
table = b"".join(bytes(c) + b"\0" for c in colours) if bits <= 8 else b""
used = n if bits == 8 else 0  # 0: the whole 2^bits; 4 bits has room for all 11
table += b"\0" * (4 * (16 - n)) if bits == 4 else b""
offset = 14 + 40 + len(table)
data = b"".join(rows)
head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
info = struct.pack("<IiiHHIIiiII", 40, w, -h if topdown else h, 1, bits, 0, len(data), 2835, 2835, used, 0)
open(out, "wb").write(head + info + table + data)
PY
}

# run NAME INPUT: headless, 60 frames, the last one to NAME.png. Clicks
# wait until the background's transition is over (a click would cut it short).
run() {
  printf '%s\n' "$2" > "$WORK/$1.input"
  tavo --headless --config-dir "$WORK/cfg" --frames 60 --input "$WORK/$1.input" \
    --dump-state "$WORK/$1.json" --screenshot "$WORK/$1.png" "$G" 2>"$WORK/$1.err"
}

# The button's right and bottom edges lie outside it (a second click would
# close the picture again, so one click a run).
bmp "$G/PANIC.BMP" 24
run right "40 click 312 210"
check "the engine ran quietly" test ! -s "$WORK/right.err"
is right '.SystemScreen' 0
run bottom "40 click 290 224"
is bottom '.SystemScreen' 0
run inside "40 click 311 223"
is inside '.SystemScreen' 7
check "the panic picture covers the scene" sh -c "! $PNG same '$WORK/right.png' '$WORK/inside.png'"

# Each kind of bitmap shows the very same picture as the 24-bit one.
for kind in "32" "8" "4 top-down"; do
  set -- $kind
  bmp "$G/PANIC.BMP" $kind
  run "bits$1" "40 click 280 200"
  is "bits$1" '.SystemScreen' 7
  check "a $kind-bit PANIC.BMP shows like the 24-bit one" $PNG same "$WORK/inside.png" "$WORK/bits$1.png"
done

# The window closes over 1000 / 60 = 16 frames from about frame 40: half-way
# the button (80c040 on 203040 at (290, 210)) is half faded, at the end gone.
F="$WORK/fade"
mkdir -p "$F/src" "$F/cmp"
cp "$G/_CONFIG.TVO" "$G/tv_gra.tvo" "$F/"
printf '_DEF\n' > "$F/src/_DEF.S"
printf '@BG BACK\n@WIN_OPEN 0\n@SLEEP 500\n@WIN_CLOSE 1000\n:idle\n@SLEEP 1000\n@GO idle\n' > "$F/src/_start.S"
pack_start "$F" >/dev/null
printf '%s screenshot %s/fade%s.png\n' 34 "$WORK" 34 46 "$WORK" 46 60 "$WORK" 60 > "$WORK/fade.input"
tavo --headless --config-dir "$WORK/cfg" --frames 61 --input "$WORK/fade.input" "$F" 2>"$WORK/fade.err"
check "before the fade the button is whole" test "$($PNG pixel "$WORK/fade34.png" 290 210)" = 80c040
mid=$($PNG pixel "$WORK/fade46.png" 290 210)
check "half-way through the window's fade the button fades with it ($mid)" test "$mid" != 80c040 -a "$mid" != 203040
check "after the fade the button is gone" test "$($PNG pixel "$WORK/fade60.png" 290 210)" = 203040

finish
