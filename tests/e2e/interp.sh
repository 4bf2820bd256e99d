# Games compiled from sources by tavoc run headless with scripted input;
# --dump-state shows where each one stands.
source "$(dirname "$0")/lib.sh" "$@"
CFG="$WORK/cfg"
mkdir -p "$CFG"

# make_game GAME: compiles its src/*.S into its tv_scr.tvo and gives the game
# a settings file and an (empty) picture archive.
make_game() {
  local dir="$WORK/$1"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  pack_scripts "$dir"
  "$MKCONFIG" --size-code 1 -o "$dir/_CONFIG.TVO"
  printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$dir/tv_gra.tvo"
}
new_game() { rm -rf "$WORK/$1"; mkdir -p "$WORK/$1/src" "$WORK/$1/cmp"; }
# run GAME FRAMES [INPUT]: runs the game, leaves $WORK/GAME.json, .err.
run() {
  local game="$1" frames="$2" input="${3:-}"
  local args=(--headless --config-dir "$CFG" --frames "$frames" --dump-state "$WORK/$game.json")
  if [ -n "$input" ]; then printf '%s\n' "$input" > "$WORK/$game.input"; args+=(--input "$WORK/$game.input"); fi
  tavo "${args[@]}" "$WORK/$game" 2> "$WORK/$game.err"
}

# --- Expressions, blocks, calls, GAMEINIT, FLAGSET ---------------------------
new_game flow
cat > "$WORK/flow/src/_start.S" <<'EOF'
!E6=1
!G5=77
!B20000=9
!B19999=5
!V40=1
@GAMEINIT
!V41=E6
!V42=G5
!V43=B20000
!V44=B19999
!V45=V40
!V1=4
!V2=V1+2*3
!V3=-5
!B7=300
@IF V1=5 & V1=4 | V1=4 !V10=1
@IF V1=5 & V1=5 | V1=4 !V11=1
@LOOP V20<3
{
!V20=V20+1
@IF V20=2
{
!V21=V21+1
}
@ELSE
{
!V22=V22+1
}
}
@LOOP
{
@GO out
}
:out
!V23=S801
:q
!V50=Q10
@IF V50>V52 !V52=V50
@IF V50<0 !V51=1
@IF V50>9 !V51=1
!V53=V53+1
@IF V53<300 @GO q
@CALL deep
!V24=S800
@CALL2 sub:l
!V25=V25+1
!V30=5
!V31=5
!V32=5
@FLAGSET V,30,32,0
!V33=V30+V31+V32
@FLAGSET2 V,30,0,-2,0
@FLAGSET E,5,5,1
!E6=0
@CALL hop
!V70=1
\
EOF
cat > "$WORK/flow/src/deep.S" <<'EOF'
!V60=V60+1
@IF S800>V61 !V61=S800
@IF V60<10 @CALL deep
@RETURN
EOF
cat > "$WORK/flow/src/sub.S" <<'EOF'
!V26=99
:l
!V27=V27+1
@END
EOF
cat > "$WORK/flow/src/hop.S" <<'EOF'
@CHAIN land:x
EOF
cat > "$WORK/flow/src/land.S" <<'EOF'
!V71=1
:x
!V72=S800+1
@JMP final
EOF
cat > "$WORK/flow/src/final.S" <<'EOF'
!V73=S800+10
waiting here
EOF
make_game flow
printf '[Software\\Varnholt\\TAVO]\nTV_LOG_SEQ=1\n' > "$CFG/registry.ini"
run flow 30
check "flow exits 0" test $? -eq 0
check "flow reports nothing without --debug" test ! -s "$WORK/flow.err"
is flow '.GameState' 1
is flow '.WaitKind' 1
is flow '.Script' '"FINAL"'
is flow '.CallStackDepth' 0
is flow '.MessageText' '"waiting here"'
is flow '[.V[41],.V[42],.V[43],.V[44],.V[45]]' '[1,77,9,0,0]'
is flow '[.V[2],.V[3],.B[7]]' '[18,-5,44]'
is flow '[.V[10],.V[11]]' '[1,0]'
is flow '[.V[20],.V[21],.V[22],.V[23]]' '[3,1,2,0]'
is flow '[.V[51],.V[52],.V[53]]' '[0,9,300]'
is flow '[.V[60],.V[61],.V[24]]' '[10,10,0]'
is flow '[.V[25],.V[26],.V[27]]' '[1,0,1]'
is flow '[.V[30],.V[31],.V[32],.V[33]]' '[0,-2,0,15]'
is flow '.E' '[5,6]'
is flow '[.V[70],.V[71],.V[72],.V[73]]' '[0,0,1,10]'
is flow '.G[5]' 77
# GAMEINIT notes whether any slot was saved; the system data file that the
# first run leaves behind is no slot.
is flow '.AnySlotUsed' 0
check "flow: the first run wrote the system data" test -f "$WORK/flow/save/save00.sav"
printf 'x' > "$WORK/flow/save/save123.sav"
run flow 30
is flow '.AnySlotUsed' 1
check "sequence log written at exit" test -f "$WORK/flow/_LOG_SEQ.TXT"
iconv -f CP932 -t UTF-8 "$WORK/flow/_LOG_SEQ.TXT" > "$WORK/seq.txt"
check "sequence log starts with _START and the first call" \
  test "$(head -n 2 "$WORK/seq.txt" | tr '\n' '|')" = "_START|_START→DEEP|"
check "sequence log holds the ten-deep call" grep -q "^_START→DEEP→DEEP→DEEP→DEEP→DEEP→DEEP→DEEP→DEEP→DEEP→DEEP$" "$WORK/seq.txt"
check "sequence log ends in FINAL" test "$(tail -n 1 "$WORK/seq.txt")" = "FINAL"
rm -f "$CFG/registry.ini"

# --- RETURN at the top level stops the script; --debug shows it --------------
new_game stop
printf '!V1=1\n@RETURN\n!V2=1\n' > "$WORK/stop/src/_start.S"
make_game stop
tavo --headless --debug --config-dir "$CFG" --frames 3 --dump-state "$WORK/stop.json" "$WORK/stop" 2> "$WORK/stop.err"
is stop '.GameState' 0
is stop '[.V[1],.V[2]]' '[1,0]'
check "--debug names script and line" grep -qx "_START(2): ネストエラーでリターンできない" "$WORK/stop.err"
TAVO_DEBUG=1 tavo --headless --config-dir "$CFG" --frames 3 "$WORK/stop" 2> "$WORK/stop2.err"
check "TAVO_DEBUG=1 does the same" grep -q "ネストエラーでリターンできない" "$WORK/stop2.err"

# --- A command without a handler: passed over, named once under --debug -----
# The first one without operands that the command table marks NoHandler.
DEF="$(dirname "$0")/../../compiler/commands.def"
unhandled=$(sed -nE 's/^COMMAND\( *([0-9]+), "([A-Z_0-9]+)", *"", *NoHandler\)$/\1 \2/p' "$DEF" | head -n 1)
if [ -n "$unhandled" ]; then
  kind=${unhandled%% *}
  name=${unhandled#* }
  new_game nohandler
  printf '@%s\n@%s\n!V1=1\n' "$name" "$name" > "$WORK/nohandler/src/_start.S"
  make_game nohandler
  tavo --headless --debug --config-dir "$CFG" --frames 3 --dump-state "$WORK/nohandler.json" "$WORK/nohandler" \
    2> "$WORK/nohandler.err"
  is nohandler '.V[1]' 1
  check "--debug names $name once" \
    test "$(grep -c "no handler" "$WORK/nohandler.err")" = 1
  check "--debug: $name's line, name and kind" \
    grep -qx "_START(1): $name (kind $kind): no handler, passed over" "$WORK/nohandler.err"
  run nohandler 3
  check "without --debug $name passes silently" test ! -s "$WORK/nohandler.err"
else
  echo "skipped: every command without operands has a handler; no unhandled command to report"
fi

# --- SLEEP, clicks and the Ctrl key --------------------------------------------
for g in wait wait3; do
  new_game $g
  { if [ $g = wait3 ]; then echo '!S3=1'; fi
    printf '@SLEEP 1000\n!V1=1\nhello\n!V2=1\n=\n!V3=1\n@LOOP\n{\n@VSYNC\n}\n'; } > "$WORK/$g/src/_start.S"
  make_game $g
done
run wait 30
is wait '[.V[1],.WaitKind]' '[0,0]'
check "SLEEP counts down" test "$(jq .WaitMs "$WORK/wait.json")" -gt 400
run wait 30 "5 click 100 100
10 click 100 100"
is wait '[.V[1],.V[2],.V[3],.WaitKind]' '[1,1,0,2]'
run wait 30 "0 keydown 29"
is wait '[.V[1],.V[2],.V[3],.WaitMs]' '[1,1,1,0]'
run wait3 30 "0 keydown 29"
is wait3 '[.V[1],.WaitMs > 0]' '[0,true]'
run wait3 30 "3 click 100 100"
is wait3 '[.V[1],.WaitMs > 0]' '[0,true]'

# --- Read lines: colour and S809 --------------------------------------------
new_game read
cat > "$WORK/read/src/_start.S" <<'EOF'
!G54=1
!S30=100
!S31=200
:again
hello\
!V1=V1+1
@IF V1=1 !V2=S809+10
@IF V1=2 !V3=S809+10
@IF V1<2 @GO again
\
EOF
make_game read
run read 3
is read '[.V[1],.V[2],.V[3],.TextColour]' '[2,10,11,200]'

# Pictures for the games below that show some: a 20 x 20 object, a 20 x 60
# character and a 16 x 16 manga symbol.
mkdir -p "$WORK/pictures"
"$BUILD/tests/tavo_mkbox" 20 20 ffff00ff "$WORK/pictures/DOBJ.png"
"$BUILD/tests/tavo_mkbox" 20 60 ff00ffff "$WORK/pictures/DCH.png"
"$BUILD/tests/tavo_mkbox" 16 16 ffffffff "$WORK/pictures/MP1.png"
"$BUILD/tavo-archive" create --kind picture -o "$WORK/pictures.tvo" "$WORK/pictures"/*.png
# with_pictures GAME: the game gets those pictures and a 320 x 240 screen.
with_pictures() {
  cp "$WORK/pictures.tvo" "$WORK/$1/tv_gra.tvo"
  "$MKCONFIG" --size-code 255 --width 320 --height 240 -o "$WORK/$1/_CONFIG.TVO"
}
pixel() { python3 "$(dirname "$0")/pngtool.py" pixel "$@" | tr '\n' ' '; }

# --- A script dropped on the window runs, on a cleared scene --------------------
# The title shows a red background, an object (magenta, at 10,10) and a
# character (cyan, x 270..289, y 80..139); the dropped script starts on an
# empty screen.
new_game drop
printf '@BG SF00,0\n@OBJ_SET 0,DOBJ,10,10,0\n@CHAR 0,DCH,280,-100\ntitle\n' > "$WORK/drop/src/_start.S"
printf '!V1=7\nscene text\n' > "$WORK/drop/src/scene01.S"
make_game drop
with_pictures drop
run drop 10 "3 screenshot $WORK/drop-before.png
4 drop $WORK/elsewhere/scene01.txt
9 screenshot $WORK/drop-after.png"
is drop '[.Script,.V[1],.MessageText]' '["SCENE01",7,"scene text"]'
check "before the drop: background, object and character" \
  test "$(pixel "$WORK/drop-before.png" 160 5 15 15 280 100)" = "f00000 ff00ff 00ffff "
check "after the drop: no background, object or character" \
  test "$(pixel "$WORK/drop-after.png" 160 5 15 15 280 100)" = "000000 000000 000000 "

# --- Manga symbols beside a sub-script, and DEVOTE ------------------------------
# A MANPU inside a CALL2 sub-script reads "_manpu" without overwriting the
# sub-script, which goes on to its end. A DEVOTE effect holds the script
# while it runs (P1, W30, E: 32 frames); one without pictures never runs and
# holds nothing.
new_game manpu
cat > "$WORK/manpu/src/_manpu.S" <<'EOF'
#RULE_ETC
:POP
GRA:MP1
P1,W5,E
:HOLD
GRA:MP1
TYPE:ABS,DEVOTE
P1,W30,E
:BARE
TYPE:DEVOTE
P1,E
EOF
cat > "$WORK/manpu/src/sub.S" <<'EOF'
@MANPU POP,1
!V1=1
!V2=2
@END
EOF
cat > "$WORK/manpu/src/_start.S" <<'EOF'
@CALL2 sub
!V3=3
@MANPU HOLD,0
!V4=1
@MANPU BARE,0
!V5=1
\
EOF
make_game manpu
with_pictures manpu
run manpu 10
is manpu '[.V[1],.V[2],.V[3],.V[4]]' '[1,2,3,0]'
run manpu 60
is manpu '[.V[4],.V[5]]' '[1,1]'

# --- A script that never yields still lets frames pass --------------------------
new_game busy
printf '@LOOP\n{\n!D1=D1+1\n}\n' > "$WORK/busy/src/_start.S"
make_game busy
TAVO_RUN_LIMIT=60 tavo --headless --config-dir "$CFG" --frames 3 --dump-state "$WORK/busy.json" "$WORK/busy"
check "endless loop: three frames and out" test $? -eq 0
check "endless loop ran" test "$(jq '.D[1]' "$WORK/busy.json")" -gt 1000

# --- Start-up failures ---------------------------------------------------------
printf '[Software\\Varnholt\\TAVO]\nTV_LOG_INIT=1\n' > "$CFG/registry.ini"
new_game nogra
printf 'x\n' > "$WORK/nogra/src/_start.S"
make_game nogra
rm "$WORK/nogra/tv_gra.tvo"
set +e
run nogra 5
status=$?
set -e
check "no tv_gra.tvo exits 1" test $status -eq 1
check "no tv_gra.tvo: notice" grep -q "カスタムインストール時はディスクレスでの起動はできません。" "$WORK/nogra.err"
check "start-up log ends at FAT読み込み開始" \
  test "$(iconv -f CP932 -t UTF-8 "$WORK/nogra/起動ログ.txt" | tail -n 1)" = "FAT読み込み開始"
rm -f "$CFG/registry.ini"

new_game nostart
printf 'x\n' > "$WORK/nostart/src/other.S"
make_game nostart
set +e
run nostart 5
status=$?
set -e
check "no _start exits 1" test $status -eq 1
check "no _start: notice" grep -q "起動に必要なファイルがみつかりません。" "$WORK/nostart.err"
is nostart '.GameState' 0

# --- What the game lacks: each name once, at the line that asked ------------
# Without --debug a missing picture, sound or script is told once per name
# however often it is asked for; --debug keeps the full report of every time.
new_game missing
cat > "$WORK/missing/src/_start.S" <<'EOF'
:again
@BG BG_ROOM
@JMP NOSUCH
@SE NOISE
!V1=V1+1
@IF V1<3 @GO again
@SPR 2,STAND
@MUSIC 7
done
EOF
make_game missing
# Sound is looked for only when its role can be heard: every role at full.
"$MKCONFIG" --size-code 1 --set 1545=255 --set 1546=255 --set 1547=255 --set 1548=255 --set 1549=255 \
  -o "$WORK/missing/_CONFIG.TVO"
tavo --headless --config-dir "$CFG" --frames 200 --dump-state "$WORK/missing.json" --audio-out "$WORK/missing.wav" \
  "$WORK/missing" 2> "$WORK/missing.err"
for line in "tavo: _START(2): picture BG_ROOM not found" "tavo: _START(3): script NOSUCH not found" \
            "tavo: _START(4): sound NOISE not found" "tavo: _START(7): picture STAND not found" \
            "tavo: _START(8): music track 7 not found"; do
  check "missing: '$line' once" test "$(grep -cxF "$line" "$WORK/missing.err")" -eq 1
done
check "missing: nothing else said" test "$(grep -c . "$WORK/missing.err")" -eq 5
is missing '.V[1]' 3
tavo --headless --debug --config-dir "$CFG" --frames 200 --audio-out "$WORK/missing.wav" "$WORK/missing" \
  2> "$WORK/missing-debug.err"
check "--debug: every time in full" test "$(grep -c "^_START(2): GRA:BG_ROOM" "$WORK/missing-debug.err")" -eq 3
check "--debug: the script each time" test "$(grep -c "^_START(3): .*NOSUCH" "$WORK/missing-debug.err")" -ge 3
check "--debug: no short lines" test "$(grep -c "^tavo: _START" "$WORK/missing-debug.err")" -eq 0

finish
