# The backlog through the engine: after three messages the wheel turned
# towards the screen opens the backlog screen (G56 on) with their names and
# lines, the knob drags to the oldest lines and a voice button speaks that
# message's voice again; with G56 off the wheel steps back inside the
# message window, each step showing that message's scene, and clicks come
# forward to the present with its face and sprites.
#
# TAVO_UPDATE_GOLDEN=1 writes the screenshot over the golden (look at it).
source "$(dirname "$0")/lib.sh" "$@"
WAVTOOL="$BUILD/tests/tavo_wavtool"
CFG="$WORK/cfg"
mkdir -p "$CFG"

set16() { echo "--set16 $1=$2"; }

# A 480 x 320 game with the window at (10, 180); the backlog: text area at
# (40, 30), 380 x 164 with rows of 24 (six rows, 36 bytes a line), the voice
# buttons at x 12, the scroll column at (440, 20) with its knob between 28
# and 180, the down button at 236, one empty line before each message.
make_config() {  # DIR G56
  local args=(--width 480 --height 320 -o "$1/_CONFIG.TVO")
  args+=(--set 516=0 --set 518=16 --set 1544=220 --set 1573="$2")
  args+=(--set 1545=255 --set 1546=255 --set 1547=255 --set 1548=255 --set 1549=255)
  args+=($(set16 528 20) $(set16 530 26) $(set16 532 20) $(set16 534 3) $(set16 536 460) $(set16 538 130))
  args+=($(set16 540 10) $(set16 542 180) $(set16 544 420) $(set16 546 100) $(set16 548 20) $(set16 550 16))
  args+=($(set16 596 12) $(set16 598 -30) $(set16 600 140) $(set16 602 36) $(set16 604 8) $(set16 606 -4))
  local i=0
  for v in 440 20 28 180 2 0 236 0 380 164 40 30 24 12; do
    args+=($(set16 $((1792 + 2 * i)) $v))
    i=$((i + 1))
  done
  args+=(--set 1820=1)
  "$MKCONFIG" "${args[@]}"
}

PICS="$WORK/pics"
mkdir -p "$PICS" "$WORK/src"
$PNG box "$PICS/sys_tw.png" 460 130 203050c8 a0b4ffff
$PNG box "$PICS/sys_np.png" 150 30 502048d8 ffc0e0ff
$PNG box "$PICS/BG1.png" 480 320 602020ff 602020ff
$PNG box "$PICS/BG2.png" 480 320 206020ff 206020ff
$PNG box "$PICS/BG3.png" 480 320 202060ff 202060ff
$PNG box "$PICS/BG4.png" 480 320 505050ff 505050ff
$PNG box "$PICS/CHA.png" 80 200 e0a0a0ff ffffffff
$PNG box "$PICS/CHB.png" 80 200 a0e0a0ff ffffffff
$PNG box "$PICS/CHC.png" 80 200 e0e040ff ffffffff
$PNG box "$PICS/FACE1.png" 90 110 40e0e0ff ffffffff
$PNG box "$PICS/sys_bl_base.png" 480 320 102030ff 304060ff
$PNG box "$PICS/sys_bl_bar.png" 20 260 303030ff 808080ff
$PNG box "$PICS/sys_bl_cur.png" 16 20 c0c0c0ff ffffffff
$PNG box "$PICS/sys_bl_up1.png" 20 24 406040ff 80c080ff
$PNG box "$PICS/sys_bl_up2.png" 20 24 60c060ff ffffffff
$PNG box "$PICS/sys_bl_down1.png" 20 24 604040ff c08080ff
$PNG box "$PICS/sys_bl_down2.png" 20 24 c06060ff ffffffff
$PNG box "$PICS/sys_bl_vr1.png" 20 20 2060c0ff 80b0ffff
$PNG box "$PICS/sys_bl_vr2.png" 20 20 4090ffff ffffffff
$PNG box "$PICS/sys_bl_end1.png" 80 24 804020ff ffa060ff
$PNG box "$PICS/sys_bl_end2.png" 80 24 c06030ff ffffffff
$PNG box "$PICS/sys_bl_line.png" 360 2 a0a0a0ff a0a0a0ff
$PNG box "$PICS/sys_bl_om.png" 24 28 ff00ffff ff00ffff

# Three messages with their scenes and voices, then the present: another
# background, sprite and a face, no voice.
cat > "$WORK/start.S" <<'EOF'
!S1=1
@BG BG1,0
@SPR CHA,0
>太郎
@CV v001
一つ目の言葉です。
@BG BG2,0
@SPR CHB,0
>花子
@CV v002
二つ目の言葉はとても長いので一行には収まりきらないのです。
@BG BG3,0
@SPR CHA,CHB,0
>太郎
@CV v003
三つ目の言葉です。
@BG BG4,0
@SPR CHC,0
@FACE FACE1,0
いまの言葉。
:idle
@SLEEP 1000
@GO idle
EOF

game() {  # NAME G56
  local dir="$WORK/$1"
  mkdir -p "$dir/src" "$dir/cmp" "$dir/tv_cv"
  make_config "$dir" "$2"
  "$ARCHIVE" create --kind picture -o "$dir/tv_gra.tvo" "$PICS"/*.png
  printf '_DEF\n' > "$dir/src/_DEF.S"
  printf '#RULE_SYS\nBLOG_EXIT,380,282,460,306\nBLOG_TYPE,0\n' > "$dir/src/_system.S"
  iconv -f UTF-8 -t CP932 "$WORK/start.S" > "$dir/src/_start.S"
  pack_scripts "$dir"
  # 300 ms voices of their own pitch.
  "$WAVTOOL" tone 440 300 8000 "$dir/tv_cv/v001.ogg"
  "$WAVTOOL" tone 550 300 8000 "$dir/tv_cv/v002.ogg"
  "$WAVTOOL" tone 660 300 8000 "$dir/tv_cv/v003.ogg"
}
game screen 1
game step 0

# run GAME NAME FRAMES INPUT: headless, leaving NAME.json, NAME.png, NAME.wav.
run() {
  local dir="$WORK/$1" name="$2"
  printf '%s\n' "$4" > "$WORK/$name.input"
  rm -rf "$dir/save"
  tavo --headless --config-dir "$CFG" --frames "$3" --input "$WORK/$name.input" --dump-state "$WORK/$name.json" \
    --screenshot "$WORK/$name.png" --audio-out "$WORK/$name.wav" "$dir" 2> "$WORK/$name.err" ||
    fail "$name: tavo exited $?"
}
# The frequency of the left side in the window of frame F (735 samples:
# steps of 60 Hz, so a tone reads within 45 Hz of its own).
pitch_at() { "$WAVTOOL" windows "$1" 735 | awk -v f="$2" '$1 == f { print $3 }'; }
near() { [ -n "$1" ] && [ "$1" -ge $(($2 - 45)) ] && [ "$1" -le $(($2 + 45)) ]; }

READ='5 move 240 150
40 click 240 150
80 click 240 150
120 click 240 150'

# --- The backlog screen (G56 on) ---------------------------------------------
OPEN="$READ
150 screenshot $WORK/present.png
160 wheel 1
170 screenshot $WORK/backlog.png"
run screen open 175 "$OPEN"
is open '.SystemScreen' 2
is open '.WaitKind' 1
# The newest page: 花子's name row with its voice button at row 0 (no
# separator there), her two lines, and 太郎's name row at row 4 with the
# separator a row above it.
check "the backlog covers the scene" test "$($PNG pixel "$WORK/backlog.png" 240 310)" = 102030
check "a voice button on 花子's row" test "$($PNG pixel "$WORK/backlog.png" 22 40)" = 2060c0
check "a voice button on 太郎's row" test "$($PNG pixel "$WORK/backlog.png" 22 136)" = 2060c0
check "no voice button on a text row" test "$($PNG pixel "$WORK/backlog.png" 22 88)" = 102030
check "the separator above 太郎's row" test "$($PNG pixel "$WORK/backlog.png" 240 118)" = a0a0a0
check "the knob at the bottom: the newest lines" test "$($PNG pixel "$WORK/backlog.png" 450 210)" = c0c0c0
if fc-list :lang=ja family | grep -q IPAMincho; then
  if [ "${TAVO_UPDATE_GOLDEN:-0}" = 1 ]; then
    cp "$WORK/backlog.png" "$HERE/golden/backlog_screen.png"
    echo "updated: backlog_screen"
  else
    check "backlog_screen matches its golden" $PNG same "$WORK/backlog.png" "$HERE/golden/backlog_screen.png"
  fi
else
  echo "golden skipped: the IPA Mincho font is not installed (fonts-ipafont-mincho)"
fi

# The knob dragged to the top shows the oldest message; its voice button
# speaks v001 (440 Hz) again; a right click closes the screen.
DRAG="$OPEN
180 move 450 210
182 down left
186 move 450 30
190 up left
195 screenshot $WORK/oldest.png
200 click 17 59
240 rclick 240 150"
run screen drag 250 "$DRAG"
is drag '.SystemScreen' 0
is drag '.WaitKind' 1
check "the knob at the top" test "$($PNG pixel "$WORK/oldest.png" 450 50)" = c0c0c0
check "太郎's first message on top, with its voice button" test "$($PNG pixel "$WORK/oldest.png" 22 64)" = 2060c0
check "the voice replays: 440 Hz two frames after the click" near "$(pitch_at "$WORK/drag.wav" 203)" 440
check "silence before the click" test "$(pitch_at "$WORK/drag.wav" 198)" = 0
check "the closed screen shows the present again" $PNG same "$WORK/drag.png" "$WORK/present.png"

# BLOG_DARK: the scene under a half-dark fill instead of the base picture;
# BLOG_TYPE 1: no up and down pictures, only sys_bl_om around the pointed-at
# button, two pixels up and left.
printf '#RULE_SYS\nBLOG_DARK,0,0,0,128\nBLOG_TYPE,1\nBLOG_EXIT,380,282,460,306\n' > "$WORK/screen/src/_system.S"
"$BUILD/tavoc" compile --force -o "$WORK/screen/cmp" "$WORK/screen/src/_system.S" >/dev/null
"$BUILD/tavoc" pack -o "$WORK/screen/tv_scr.tvo" "$WORK/screen"/cmp/*.CMP
run screen dark 175 "$READ
160 wheel 1
165 move 450 30"
is dark '.SystemScreen' 2
check "BLOG_DARK: the present's background, darkened" test "$($PNG pixel "$WORK/dark.png" 240 5)" = 282828
check "BLOG_TYPE 1: sys_bl_om at the up button" test "$($PNG pixel "$WORK/dark.png" 439 19 461 45)" = "ff00ff ff00ff"
check "BLOG_TYPE 1: no down button picture" test "$($PNG pixel "$WORK/dark.png" 450 268)" = 303030

# --- Stepping back in the message window (G56 off) ------------------------------
# The same font: the atlas the first game built serves the second.
cp "$WORK/screen/_FONTSET.TVO" "$WORK/step/"
STEP="$READ
150 screenshot $WORK/step_present.png
160 wheel 1
170 screenshot $WORK/step1.png"
run step step 175 "$STEP"
is step '.SystemScreen' 3
check "step 1: the third message's background" test "$($PNG pixel "$WORK/step1.png" 470 5)" = 202060
check "step 1: its two sprites" test "$($PNG pixel "$WORK/step1.png" 60 125 440 125)" = "e0a0a0 a0e0a0"
check "step 1: not the present's sprite" test "$($PNG pixel "$WORK/step1.png" 240 125)" = 202060
check "the present has its face" test "$($PNG pixel "$WORK/step_present.png" 40 250)" = 40e0e0
check "step 1: the face is gone" test "$($PNG pixel "$WORK/step1.png" 40 250)" != 40e0e0
check "step 1: v003 (660 Hz) again" near "$(pitch_at "$WORK/step.wav" 163)" 660

BACK="$STEP
180 wheel 1
190 wheel 1
195 screenshot $WORK/step3.png
200 wheel 1
210 click 240 150
220 click 240 150
230 click 240 150
240 screenshot $WORK/back.png"
run step back 250 "$BACK"
is back '.SystemScreen' 0
is back '.WaitKind' 1
check "step 3: the first message's background" test "$($PNG pixel "$WORK/step3.png" 470 5)" = 602020
check "step 3: v001 (440 Hz) again" near "$(pitch_at "$WORK/back.wav" 193)" 440
check "the present comes back whole: face, sprites, text" $PNG same "$WORK/back.png" "$WORK/step_present.png"

finish
