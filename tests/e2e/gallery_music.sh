# The music room (a viewer of type 3) and the track player of "_view"'s
# common block, through the whole engine, headless: each button's effect is
# heard in the --audio-out WAV (three WADY tracks, told apart by their
# pitch), and the music room's page is a golden.
#
# TAVO_UPDATE_GOLDEN=1 writes the screenshot over the golden instead (look
# at it before committing).
source "$(dirname "$0")/lib.sh" "$@"
WAVTOOL="$BUILD/tests/tavo_wavtool"
P="$WORK/pics"
mkdir -p "$P" "$WORK/bgm" "$WORK/src"

# Track n is a tone of its own pitch: 300, 600 and 1200 Hz.
"$WAVTOOL" wady "$WORK/bgm/M01.wady" 300 6000 8000
"$WAVTOOL" wady "$WORK/bgm/M02.wady" 600 6000 8000
"$WAVTOOL" wady "$WORK/bgm/M03.wady" 1200 6000 8000
"$BUILD/tavo-archive" create --kind music -o "$WORK/tv_bgm.tvo" "$WORK"/bgm/M0?.wady >/dev/null

# The page and its highlighted form; a PLATE2 frame, which the music room
# does not paste over its slots; the track titles.
"$MKBOX" 640 480 ff101830 "$P/MPAGE.png" 0 440 640 40 ff303050
"$MKBOX" 640 480 ff4060c0 "$P/MPAGEH.png" 0 440 640 40 ff6080e0
"$MKBOX" 100 75 ffff80ff "$P/MFRAME.png" 10 10 80 55 00000000
"$MKBOX" 40 20 ff00ffff "$P/TT1.png"
"$MKBOX" 40 20 ffff00ff "$P/TT2.png"
"$MKBOX" 40 20 ffffff80 "$P/TT3.png"
"$BUILD/tavo-archive" create --kind picture -o "$WORK/tv_gra.tvo" "$P"/*.png >/dev/null

# Viewer 1 is the music room: three tracks in slots 1 to 3 and the buttons
# along the bottom. Viewer 2 is a name list with the common block's track
# player, whose track 2 waits for E30.
cat > "$WORK/src/_view.S" <<'EOF'
#RULE_VIEWER
:VIEW_0
{
TRACKS,500,400,TT1,TT2,TT3
TR_LIMITED,2,30
TR_PREV,400,440,440,480
TR_NEXT,440,440,480,480
}
:VIEW_1
{
TYPE,3
GRA,MPAGE,MPAGEH
PLATE2,MFRAME
THM_SIZE,100,75
1,50,50
2,200,50
3,350,50
NEXT,0,440,60,480
PREV,60,440,120,480
PAUSE,120,440,180,480
PLAY,180,440,240,480
STOP,240,440,300,480
EXIT,580,440,640,480
{
1:FIRST
2:SECOND
3:THIRD
}
}
:VIEW_2
{
TYPE,2
GRA,MPAGE,MPAGEH
THM_SIZE,100,75
1,50,50
EXIT,580,440,640,480
{
1:NAME
}
}
EOF

# game NAME: _start.S from stdin, with "_view" and the music.
game() {
  local dir="$WORK/$1"
  mkdir -p "$dir/src" "$dir/cmp"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  cat > "$dir/src/_start.S"
  cp "$WORK/src/_view.S" "$dir/src/"
  pack_scripts "$dir"
  # Master and music at full level.
  "$MKCONFIG" --width 640 --height 480 --set 1545=255 --set 1546=255 --set 1547=255 --set 1548=255 \
    --set 1549=255 -o "$dir/_CONFIG.TVO"
  cp "$WORK/tv_gra.tvo" "$WORK/tv_bgm.tvo" "$dir/"
}
# play GAME FRAMES INPUT NAME: NAME.json, NAME.png, NAME.wav and NAME.win
# (per frame: the RMS level and the pitch).
play() {
  local game="$1" frames="$2" input="$3" name="$4"
  printf '%s\n' "$input" > "$WORK/$name.input"
  tavo --headless --config-dir "$WORK/cfg-$name" --frames "$frames" --dump-state "$WORK/$name.json" \
    --screenshot "$WORK/$name.png" --audio-out "$WORK/$name.wav" --input "$WORK/$name.input" \
    "$WORK/$game" 2> "$WORK/$name.err" || fail "$name: tavo exited $?"
  "$WAVTOOL" windows "$WORK/$name.wav" 735 > "$WORK/$name.win"
}
# heard NAME FRAME: what plays in that frame: the pitch in Hz rounded to
# hundreds, or "silence".
heard() {
  awk -v f="$2" '$1 == f { if ($2 < 200) print "silence"; else print int(($3 + 50) / 100) * 100 }' "$WORK/$1.win"
}
# heard_at NAME FRAME...: what plays at each frame, blank-separated.
heard_at() { local n="$1" f out=(); shift; for f in "$@"; do out+=("$(heard "$n" "$f")"); done; echo "${out[*]}"; }
IDLE=':idle
@SLEEP 1000
@GO idle'

# --- The music room ----------------------------------------------------------
# Slot 2 plays track 2; NEXT goes to 3 and past the highest slot to 1; PREV
# from 1 to the highest, 3; STOP silences it; PLAY starts the current track
# again and, while it plays, stops it; PAUSE holds a playing track and
# resumes it; a click on slot 1 plays track 1; EXIT stops the music and
# closes the room. Opened again, PLAY starts the current track: the room
# goes by what the music does, not by what it did when it closed.
game room <<EOF
@VIEWER 1
@VIEWER 1
!V1=1
$IDLE
EOF
play room 460 "20 click 250 80
50 click 30 460
80 click 30 460
110 click 90 460
140 click 270 460
170 click 210 460
200 click 210 460
230 click 210 460
260 click 150 460
290 click 150 460
320 click 100 80
348 move 100 80
350 click 610 460
380 click 210 460
410 click 610 460" room
check "each button plays what it should" \
  test "$(heard_at room 40 70 100 130 160 190 220 250 280 310 340 370 400 440)" = \
  "600 1200 300 1200 silence 1200 silence 1200 silence 1200 300 silence 300 silence"
check "the room ran quietly" test ! -s "$WORK/room.err"
is room '[.GameState,.V[1]]' '[1,1]'
# The title of the current track (3) at the track player's place, the
# pointed-at slot lit from the highlighted page, no PLATE2 frame on a slot
# (neither on the page nor on the lit one).
play room 70 "20 click 400 80
50 move 250 80" roompage
check "the room's page: title 3, slot 2 lit, slot 3 and lit slot 2 without a frame" \
  test "$($PNG pixel "$WORK/roompage.png" 510 410 250 80 352 52 400 80 202 52)" = "ffff80 4060c0 101830 101830 4060c0"
if [ "${TAVO_UPDATE_GOLDEN:-0}" = 1 ]; then
  cp "$WORK/roompage.png" "$HERE/golden/gallery_music_room.png"
  echo "updated: gallery_music_room"
else
  check "the music room matches its golden" $PNG same "$WORK/roompage.png" "$HERE/golden/gallery_music_room.png"
fi

# --- The common block's track player ------------------------------------------
# In another viewer TR_NEXT steps 1, 3 (track 2 is locked while E30 is not
# set) and TR_PREV back to 1; with E30 set TR_NEXT reaches 2.
game player <<EOF
@VIEWER 2
$IDLE
EOF
play player 160 "20 click 460 460
50 click 460 460
80 click 420 460
110 click 420 460" locked
check "the track player passes over the locked track both ways" \
  test "$(heard_at locked 40 70 100 130)" = "300 1200 300 1200"
check "the pointed-at track player button is lit from the highlighted page" \
  test "$($PNG pixel "$WORK/locked.png" 420 460 460 460)" = "6080e0 303050"
game player2 <<EOF
!E30=1
@VIEWER 2
$IDLE
EOF
play player2 80 "20 click 460 460
50 click 460 460" unlocked
check "with its flag set the track is played" test "$(heard_at unlocked 40 70)" = "300 600"

finish
