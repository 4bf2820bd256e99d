# The engine starts headless on a game folder, runs its frames, writes the
# screenshot at the game's size, and stays silent where there is no game.
source "$(dirname "$0")/lib.sh" "$@"

mkdir -p "$WORK/hd" "$WORK/svga" "$WORK/empty" "$WORK/cfg"
"$MKCONFIG" --size-code 3 --title "テスト" -o "$WORK/hd/_CONFIG.TVO"
"$MKCONFIG" --size-code 1 --width 1234 --height 999 -o "$WORK/svga/_CONFIG.TVO"
# A game starts only with its script and picture archives: "hd" gets a
# "_start" that waits for a click, and an empty picture archive.
mkdir -p "$WORK/hd-src"
printf '_DEF\n' > "$WORK/hd-src/_DEF.S"
printf 'hello\n' > "$WORK/hd-src/_start.S"
"$BUILD/tavoc" compile -o "$WORK/hd-src" "$WORK/hd-src/_start.S"
"$BUILD/tavoc" pack -o "$WORK/hd/tv_scr.tvo" "$WORK/hd-src/_start.CMP"
printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$WORK/hd/tv_gra.tvo"
cp "$WORK/hd/tv_scr.tvo" "$WORK/hd/tv_gra.tvo" "$WORK/svga/"

tavo --headless --config-dir "$WORK/cfg" --frames 30 --screenshot "$WORK/hd.png" "$WORK/hd" \
  >"$WORK/hd.out" 2>"$WORK/hd.err"
check "size code 3 exits 0" test $? -eq 0
check "size code 3 gives 1280x720" test "$(png_size "$WORK/hd.png")" = 1280x720
check "headless run prints nothing" test ! -s "$WORK/hd.out" -a ! -s "$WORK/hd.err"

(cd "$WORK" && tavo --headless --config-dir cfg --frames 5 --screenshot svga.png svga)
check "size code 1 gives 800x600 whatever the width and height say" test "$(png_size "$WORK/svga.png")" = 800x600

# Paths in an input script mean what they mean where the engine was started.
printf '2 screenshot rel.png\n' > "$WORK/rel.input"
(cd "$WORK" && tavo --headless --config-dir cfg --frames 5 --input rel.input hd)
check "input screenshot lands where the engine started" test -f "$WORK/rel.png" -a ! -e "$WORK/hd/rel.png"

set +e
tavo --headless --config-dir "$WORK/cfg" --frames 30 --screenshot "$WORK/none.png" "$WORK/empty" \
  >"$WORK/empty.out" 2>&1
status=$?
set -e
check "no _CONFIG.TVO exits 0" test $status -eq 0
check "no _CONFIG.TVO writes no screenshot" test ! -e "$WORK/none.png"
check "no _CONFIG.TVO prints nothing" test ! -s "$WORK/empty.out"
check "no _CONFIG.TVO leaves the game folder empty" test -z "$(ls -A "$WORK/empty")"

# A game whose start-up fails says why and ends with a non-zero status, also
# headless, where its notice waits for nobody.
mkdir -p "$WORK/noscr"
cp "$WORK/hd/_CONFIG.TVO" "$WORK/hd/tv_gra.tvo" "$WORK/noscr/"
set +e
tavo --headless --config-dir "$WORK/cfg" --frames 30 "$WORK/noscr" >"$WORK/noscr.out" 2>"$WORK/noscr.err"
status=$?
set -e
check "no tv_scr.tvo exits 1" test $status -eq 1
check "no tv_scr.tvo: notice" grep -q "カスタムインストール時はディスクレスでの起動はできません。" "$WORK/noscr.err"

# A second engine on the same settings store ends at once and silently.
tavo --headless --config-dir "$WORK/cfg" --frames 100000000 "$WORK/hd" &
first=$!
# Until the first holds the lock, however slow it starts (looked up in
# /proc/locks: trying the lock would make the first one think it second).
held() { [ -e "$WORK/cfg/tavo.lock" ] && grep -q ":$(stat -c %i "$WORK/cfg/tavo.lock") " /proc/locks; }
for _ in $(seq 300); do held && break; sleep 0.1; done
set +e
TAVO_RUN_LIMIT=10 tavo --headless --config-dir "$WORK/cfg" --frames 30 --screenshot "$WORK/second.png" "$WORK/hd" \
  >"$WORK/second.out" 2>&1
status=$?
set -e
kill "$first" 2>/dev/null || true
wait "$first" 2>/dev/null || true
check "second instance exits 0" test $status -eq 0
check "second instance writes nothing" test ! -e "$WORK/second.png" -a ! -s "$WORK/second.out"

set +e
tavo --bogus >/dev/null 2>"$WORK/bogus.err"
status=$?
set -e
check "unknown option exits 2" test $status -eq 2
check "unknown option is named" grep -q -- "--bogus" "$WORK/bogus.err"
tavo --help > "$WORK/help.out"
check "--help lists the options" grep -q -- --screenshot "$WORK/help.out"

finish
