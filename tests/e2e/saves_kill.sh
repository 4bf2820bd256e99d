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

# A second quit signal while the engine writes save00.sav at exit: the write
# runs to its end (then the signal ends the engine) and no temporary file is
# left. strace holds every fsync for half a second, so the write can be
# caught while its temporary file exists.
if strace -o /dev/null true 2>/dev/null; then
  Q="$WORK/quiet"
  mkdir -p "$Q/src" "$Q/cmp"
  cp "$G/_CONFIG.TVO" "$G/tv_gra.tvo" "$G/src/_DEF.S" "$Q/"
  mv "$Q/_DEF.S" "$Q/src/"
  printf '!S1=1\n\\\n' > "$Q/src/_start.S"
  "$TAVOC" compile --force -o "$Q/cmp" "$Q"/src/*.S >/dev/null
  "$TAVOC" pack -o "$Q/tv_scr.tvo" "$Q"/cmp/*.CMP
  tavo --headless --config-dir "$WORK/cfg" --frames 1 "$Q" 2>/dev/null
  touch "$WORK/before-exit"
  timeout -k 10 "$TAVO_RUN_LIMIT" strace -f -qq -o /dev/null -e trace=fsync -e inject=fsync:delay_enter=500000 \
    sh -c 'echo $$ > "$0" && exec "$@"' "$WORK/quiet.pid" "$TAVO" --headless --config-dir "$WORK/cfg" "$Q" \
    2> "$WORK/quiet.err" &
  tracer=$!
  # Once the engine catches SIGTERM (it has its quit handler), ask it to quit.
  catches_term() {
    local pid mask
    pid=$(cat "$WORK/quiet.pid" 2>/dev/null) || return 1
    [ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$TAVO")" ] || return 1
    mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$pid/status")
    [ $((0x$mask & 0x4000)) -ne 0 ]
  }
  for _ in $(seq 600); do catches_term && break; sleep 0.05; done
  kill -TERM "$(cat "$WORK/quiet.pid")"
  caught=0
  for _ in $(seq 500); do
    if ls "$Q/save" | grep -q '^save00\.sav\.tmp-'; then caught=1; break; fi
    sleep 0.02
  done
  [ "$caught" = 1 ] && kill -TERM "$(cat "$WORK/quiet.pid")"
  wait "$tracer" 2>/dev/null || true
  check "second signal: it came while save00.sav was being written" test "$caught" = 1
  check "second signal: no temporary file is left" test -z "$(ls "$Q/save" | grep -e '\.tmp-' -e '\.lnk-' || true)"
  check "second signal: the exit save was written whole" \
    bash -c "test '$Q/save/save00.sav' -nt '$WORK/before-exit' && test \$(stat -c %s '$Q/save/save00.sav') = 78629"
else
  echo "skipped (second signal): strace cannot run here"
fi

finish
