# The character viewer's three figures (AXIS_BTN) with the CHR_DARK
# overlay, through the whole engine, headless: judged by pixels and a golden.
#
# TAVO_UPDATE_GOLDEN=1 writes the screenshots over the goldens instead (look
# at them before committing).
source "$(dirname "$0")/lib.sh" "$@"
MKBOX="$BUILD/tests/tavo_mkbox"
HERE="$(cd "$(dirname "$0")" && pwd)"
PNG="python3 $HERE/pngtool.py"
P="$WORK/pics"
mkdir -p "$P" "$WORK/src"

if ! fc-list :lang=ja family | grep -q .; then
  echo "skipped: no installed font covers Japanese"
  exit 0
fi

# A room; two characters of one body and face each, 80 x 300 (HERO red,
# RIVAL blue, each with a white face); the viewer's panel, rows, arrows,
# buttons and the three axis buttons.
"$MKBOX" 640 480 ff304050 "$P/BGROOM.png"
"$MKBOX" 80 300 ffc04040 "$P/CH_A_U1.png" 20 20 40 30 ffffffff
"$MKBOX" 80 300 ff4040c0 "$P/CH_B_U1.png" 20 20 40 30 ffffffff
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
EOF

game() {
  local dir="$WORK/$1"
  mkdir -p "$dir/src" "$dir/cmp"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  cat > "$dir/src/_start.S"
  iconv -f UTF-8 -t CP932 "$WORK/src/_view.S" > "$dir/src/_view.S"
  "$BUILD/tavoc" compile --force -o "$dir/cmp" "$dir"/src/*.S >/dev/null
  "$BUILD/tavoc" pack -o "$dir/tv_scr.tvo" "$dir"/cmp/*.CMP >/dev/null
  "$MKCONFIG" --width 640 --height 480 -o "$dir/_CONFIG.TVO"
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
if ! fc-list :lang=ja family | grep -q IPAMincho; then
  echo "golden skipped: the IPA Mincho font is not installed (fonts-ipafont-mincho)"
elif [ "${TAVO_UPDATE_GOLDEN:-0}" = 1 ]; then
  cp "$WORK/axis_75.png" "$HERE/golden/character_viewer_axes.png"
  echo "updated: character_viewer_axes"
else
  check "character_viewer_axes matches its golden" $PNG same "$WORK/axis_75.png" "$HERE/golden/character_viewer_axes.png"
fi
finish
