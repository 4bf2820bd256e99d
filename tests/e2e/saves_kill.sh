# Saves survive a crash: the engine rewrites save00.sav every frame (FLAGSET
# on the E bank) and quick-saves every 40 frames (a ten-slot rotation and a
# slot file) while it is killed with SIGKILL at random moments; after every
# kill each save file there is whole (its exact length, and for save00.sav
# its checksum), and the next start reads them without complaint.
source "$(dirname "$0")/lib.sh" "$@"
G="$WORK/game"
mkdir -p "$G/src" "$G/cmp" "$WORK/cfg"
printf '_DEF\n' > "$G/src/_DEF.S"
cat > "$G/src/_start.S" <<'S'
!S1=1
:loop
!V1=V1+1
@FLAGSET E,1,1,1
@VSYNC
@GO loop
S
"$TAVOC" compile --force -o "$G/cmp" "$G"/src/*.S >/dev/null
"$TAVOC" pack -o "$G/tv_scr.tvo" "$G"/cmp/*.CMP
# 8 x 6 thumbnails (slot files of 100018 + 192 bytes), quick saves on page 1.
"$MKCONFIG" --width 640 --height 480 --set16 1504=8 --set16 1506=6 --set 1532=1 -o "$G/_CONFIG.TVO"
printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$G/tv_gra.tvo"
for f in $(seq 5 40 200000); do echo "$f key 31"; done > "$WORK/input"

# Every save file in the folder is whole; prints what it saw.
whole() {
  python3 - "$G/save" <<'PY'
import os, re, sys, zlib
folder, bad, seen = sys.argv[1], [], []
for name in sorted(os.listdir(folder) if os.path.isdir(folder) else []):
    m = re.fullmatch(r"save(\d+)\.sav(\.bak)?", name)
    if not m:
        continue
    data = open(os.path.join(folder, name), "rb").read()
    seen.append(name)
    if int(m.group(1)) == 0:
        crc = zlib.crc32(data[:68625], 0xFFFFFFFF) ^ 0xFFFFFFFF
        if len(data) != 78629 or crc != int.from_bytes(data[68625:68629], "little"):
            bad.append(name)
    elif len(data) != 100018 + 4 * 8 * 6:
        bad.append(name)
print(" ".join(seen))
if bad:
    print("torn:", " ".join(bad))
    sys.exit(1)
PY
}

RANDOM=4242  # the same moments on every run of the test
for round in $(seq 1 12); do
  touch "$WORK/started"
  "$TAVO" --headless --config-dir "$WORK/cfg" --input "$WORK/input" "$G" 2> "$WORK/run$round.err" &
  pid=$!
  # Once the engine writes (however long a busy machine makes its start),
  # 0 to 1500 ms more: from the first writes to deep into the rotations.
  for _ in $(seq 200); do
    [ -n "$(find "$G/save" -maxdepth 1 -name save00.sav -newer "$WORK/started" 2>/dev/null)" ] && break
    sleep 0.1
  done
  sleep "$(printf '0.%03d' $((RANDOM % 900)))"
  [ $((RANDOM % 3)) -eq 0 ] && sleep 0.6
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  status=0
  seen=$(whole) || status=1
  check "round $round: every save file is whole ($seen)" test "$status" = 0
  check "round $round: the engine found nothing damaged at start" \
    bash -c "! grep -q 'damaged' '$WORK/run$round.err'"
done
# A kill inside a rotation may leave the first slot moved on and not yet
# written again: some of the ten are there, not necessarily the first.
# What the last kill left half-written is cleared at the next start.
tavo --headless --config-dir "$WORK/cfg" --frames 1 "$G" 2>/dev/null
check "no temporary file outlives a start" test -z "$(ls "$G/save" | grep -e '\.tmp-' -e '\.lnk-' || true)"
check "the runs saved: save00.sav and its previous generation" test -f "$G/save/save00.sav" -a -f "$G/save/save00.sav.bak"
check "quick saves rotated through the page" test "$(ls "$G/save" | grep -c '^save\(0[2-9]\|10\)\.sav$')" -ge 2

finish
