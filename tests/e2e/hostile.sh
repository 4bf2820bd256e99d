# Untrusted game folders: small hostile files made here (never stored) that
# claim huge pictures, entries, screens or fonts, FIFOs in place of game
# files, a script that jumps to itself, quit signals, dead engines' media
# folders, an unmakeable settings folder. Each must be refused with a
# message while the game goes on, within a few hundred MB and without
# blocking; peak memory comes from /usr/bin/time.
source "$(dirname "$0")/lib.sh" "$@"
: "${WORK:?}" "${BUILD:?}"
HOSTILE="$BUILD/tests/tavo_hostile"
CFG="$WORK/cfg"
mkdir -p "$CFG"
PIDS=()
# Everything this test makes goes at the end, and no engine outlives it.
cleanup() {
  local p
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap cleanup EXIT
# A few hundred MB; a sanitizer build keeps freed memory in quarantine and
# shadows all of it, so it is given more room.
MAX_RSS_KB=300000
if grep -qa __asan_init "$TAVO"; then MAX_RSS_KB=1500000; fi

# game NAME [MKCONFIG ARGS...]: a game whose _start comes from stdin, with an
# empty picture archive unless the test puts its own.
game() {
  local name="$1" dir="$WORK/$1"
  shift
  mkdir -p "$dir/src" "$dir/cmp"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  cat > "$dir/src/_start.S"
  pack_scripts "$dir"
  "$MKCONFIG" "$@" -o "$dir/_CONFIG.TVO"
  printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$dir/tv_gra.tvo"
}
# run NAME FRAMES [CONFIG_DIR]: runs the game headless under a timeout;
# leaves $WORK/NAME.json, .err, .status and .rss (peak KB).
run() {
  local name="$1" frames="$2" cfg="${3:-$CFG}" status=0
  timeout -k 5 60 /usr/bin/time -f '%M' -o "$WORK/$name.time" "$TAVO" --headless --config-dir "$cfg" \
    --frames "$frames" --dump-state "$WORK/$name.json" "$WORK/$name" 2> "$WORK/$name.err" || status=$?
  echo "$status" > "$WORK/$name.status"
  tail -n 1 "$WORK/$name.time" > "$WORK/$name.rss"
}
# went_on NAME: ran to its frames and exited 0, within the memory limit.
went_on() {
  local name="$1" rss
  rss=$(cat "$WORK/$name.rss")
  check "$name: exits 0 (not killed, not blocked)" test "$(cat "$WORK/$name.status")" -eq 0
  check "$name: peak memory $rss KB is under $MAX_RSS_KB KB" test "$rss" -lt "$MAX_RSS_KB"
  echo "note: $name peak memory $rss KB"
}
says() { check "$1: says '$2'" grep -qF -- "$2" "$WORK/$1.err"; }

# --- Pictures beyond the budget: refused by name, the script goes on ------------
# A 1.2 kB PackedPicture whose stages would make 32768 x 32768 pixels (4 GiB),
# a progressive JPEG whose header claims 16000 x 16000, and a picture-folder
# PNG whose compressed entry claims 4 GiB decoded (a 512 kB file).
game pictures --size-code 1 <<'S'
@BG BIG,0
!V1=1
@BG BIGJ,0
!V2=1
@BG BIGF,0
!V3=1
waiting
S
"$HOSTILE" packed 32768 32768 BIG "$WORK/pictures/tv_gra.tvo"
"$HOSTILE" jpeg 16000 16000 BIGJ "$WORK/pictures/tv_jpg.tvo"
"$HOSTILE" folder 4294967295 BIGF.png "$WORK/pictures/tv_pg.tvo"
check "the packed picture is small" test "$(stat -c %s "$WORK/pictures/tv_gra.tvo")" -lt 2000
run pictures 5
went_on pictures
is pictures '[.V[1],.V[2],.V[3]]' '[1,1,1]'
says pictures "picture BIG in tv_gra.tvo refused as damaged (32768 x 32768 pixels, beyond the limit of 16384 per side and 256 MiB)"
says pictures "picture BIGJ in tv_jpg.tvo refused as damaged (16000 x 16000 pixels"
says pictures "picture BIGF in tv_pg\\BIGF.png refused as damaged (an entry of 4294967295 bytes, beyond the limit of 256 MiB)"

# --- A PNG handed to the movie player, claiming 23000 x 23000 -------------------
game movie --size-code 1 <<'S'
@BG_ANIM op
!V1=1
waiting
S
"$HOSTILE" png 23000 23000 "$WORK/op.png"
"$ARCHIVE" create --kind movie -o "$WORK/movie/tv_anim.tvo" "$WORK/op.png"
mkdir -p "$WORK/tmp"
TMPDIR="$WORK/tmp" run movie 30
went_on movie
is movie '.V[1]' 1
says movie "no picture size within the limit of 16384 per side and 256 MiB could be read"

# --- The settings file: a 32767 x 32767 screen, a font size of 128 ----------------
game screen --size-code 255 --width 32767 --height 32767 <<'S'
!V1=1
waiting
S
run screen 5
went_on screen
is screen '.V[1]' 1
says screen "_CONFIG.TVO: screen size 32767 x 32767 is outside 64..4096 per side and 3840 x 2160 in all; using 640 x 480"
game font --size-code 1 --set 518=128 <<'S'
!V1=1
waiting
S
run font 5
went_on font
is font '.V[1]' 1
says font "_CONFIG.TVO: font size 128 is beyond 48; using 48"
atlas=$(stat -c %s "$WORK/font/_FONTSET.TVO")
check "the atlas is that of size 48 ($atlas bytes), not 389 MB" test "$atlas" -eq $((128 + 9264 * 2 * 60 * 70))

# --- FIFOs in place of game files do not block ------------------------------------
# The atlas, a loose sound effect and the settings store's registry.ini.
game fifo --size-code 1 --set 518=16 --set 1545=255 --set 1546=255 --set 1547=255 --set 1548=255 --set 1549=255 <<'S'
@SE se1
!V1=1
waiting
S
mkdir -p "$WORK/fifo/tv_se" "$WORK/fifocfg"
mkfifo "$WORK/fifo/_FONTSET.TVO" "$WORK/fifo/tv_se/se1.ogg" "$WORK/fifocfg/registry.ini"
run fifo 5 "$WORK/fifocfg"
went_on fifo
is fifo '.V[1]' 1
check "fifo: the FIFO atlas was replaced by a built one" test -f "$WORK/fifo/_FONTSET.TVO"

# --- Scripts that jump to themselves, directly or round a cycle --------------------
# Every JMP empties the picture memory and makes every picture again, so a
# jump costs far more than a step; the steps of a frame stop at its share of
# the engine's time all the same, and a quit is served at the frame's end.
# Time is the engine's own CPU time (/usr/bin/time, /proc), which a busy
# machine does not stretch, never wall time.
# cpu_ms FILE: the user + system time /usr/bin/time -f '%U %S ...' wrote, in ms.
cpu_ms() { tail -n 1 "$1" | awk '{ printf "%d\n", ($1 + $2) * 1000 }'; }
# proc_cpu_ms PID: the CPU time the process has used so far, in ms.
proc_cpu_ms() { awk -v hz="$(getconf CLK_TCK)" '{ sub(/^.*\) /, ""); printf "%d\n", ($12 + $13) * 1000 / hz }' "/proc/$1/stat"; }
# startup_ms NAME [CONFIG_DIR]: CPU time of starting and ending the game
# without a frame (the second of two runs, the first built the glyph atlas).
startup_ms() {
  local i
  for i in 1 2; do
    /usr/bin/time -f '%U %S' -o "$WORK/$1.startup" "$TAVO" --headless --config-dir "${2:-$CFG}" --frames 0 "$WORK/$1" 2> /dev/null
  done
  cpu_ms "$WORK/$1.startup"
}
# Each jump below also makes a 320 x 240 background again.
"$MKBOX" 320 240 ff2040a0 "$WORK/BG1.png" 20 20 120 80 ff80c0ff
"$ARCHIVE" create --kind picture -o "$WORK/jumpgra.tvo" "$WORK/BG1.png"
game bgjump --size-code 1 <<'S'
@BG BG1,0
!V1=V1+1
@JMP _start
S
game cycle --size-code 1 <<'S'
@BG BG1,0
!V1=V1+1
@JMP HOP1
S
printf '!V2=V2+1\n@JMP HOP2\n' > "$WORK/cycle/src/HOP1.S"
printf '!V3=V3+1\n@JMP _start\n' > "$WORK/cycle/src/HOP2.S"
pack_scripts "$WORK/cycle"
# A title menu whose click map data is damaged (its text count runs past
# its end, as bit flips left it): every pass reads the map script again
# from the archive, finds it damaged, and goes round.
game badmap --size-code 1 <<'S'
:menu
!V1=V1+1
@CLICKMAP TITLE
{
<one
!V2=1
}
@GO menu
S
printf '#RULE_MAP_OLD\n:TITLE\nTYPE:0\n*,0,0,100,100\n' > "$WORK/badmap/src/_MAP.S"
pack_scripts "$WORK/badmap"
at=$("$TAVOC" dump "$WORK/badmap/tv_scr.tvo" | awk '$4 == "_MAP" { print $3 }')
printf '\377' | dd of="$WORK/badmap/tv_scr.tvo" bs=1 seek=$((at + 9)) conv=notrunc status=none
for name in bgjump cycle badmap; do
  cp "$WORK/jumpgra.tvo" "$WORK/$name/tv_gra.tvo"
  base=$(startup_ms "$name")
  /usr/bin/time -f '%U %S %M' -o "$WORK/$name.cpu" timeout -k 5 120 "$TAVO" --headless --stats --config-dir "$CFG" \
    --frames 30 --dump-state "$WORK/$name.json" "$WORK/$name" 2> "$WORK/$name.err" || true
  check "$name: 30 frames run" grep -q '^tavo: 30 frames run' "$WORK/$name.err"
  per_frame=$(( ($(cpu_ms "$WORK/$name.cpu") - base) / 30 ))
  echo "note: $name: $per_frame ms of CPU time a frame (start-up of $base ms aside)"
  check "$name: a frame takes at most 100 ms of the engine's CPU time ($per_frame ms)" test "$per_frame" -le 100
done
is bgjump '.V[1] != 0' true
is cycle '[.V[1], .V[2], .V[3]] | map(. != 0)' '[true,true,true]'
is badmap '[.V[1] != 0, .V[2]]' '[true,0]'

# The plain self-jump runs until it is named as a loop (10 s of the headless
# clock, 600 frames), then gets a quit signal; the sequence log of every
# jump stays bounded.
game selfjump --size-code 1 <<'S'
!V1=V1+1
@JMP _start
S
mkdir -p "$WORK/seqcfg"
printf '[Software\\Varnholt\\TAVO]\nTV_LOG_SEQ=1\n' > "$WORK/seqcfg/registry.ini"
base=$(startup_ms selfjump "$WORK/seqcfg")
/usr/bin/time -f '%U %S %M' -o "$WORK/selfjump.cpu" "$TAVO" --headless --stats --config-dir "$WORK/seqcfg" \
  --frames 2000000000 --dump-state "$WORK/selfjump.json" "$WORK/selfjump" 2> "$WORK/selfjump.err" &
timer=$!
PIDS+=("$timer")
engine=""
for i in $(seq 100); do engine=$(pgrep -P "$timer" || true); [ -n "$engine" ] && break; sleep 0.1; done
PIDS+=("$engine")
# Until the report, or 60 s of the engine's CPU time (far beyond 600 frames).
named() { grep -q 'has run for 10 s without waiting' "$WORK/selfjump.err"; }
while ! named && [ "$(proc_cpu_ms "$engine" 2> /dev/null || echo 999999)" -lt 60000 ]; do sleep 0.2; done
before=$(proc_cpu_ms "$engine")
kill -s TERM "$engine"
status=0
wait "$timer" || status=$?
after=$(cpu_ms "$WORK/selfjump.cpu")
check "selfjump: quits on a signal as when its window closes (status $status)" test "$status" -eq 0
check "selfjump: wrote its state on the way out" test -s "$WORK/selfjump.json"
check "selfjump: the script ran" test "$(jq '.V[1]' "$WORK/selfjump.json")" -ne 0
check "selfjump: named once on stderr, with its line" \
  test "$(grep -c 'tavo: the script _START has run for 10 s without waiting (now at line [12])' "$WORK/selfjump.err")" -eq 1
frames=$(sed -n 's/^tavo: \([0-9]*\) frames run.*/\1/p' "$WORK/selfjump.err")
per_frame=$(( (before - base) / ${frames:-1} ))
echo "note: selfjump: ${frames:-no} frames, $per_frame ms of CPU time a frame; $((after - before)) ms from the signal to the end"
check "selfjump: a frame takes at most 50 ms of the engine's CPU time ($per_frame ms)" test "$per_frame" -le 50
check "selfjump: the quit signal is served within a second of CPU time ($((after - before)) ms)" \
  test $((after - before)) -lt 1000
rss=$(awk '{ print $3 }' "$WORK/selfjump.cpu")
check "selfjump: peak memory $rss KB is under $MAX_RSS_KB KB" test "$rss" -lt "$MAX_RSS_KB"
seq=$(stat -c %s "$WORK/selfjump/_LOG_SEQ.TXT")
echo "note: selfjump sequence log $seq bytes"
check "selfjump: the sequence log stays bounded ($seq bytes)" test "$seq" -lt 1000000
check "selfjump: and says what it left out" grep -q 'earlier lines left out' "$WORK/selfjump/_LOG_SEQ.TXT"

# --- Quit signals remove the media folder; dead engines' folders go at start -------
"$BUILD/tests/tavo_movietool" make "$WORK/op.mpg"
game media --size-code 1 <<'S'
@BG_ANIM op
:idle
@SLEEP 1000
@GO idle
S
"$ARCHIVE" create --kind movie -o "$WORK/media/tv_anim.tvo" "$WORK/op.mpg"
# media_dirs TMP: the engines' media folders there.
media_dirs() { find "$1" -maxdepth 1 -name 'tavo-??????' -type d | sort; }
# wait_for COMMAND...: up to 20 s for COMMAND to succeed.
wait_for() { local i; for i in $(seq 200); do if "$@"; then return 0; fi; sleep 0.1; done; return 1; }
has_media() { [ -n "$(media_dirs "$1")" ]; }
# start NAME TMP CFG: a long run in the background; its pid in $STARTED.
start() {
  mkdir -p "$2" "$3"
  TMPDIR="$2" env --default-signal=INT "$TAVO" --headless --config-dir "$3" --frames 2000000000 \
    --dump-state "$WORK/$1.json" "$WORK/media" 2> "$WORK/$1.err" &
  STARTED=$!
  PIDS+=("$STARTED")
}
for sig in TERM INT HUP; do
  start "sig$sig" "$WORK/tmp$sig" "$WORK/cfg$sig"
  check "SIG$sig: the engine made its media folder" wait_for has_media "$WORK/tmp$sig"
  kill -s "$sig" "$STARTED"
  status=0
  wait "$STARTED" || status=$?
  check "SIG$sig: the engine quits as when its window closes (status $status)" test "$status" -eq 0
  check "SIG$sig: it wrote its state on the way out" test -s "$WORK/sig$sig.json"
  check "SIG$sig: the media folder is gone" test -z "$(media_dirs "$WORK/tmp$sig")"
done
# One engine killed outright leaves its folder; the next start removes it,
# and leaves alone the folder of an engine still running.
two_media() { [ "$(media_dirs "$WORK/tmpstale" | wc -l)" -eq 2 ]; }
start dead "$WORK/tmpstale" "$WORK/cfgdead"
dead_pid=$STARTED
check "the engine to be killed made its media folder" wait_for has_media "$WORK/tmpstale"
dead=$(media_dirs "$WORK/tmpstale")
start alive "$WORK/tmpstale" "$WORK/cfgalive"
alive_pid=$STARTED
check "a second engine made its own media folder" wait_for two_media
alive=$(media_dirs "$WORK/tmpstale" | grep -vxF "$dead" || true)
kill -9 "$dead_pid"
wait "$dead_pid" 2>/dev/null || true
check "SIGKILL leaves the media folder behind" test -d "$dead"
game idle --size-code 1 <<'S'
!V1=1
waiting
S
TMPDIR="$WORK/tmpstale" run idle 1 "$WORK/cfgidle"
went_on idle
check "the next start removed the dead engine's folder" test ! -e "$dead"
check "and kept the running engine's folder" test -n "$alive" -a -d "$alive"
kill -s TERM "$alive_pid"
wait "$alive_pid" || true
check "which goes when that engine quits" test ! -e "$alive"

# --- No settings folder: the single-instance lock moves to XDG_RUNTIME_DIR ----------
printf 'a file, not a folder' > "$WORK/notafolder"
mkdir -p "$WORK/run"
chmod 700 "$WORK/run"
XDG_RUNTIME_DIR="$WORK/run" TMPDIR="$WORK/tmp" "$TAVO" --headless --config-dir "$WORK/notafolder/cfg" \
  --frames 2000000000 --dump-state "$WORK/lockA.json" "$WORK/idle" 2> "$WORK/lockA.err" &
first=$!
PIDS+=("$first")
check "the first engine takes its lock in the runtime folder" wait_for grep -q 'single-instance lock is' "$WORK/lockA.err"
lock_status=0
XDG_RUNTIME_DIR="$WORK/run" timeout -k 5 60 "$TAVO" --headless --config-dir "$WORK/notafolder/cfg" --frames 5 \
  --dump-state "$WORK/lockB.json" "$WORK/idle" 2> "$WORK/lockB.err" || lock_status=$?
check "a second engine on the same settings ends at once (status $lock_status)" test "$lock_status" -eq 0
check "without running the game" test ! -e "$WORK/lockB.json"
kill -s TERM "$first"
wait "$first" || true
check "the first engine ran the game" test -s "$WORK/lockA.json"

finish
