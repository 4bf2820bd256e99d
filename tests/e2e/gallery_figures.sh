# The character viewer's three figures (AXIS_BTN) with the CHR_DARK
# overlay, its scroll mode and its text window with the message file,
# through the whole engine, headless: judged by pixels and goldens.
#
# TAVO_UPDATE_GOLDEN=1 writes the screenshots over the goldens instead (look
# at them before committing).
source "$(dirname "$0")/lib.sh" "$@"
P="$WORK/pics"
mkdir -p "$P" "$WORK/src"

need_japanese_font

# A room; two characters of one body and face each, 80 x 300 (HERO red,
# RIVAL blue, each with a white face); the viewer's panel, rows, arrows,
# buttons and the three axis buttons.
"$MKBOX" 640 480 ff304050 "$P/BGROOM.png"
"$MKBOX" 80 300 ffc04040 "$P/CH_A_U1.png" 20 20 40 30 ffffffff
"$MKBOX" 80 300 ff4040c0 "$P/CH_B_U1.png" 20 20 40 30 ffffffff
# Their casual clothes: HERO green, RIVAL yellow.
"$MKBOX" 80 300 ff40c040 "$P/CH_A_C1.png"
"$MKBOX" 80 300 ffc0c040 "$P/CH_B_C1.png"
"$MKBOX" 240 200 c0202020 "$P/charview_panel.png"
"$MKBOX" 160 30 ff404060 "$P/charview_item.png"
for a in left right; do
  "$MKBOX" 30 30 ff8080ff "$P/charview_$a.png"
  "$MKBOX" 30 30 ffc0c0ff "$P/charview_${a}_on.png"
done
"$MKBOX" 80 40 ff806040 "$P/charview_hide.png"
"$MKBOX" 80 40 ffc09060 "$P/charview_hide_on.png"
"$MKBOX" 80 40 ff608040 "$P/charview_back.png"
"$MKBOX" 80 40 ff90c060 "$P/charview_back_on.png"
# A tall figure, red above and green below, over a black room; the text
# window and help buttons.
"$MKBOX" 640 480 ff000000 "$P/BGBLACK.png"
"$MKBOX" 80 960 ffc04040 "$P/CH_T_U1.png" 0 480 80 480 ff40c040
"$MKBOX" 80 30 ff202080 "$P/charview_text.png"
"$MKBOX" 80 30 ff4040ff "$P/charview_text_on.png"
"$MKBOX" 80 30 ff8080ff "$P/charview_text_onm.png"
"$MKBOX" 80 30 ff602060 "$P/charview_help.png"
"$MKBOX" 80 30 ffc040c0 "$P/charview_help_on.png"
for a in l c r; do
  "$MKBOX" 50 30 ff206020 "$P/charview_ax_$a.png"
  "$MKBOX" 50 30 ff40e040 "$P/charview_ax_${a}_on.png"
done
"$BUILD/tavo-archive" create --kind picture -o "$WORK/tv_gra.tvo" "$P"/*.png >/dev/null

# AXIS_BTN before CHARA adds "なし" after HERO and RIVAL.
cat > "$WORK/src/_view.S" <<'EOF'
#RULE_VIEWER
:VIEW_0
{
}
:VIEW_1
{
TYPE,4
GRA,ROOM,BGROOM
AXIS_BTN,400,460,520,300,50,30
CHARA,HERO,CH_A,RIVAL,CH_B
CHR_DARK,0,0,0,128
CHR_PANEL,390,20
CHR_TXT_OFS,2
SEL_X,395,430,595,30
SEL_Y,30,45
EXIT,550,430,630,470
HIDE,460,430,540,470
{
BODY,UNIFORM,_U
FACE,SMILE,1
}
{
BODY,UNIFORM,_U
FACE,SMILE,1
}
}
:VIEW_2
{
TYPE,4
GRA,DARK,BGBLACK
CHARA,TALL,CH_T
SCROLL,1
TEXTWIN,400,250,480,280
HELP,500,250,580,280
CHR_PANEL,390,20
CHR_TXT_OFS,2
SEL_X,395,430,595,30
SEL_Y,30,45
EXIT,550,430,630,470
HIDE,460,430,540,470
{
BODY,ANY,_U
FACE,ANY,1
}
}
:VIEW_3
{
TYPE,4
GRA,ROOM,BGROOM
CHARA,HERO,CH_A,RIVAL,CH_B
CHR_FIX,0,2,0,0
CHR_PANEL,390,20
SEL_X,395,430,595,30
SEL_Y,30,45
EXIT,550,430,630,470
{
BODY,UNIFORM,_U,CASUAL,_C
FACE,SMILE,1
}
{
BODY,UNIFORM,_U,CASUAL,_C
FACE,SMILE,1
}
}
EOF

game() {
  local dir="$WORK/$1"
  mkdir -p "$dir/src" "$dir/cmp"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  cat > "$dir/src/_start.S"
  iconv -f UTF-8 -t CP932 "$WORK/src/_view.S" > "$dir/src/_view.S"
  pack_scripts "$dir"
  # The message window at (0, 330): the name at (10, 2) in it, three rows of
  # 26 characters from (10, 30), size 24.
  "$MKCONFIG" --width 640 --height 480 --set 516=0 --set 518=24 --set16 528=24 --set16 530=28 --set16 532=26 \
    --set16 534=3 --set16 540=0 --set16 542=330 --set16 544=620 --set16 546=90 --set16 548=10 --set16 550=30 \
    --set 591=1 --set16 600=300 --set16 602=26 --set16 604=10 --set16 606=2 -o "$dir/_CONFIG.TVO"
  cp "$WORK/tv_gra.tvo" "$dir/"
}
play() {
  local game="$1" frames="$2" input="$3" name="$4"
  printf '%s\n' "$input" > "$WORK/$name.input"
  tavo --headless --config-dir "$WORK/cfg-$name" --frames "$frames" --dump-state "$WORK/$name.json" \
    --screenshot "$WORK/$name.png" --input "$WORK/$name.input" "$WORK/$game" 2> "$WORK/$name.err" \
    || fail "$name: tavo exited $?"
}
pixel() { local name="$1"; shift; $PNG pixel "$WORK/$name.png" "$@"; }
golden() { golden_match "$1" "$2" "$HERE/golden/$1.png"; }
shots() { local name="$1"; shift; for f in "$@"; do printf '%s screenshot %s/%s_%s.png\n' "$f" "$WORK" "$name" "$f"; done; }
IDLE=':idle
@SLEEP 1000
@GO idle'

# Three figures stand at x 160, 320 and 480 (their centres).
game three <<EOF
!S73=160
!S74=320
!S75=480
@VIEWER 1
!V1=1
$IDLE
EOF
play three 200 "$(shots axis 25 45 75 120 140)
30 click 420 310
40 click 610 40
50 click 540 310
60 click 410 40
70 move 300 470
90 click 500 450
130 click 300 470
170 click 590 450" three
# The edited figure is drawn last, over the CHR_DARK overlay; all of them at
# half their x while the interface is shown. At first HERO stands alone in
# the middle (the others are "なし"); the left axis button and the
# character's right arrow make the left figure HERO (past "なし" to the
# first); the right axis button and the left arrow make the right one RIVAL.
figs() { pixel "axis_$1" 100 400 180 400 260 400; }
check "at first HERO alone in the middle, lit" test "$(figs 25)" = "182028 c04040 182028"
check "the left figure edited: lit, the middle one darkened" test "$(figs 45)" = "c04040 602020 182028"
check "the right figure RIVAL edited, the others darkened" test "$(figs 75)" = "602020 602020 4040c0"
check "hidden, the figures stand at their own x, nothing darkened" \
  test "$(pixel axis_120 160 400 320 400 480 400 30 100)" = "c04040 c04040 4040c0 304050"
check "shown again as before" $PNG same "$WORK/axis_75.png" "$WORK/axis_140.png"
is three '[.GameState,.V[1]]' '[1,1]'
golden character_viewer_axes "$WORK/axis_75.png"
# --- Scroll mode and the text window --------------------------------------------------
game scroll <<EOF
@VIEWER 2
!V1=1
$IDLE
EOF
play scroll 200 "$(shots scroll 30 50 70 86 105 140 160 178 185)
40 click 320 450
60 click 320 50
80 move 320 240
81 down left
82 move 320 238
84 move 320 0
88 up left
100 wheel 1
120 click 500 450
130 click 500 450
150 rclick 320 240
170 click 440 265
172 move 300 300
176 move 540 265
177 click 540 265
180 move 300 300" scroll
# The figure (at x 280..360) starts from its top; the bottom 100 pixels
# scroll it to its bottom, the top 100 back to its top; a drag from the
# middle to the top of the screen shows its bottom; a wheel notch towards
# the screen moves it down by 100 pixels (red now ends at y 100).
tall() { pixel "scroll_$1" 320 300 320 90 320 110; }
check "the tall figure from its top" test "$(tall 30)" = "c04040 c04040 c04040"
check "the bottom of the screen scrolls to its bottom" test "$(tall 50)" = "40c040 40c040 40c040"
check "the top of the screen back to its top" test "$(tall 70)" = "c04040 c04040 c04040"
check "dragged to the screen's top: its bottom" test "$(tall 86)" = "40c040 40c040 40c040"
check "a wheel notch moves it 100 pixels down" test "$(tall 105)" = "40c040 c04040 40c040"
# HIDE; while hidden the left button still scrolls (on the HIDE button's
# place, as buttons are passed over) and the panel stays away; the right
# button brings the interface back without closing the viewer.
check "hidden, a click on HIDE's place scrolls" test "$(pixel scroll_140 320 300 320 90 400 100)" = "40c040 40c040 000000"
check "the right button shows the interface again" test "$(pixel scroll_160 400 100)" = "181818"
is scroll '[.GameState,.V[1]]' '[5,0]'
# The text window button: without "メッセージ.txt" the window explains the
# message file: a long name and three lines (left of the figure).
ext() { $PNG extent "$WORK/$1.png" $2; }
check "no window before the text button" test "$(ext scroll_160 '0 330 270 479')" = none
read -r _ _ plate_right _ <<< "$(ext scroll_185 '0 330 270 358')"
read -r _ _ _ rows_bottom <<< "$(ext scroll_185 '0 359 270 479')"
check "the explanation's name and its three lines" test "$plate_right" -gt 200 -a "$rows_bottom" -gt 440
golden character_viewer_text "$WORK/scroll_185.png"
# HELP is drawn as "charview_help", as "charview_help_on" when pointed at;
# its click changes nothing.
check "the help button lights when pointed at" test "$(pixel scroll_185 540 265) $(pixel scroll_178 540 265)" = "602060 c040c0"
# The message file: its first line names the speaker, the rest is the text.
game message <<EOF
@VIEWER 2
$IDLE
EOF
printf 'ALICE\r\nHELLO\r\n' > "$WORK/message/メッセージ.txt"
play message 60 "40 click 440 265
42 move 300 300" message
read -r _ _ plate_right _ <<< "$(ext message '0 330 270 358')"
read -r _ _ _ rows_bottom <<< "$(ext message '0 359 270 479')"
check "the file's first line names the speaker, the next is the text" \
  test "$plate_right" -lt 100 -a "$rows_bottom" -lt 410
check "the message file was read quietly" test ! -s "$WORK/message.err"
# --- A fixed row -----------------------------------------------------------------------
# CHR_FIX fixes the body to the second (casual): the next character wears it too.
game fixed <<EOF
@VIEWER 3
$IDLE
EOF
play fixed 60 "$(shots fixed 25)
30 click 610 40
32 move 300 470" fixed
check "the fixed body stays when the character changes" test "$(pixel fixed_25 320 400) $(pixel fixed 320 400)" = "40c040 c0c040"

finish
