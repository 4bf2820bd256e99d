# Saves through the whole engine, headless: a save made on the save screen
# (LOAD 0, switch to save mode, click a panel) survives a restart and a
# load resumes at the saved command with the banks, background and music;
# quick saves rotate their page; a damaged slot is refused and the run goes
# on; a corrupted save00.sav falls back to its previous generation; an
# installed game whose folder cannot be written saves under XDG_DATA_HOME.
source "$(dirname "$0")/lib.sh" "$@"
CFG="$WORK/cfg"
PICS="$WORK/pictures"
mkdir -p "$CFG" "$PICS"

"$MKBOX" 640 480 ff2040c0 "$PICS/BACK1.png"
"$MKBOX" 640 480 ffc04020 "$PICS/BACK2.png"
"$MKBOX" 320 240 ff30a050 "$PICS/THM1_BACK2.png"
"$ARCHIVE" create --kind picture -o "$WORK/tv_gra.tvo" "$PICS"/*.png >/dev/null

# The save screen's layout: 2 x 5 panels of 200 x 60 from (20, 60), one
# every 210 x 70; ten page tabs; 160 x 120 thumbnails previewed at (460, 60);
# the mode switches at (460..540, 300..330) and (550..630, 300..330), copy
# and move at (460..540, 200..230) and (550..630, 200..230), delete at
# (480..540, 440..470); quick saves on page 3 (slots 21 to 30), automatic
# saves on page 4 (31 to 40).
layout=(--set16 1472=200 --set16 1474=60 --set16 1476=20 --set16 1478=60 --set16 1480=210 --set16 1482=70
        --set16 1484=4 --set16 1486=4
        --set16 1488=40 --set16 1490=20 --set16 1492=20 --set16 1494=20 --set16 1496=45
        --set16 1504=160 --set16 1506=120 --set16 1508=460 --set16 1510=60
        --set16 1512=560 --set16 1514=440 --set16 1516=620 --set16 1518=470
        --set16 1520=480 --set16 1522=440 --set16 1524=540 --set16 1526=470
        --set16 1728=460 --set16 1730=300 --set16 1732=540 --set16 1734=330
        --set16 1736=550 --set16 1738=300 --set16 1740=630 --set16 1742=330
        --set16 1696=460 --set16 1698=200 --set16 1700=540 --set16 1702=230
        --set16 1704=550 --set16 1706=200 --set16 1708=630 --set16 1710=230
        --set 1532=3 --set 1531=4)
SLOT_BYTES=176818   # 100018 + 4 x 160 x 120
# Without the game's panel pictures the confirmation panel is 560 x 180 in
# the middle of the screen: yes at (120..240, 278..314), no at (400..520),
# the single OK button at (260..380).
YES="180 296"
OK="320 296"
PANEL0="100 90"
PANEL1="330 90"
PANEL3="330 160"
PANEL5="330 230"
COPY="500 215"
MOVE="590 215"
DELETE="510 455"

new_game() {
  local dir="$WORK/$1"
  rm -rf "$dir"
  mkdir -p "$dir/src" "$dir/cmp"
  printf '_DEF\n' > "$dir/src/_DEF.S"
}
make_game() {
  local dir="$WORK/$1" src
  # Games are Shift-JIS: sources written here in UTF-8 are converted (one
  # already in Shift-JIS is not valid UTF-8 and stays as it is).
  for src in "$dir"/src/*.S; do
    iconv -f UTF-8 -t CP932 "$src" > "$src.sjis" 2>/dev/null && mv "$src.sjis" "$src" || rm -f "$src.sjis"
  done
  pack_scripts "$dir"
  "$MKCONFIG" --width 640 --height 480 "${layout[@]}" -o "$dir/_CONFIG.TVO"
  cp "$WORK/tv_gra.tvo" "$dir/tv_gra.tvo"
}
# run GAME FRAMES INPUT NAME: leaves $WORK/NAME.json, .png and .err.
run() {
  local game="$1" frames="$2" input="$3" name="$4"
  printf '%s\n' "$input" > "$WORK/$name.input"
  tavo --headless --debug --config-dir "$CFG" --frames "$frames" --dump-state "$WORK/$name.json" \
    --screenshot "$WORK/$name.png" --input "$WORK/$name.input" "$WORK/$game" 2> "$WORK/$name.err"
}
# pixel NAME X Y: the screenshot's colour there as RRGGBB.
pixel() {
  python3 -c "import sys; sys.path.insert(0, '$HERE'); import pngtool
w, h, bpp, px = pngtool.read_pixels('$WORK/$1.png'); i = ($3 * w + $2) * bpp
print('%02x%02x%02x' % (px[i], px[i + 1], px[i + 2]))"
}
# vbank FILE N: V(N) as stored in a slot file with 160 x 120 thumbnails.
vbank() { od -An -td2 -j $((32768 + 4 * 160 * 120 + 2 * $2)) -N2 "$1" | tr -d ' '; }
size() { stat -c %s "$1"; }

# --- Save through the screen, quit, start again, load -------------------------
new_game story
cat > "$WORK/story/src/_start.S" <<'S'
!S1=1
@IF E10=1 @JMP second
!E10=1
@BG BACK1,0
@MUSIC 3
!V5=42
!B20=7
@LOAD 0
!V6=V6+1
!V5=V5+1
こんにちは。
\
S
cat > "$WORK/story/src/second.S" <<'S'
!S1=1
@BG BACK2,0
@MUSIC 5
!V5=1
!B20=1
!V9=1
@LOAD 0
!V9=2
さようなら。
\
S
make_game story
SAVES="$WORK/story/save"

# LOAD 0 opens the load screen at once (its opening transition is over by
# frame 30: a click before would only cut it short); switch to save mode,
# save into the first panel (an empty slot asks nothing), close with a
# right click.
run story 100 "30 click 500 315
40 click $PANEL0
50 rclick 300 10" first
is first '[.Script,.SystemScreen,.V[5],.V[6],.B[20],.S[808]]' '["_START",0,43,1,7,3]'
check "slot 1 is $SLOT_BYTES bytes" test "$(size "$SAVES/save01.sav")" -eq $SLOT_BYTES
check "save00.sav is 78629 bytes" test "$(size "$SAVES/save00.sav")" -eq 78629
caption=$(dd if="$SAVES/save01.sav" bs=1 skip=2 count=20 2>/dev/null | tr '\n' '|')
check "the caption line is date, time and LF ($caption)" \
  bash -c "[[ '$caption' =~ ^[0-9]{4}/[0-9]{2}/[0-9]{2}\ [0-9]{2}:[0-9]{2}:[0-9]{2}\|$ ]]"
check "the slot holds V5 = 42 as saved" test "$(vbank "$SAVES/save01.sav" 5)" = 42
# The thumbnail is the scene scaled down: BACK1 (0xff2040c0) as B G R A.
check "the thumbnail shows the background" test "$(od -An -tx1 -j 32768 -N4 "$SAVES/save01.sav" | tr -d ' ')" = c04020ff
check "the first run saved without complaint" bash -c "! grep -q '^tavo:' '$WORK/first.err'"
cp "$SAVES/save01.sav" "$WORK/save01.good"

# Second start: E10 came back from save00.sav, so the script goes to
# "second", whose own LOAD 0 opens the load screen; the first panel, yes.
# The load resumes _start at its LOAD 0, which opens the screen again; a
# right click closes it and _start goes on after it.
run story 200 "30 click $PANEL0
40 click $YES
120 rclick 300 10" second
is second '[.Script,.SystemScreen,.V[5],.V[6],.V[9],.B[20],.S[808]]' '["_START",0,43,1,0,7,3]'
check "the saved background is shown again (BACK1)" test "$(pixel second 5 5)" = 2040c0

# Before the load the other scene was up: the same run stopped earlier.
run story 35 "30 click $PANEL0" before
is before '[.Script,.SystemScreen,.V[5],.V[9],.S[808]]' '["SECOND",5,1,1,5]'

# --- A damaged slot is refused, kept, and the run goes on ----------------------
head -c $((SLOT_BYTES - 1)) "$WORK/save01.good" > "$SAVES/save01.sav"
cp "$SAVES/save01.sav" "$WORK/save01.short"
run story 100 "30 click $PANEL0
40 click $YES
50 click $OK
60 rclick 300 10" damaged
is damaged '[.Script,.SystemScreen,.V[5],.V[9]]' '["SECOND",0,1,2]'
check "the player is told" grep -q "cannot be loaded" "$WORK/damaged.err"
check "the damaged slot is kept as it was" cmp -s "$SAVES/save01.sav" "$WORK/save01.short"

# --- Quick save twice: the newer is the page's first slot ---------------------
new_game quick
cat > "$WORK/quick/src/_start.S" <<'S'
!S1=1
@SAVE_THMB BACK2
!V7=1
一つ目。
!V7=2
二つ目。
\
S
make_game quick
# S is the quick-save key; its notice takes 32 frames; then a click goes on.
run quick 120 "3 key 31
50 click 320 240
60 key 31" quick
QS="$WORK/quick/save"
check "quick saves fill slots 21 and 22" test -f "$QS/save21.sav" -a -f "$QS/save22.sav" -a ! -f "$QS/save23.sav"
check "slot 21 holds the newer save (V7 = 2)" test "$(vbank "$QS/save21.sav" 7)" = 2
check "slot 22 holds the older save (V7 = 1)" test "$(vbank "$QS/save22.sav" 7)" = 1
# SAVE_THMB names the thumbnail's picture.
check "the thumbnail is SAVE_THMB's BACK2" test "$(od -An -tx1 -j 32768 -N4 "$QS/save21.sav" | tr -d ' ')" = 2040c0ff
# L loads slot 21 again.
run quick 60 "3 key 38" quickload
is quickload '[.V[7],.Script]' '[2,"_START"]'

# --- A quick save loaded after the game's scripts changed -------------------
# The update makes line 1 longer, so every later record moves while the line
# numbers stay. A save at the click wait after a text line resumes at that
# wait, and the next line's command still runs after the click; a save while
# a choice shows brings the choice back. With the script unchanged the same
# saves resume where they were (the records line up).
# script NAME LINE1 BODY: _start is "!S1=1", LINE1, then BODY (";" between lines).
script() {
  printf '!S1=1\n%s\n%s\n' "$2" "$(printf '%s' "$3" | tr ';' '\n')" | iconv -f UTF-8 -t CP932 > "$WORK/$1/src/_start.S"
}
while IFS='|' read -r name body save load want; do
  new_game "$name"
  script "$name" '!V7=1' "$body"
  make_game "$name"
  load=$(printf '%s' "$load" | tr ';' '\n')
  run "$name" 30 "$save" "$name-save"
  check "$name: the quick save is written" test -f "$WORK/$name/save/save21.sav"
  run "$name" 70 "$load" "$name-same"
  is "$name-same" '[.GameState,.V[7],.V[10]]' "$want"
  script "$name" '!V7=1+0*V1+0*V2' "$body"
  pack_scripts "$WORK/$name"
  run "$name" 70 "$load" "$name-changed"
  is "$name-changed" '[.GameState,.V[7],.V[10]]' "$want"
done <<'ROWS'
textwait|一つ目。;!V7=2;二つ目。;\|3 key 31|3 key 38;45 click 320 240|[1,2,0]
choice|@SELECT;{;<a;!V10=1;<b;!V10=2;};!V7=2|10 key 31|3 key 38|[2,1,0]
ROWS

# --- Delete, copy and move on the screen ---------------------------------------
new_game manage
cat > "$WORK/manage/src/_start.S" <<'S'
!S1=1
!G60=G60+1
!V8=G60
@LOAD 0
\
S
make_game manage
MS="$WORK/manage/save"
# Run 1 saves V8 = 1 into slot 1; run 2 saves V8 = 2 into slot 2, copies 1
# to 4, moves 2 to 6, moves 4 onto 6 (a swap), deletes 1 (asked first; the
# panel's closing takes 20 frames after the yes).
run manage 80 "30 click 500 315
40 click $PANEL0
50 rclick 300 10" manage1
run manage 200 "30 click 500 315
40 click $PANEL1
50 click $COPY
60 click $PANEL0
70 click $PANEL3
80 click $MOVE
90 click $PANEL1
100 click $PANEL5
110 click $MOVE
120 click $PANEL3
130 click $PANEL5
140 click $DELETE
150 click $PANEL0
160 click $YES
185 rclick 300 10" manage2
is manage2 '[.SystemScreen,.V[8]]' '[0,2]'
check "slot 1 was deleted" test ! -e "$MS/save01.sav"
check "slot 2 was moved away" test ! -e "$MS/save02.sav"
check "the swap left slot 4 with the moved save (V8 = 2)" test "$(vbank "$MS/save04.sav" 8)" = 2
check "the swap left slot 6 with the copy (V8 = 1)" test "$(vbank "$MS/save06.sav" 8)" = 1
check "the swap's temporary file is gone" test -z "$(ls "$MS" | grep -v '^save')"
check "the latest-save mark followed its file to slot 4" grep -q '^LATEST_SAVE=4$' "$CFG/registry.ini"

# --- A choice saves automatically into the automatic page ----------------------
new_game auto
cat > "$WORK/auto/src/_start.S" <<'S'
!S1=1
!V3=5
@SELECT
{
<a
!V10=1
<b
!V10=2
}
\
S
make_game auto
run auto 10 "" auto
is auto '[.GameState,.V[3]]' '[2,5]'
check "the choice saved into slot 31" test "$(vbank "$WORK/auto/save/save31.sav" 3)" = 5

# A click map saves too, once it is up: both saves resume one block level
# out (S801 0), and loading the map's save offers the map again.
sbank() { od -An -td4 -j $((32768 + 4 * 160 * 120 + 20000 + 30000 + 1250 + 12000 + 4 * $2)) -N4 "$1" | tr -d ' '; }
new_game automap
cat > "$WORK/automap/src/_MAP.S" <<'S'
#RULE_MAP_OLD
:ROOMS
GRA:BACK1,BACK2
0,0,0,100,100
S
cat > "$WORK/automap/src/_start.S" <<'S'
!S1=1
!V3=V3+1
@CLICKMAP ROOMS
{
<
!V10=1
}
\
S
make_game automap
run automap 10 "" automap
is automap '[.GameState,.V[3],.BlockDepth]' '[3,1,1]'
check "the map saved into slot 31" test "$(vbank "$WORK/automap/save/save31.sav" 3)" = 1
check "the map's save resumes outside the map block" test "$(sbank "$WORK/automap/save/save31.sav" 801)" = 0
check "the choice's save resumes outside the choice block" test "$(sbank "$WORK/auto/save/save31.sav" 801)" = 0

# --- GAMECLR writes the system data; LOAD with a number loads that slot ------
# (GAMECLR clears the scene, so the background is shown again after it.)
new_game direct
cat > "$WORK/direct/src/_start.S" <<'S'
!S1=1
@BG BACK2,0
!G70=G70+1
@IF G70=2 @LOAD 21
!V4=G70
@IF G70=1 @GAMECLR
@BG BACK2,0
\
S
make_game direct
# Run 1: GAMECLR marks the game cleared; a quick save keeps V4 = 1.
run direct 20 "5 key 31" direct1
is direct1 '[(.E|index(999)) != null,.V[4]]' '[true,1]'
# A picture named thm1_ and the background's name is the thumbnail.
check "the thumbnail is THM1_BACK2" test "$(od -An -tx1 -j 32768 -N4 "$WORK/direct/save/save21.sav" | tr -d ' ')" = 50a030ff
# Run 2: LOAD 21 resumes run 1's save at its page wait (V4 = 1, not 2).
run direct 80 "" direct2
is direct2 '[(.E|index(999)) != null,.V[4],.G[70],.WaitKind,.Script]' '[true,1,2,1,"_START"]'

# --- A corrupted save00.sav falls back to its previous generation --------------
new_game global
cat > "$WORK/global/src/_start.S" <<'S'
!G50=G50+1
@IF G50=1 !E30=1
@IF G50=2 @FLAGSET E,30,30,0
\
S
make_game global
GS="$WORK/global/save"
run global 5 "" global1
is global1 '(.E|index(30)) != null' 'true'
run global 5 "" global2
is global2 '[.G[50],(.E|index(30))]' '[2,null]'
# One byte flipped inside the checksummed part.
python3 -c "
d = bytearray(open('$GS/save00.sav', 'rb').read()); d[5000] ^= 0x10
open('$GS/save00.sav', 'wb').write(d)"
cp "$GS/save00.sav" "$WORK/save00.corrupt"
run global 5 "" global3
is global3 '[.G[50],(.E|index(30))]' '[3,null]'
check "the player is told" grep -q "previous copy is used" "$WORK/global3.err"
kept=$(ls "$GS" | grep -c '^save00\.sav\.damaged-' || true)
check "the damaged file is kept aside" test "$kept" = 1
check "what is kept aside is the damaged file" cmp -s "$GS"/save00.sav.damaged-* "$WORK/save00.corrupt"

# --- A settings file that cannot be parsed is kept aside, like save00.sav ------
# The first write (the font settings, stored when the atlas is built) moves
# it to a name of its own and says where; a later damaged file gets another.
new_game settings
printf '\\\n' > "$WORK/settings/src/_start.S"
make_game settings
BADCFG="$WORK/badcfg"
mkdir -p "$BADCFG"
for round in 1 2; do
  printf '[Software\\Varnholt\\TAVO\nround %s without a separator\n' "$round" > "$BADCFG/registry.ini"
  cp "$BADCFG/registry.ini" "$WORK/registry.bad$round"
  rm -f "$WORK/settings/_FONTSET.TVO"
  tavo --headless --config-dir "$BADCFG" --frames 2 "$WORK/settings" 2> "$WORK/badcfg$round.err"
  kept=$(sed -n 's/.*the unreadable settings file is kept as \(.*\)$/\1/p' "$WORK/badcfg$round.err")
  check "settings, round $round: the player is told where the damaged file went" test -n "$kept"
  check "settings, round $round: what is kept aside is the damaged file" cmp -s "$kept" "$WORK/registry.bad$round"
  check "settings, round $round: the settings file is written afresh" grep -q '^FONT_NAME=' "$BADCFG/registry.ini"
done
check "settings: each damaged file is kept" test "$(ls "$BADCFG" | grep -c '^registry\.ini\.damaged-')" = 2

# --- An installed game: its folder cannot be written -------------------------
readonly_run() {
  # As root a mode does not stop writing: a read-only mount of the folder does.
  if [ "$(id -u)" != 0 ]; then
    chmod a-w "$WORK/installed"
    XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache" run installed 5 "" installed
    chmod u+w "$WORK/installed"
  elif unshare --mount true 2>/dev/null; then
    XDG_DATA_HOME="$WORK/data" XDG_CACHE_HOME="$WORK/cache" unshare --mount bash -c "mount --bind -o ro '$WORK/installed' '$WORK/installed' &&
      '$TAVO' --headless --config-dir '$CFG' --frames 5 --dump-state '$WORK/installed.json' '$WORK/installed' \
      2> '$WORK/installed.err'"
  else
    return 1
  fi
}
new_game installed
cat > "$WORK/installed/src/_start.S" <<'S'
!G51=G51+1
\
S
make_game installed
if readonly_run; then
  check "the game folder got no save folder" test ! -e "$WORK/installed/save"
  check "stderr says where saves go" grep -q "saves go to $WORK/data/tavo/" "$WORK/installed.err"
  check "the system data is under XDG_DATA_HOME" \
    bash -c "test \"\$(stat -c %s '$WORK/data/tavo/'*/*/save/save00.sav)\" = 78629"
else
  echo "skipped: no way to make the game folder read-only here (root without mount namespaces)"
fi

finish
