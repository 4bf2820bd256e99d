# The title-specific screens through the whole engine, headless: the course
# screen of MAP with an empty name, the map screen of "mapctrl", and the
# monster dictionary of "mon_dic" opened by DICT 0 and by the message
# window's system action 12. Judged by --dump-state, pixels of screenshots,
# and goldens of the course screen and a dictionary page.
#
# TAVO_UPDATE_GOLDEN=1 writes the screenshots over the goldens instead (look
# at them before committing).
source "$(dirname "$0")/lib.sh" "$@"
CFG="$WORK/cfg"
P="$WORK/pics"
mkdir -p "$CFG" "$P"

need_japanese_font

# --- Pictures, all for a 1280 x 720 game -----------------------------------
# Course screen: the three course pictures (plain, pointed at, and course 3
# closed), the cells (d for cells 5 and 8 of courses 1 and 2, e the others)
# and their blinking forms.
"$MKBOX" 1280 720 ff101828 "$P/sys_cs_base.png" 0 0 1280 60 ff283850
"$MKBOX" 424 232 ff204080 "$P/sys_cs_a1.png"
"$MKBOX" 424 232 ff4080ff "$P/sys_cs_a2.png"
"$MKBOX" 424 232 ff206040 "$P/sys_cs_b1.png"
"$MKBOX" 424 232 ff40c080 "$P/sys_cs_b2.png"
"$MKBOX" 424 232 ff603020 "$P/sys_cs_c1.png"
"$MKBOX" 424 232 ffc06040 "$P/sys_cs_c2.png"
"$MKBOX" 424 232 ff404040 "$P/sys_cs_c3.png"
"$MKBOX" 28 28 ffe0c000 "$P/sys_cs_d1.png"
"$MKBOX" 28 28 ffe0e0e0 "$P/sys_cs_e1.png"
"$MKBOX" 28 28 ffff2020 "$P/sys_cs_d2.png"
"$MKBOX" 28 28 ff20ffff "$P/sys_cs_e2.png"
# Map screen: the map with two points drawn on it, its pointed-at form, two
# pages. The SYS_MP_ buttons serve the map and the dictionary alike, sized
# for the dictionary's places.
"$MKBOX" 1280 720 ff102030 "$P/map_base1.png" 300 200 100 80 ff305070 700 300 100 80 ff305070
"$MKBOX" 1280 720 ff80ff80 "$P/map_base2.png"
"$MKBOX" 1280 720 ff503010 "$P/page01.png"
"$MKBOX" 1280 720 ff105030 "$P/page02.png"
button() {
  "$MKBOX" "$2" "$3" ff2060a0 "$P/SYS_MP_${1}1.png"
  "$MKBOX" "$2" "$3" ff40c0ff "$P/SYS_MP_${1}2.png"
}
button BACK 39 64
button NEXT 39 64
button EXIT 77 60
button UP 26 26
button DOWN 26 26
# Dictionary: black where the picture, the text and the knob go, so that
# whatever is drawn there shows.
"$MKBOX" 1280 720 ff000000 "$P/sys_mp_base.png" 0 0 1280 40 ff303030
"$MKBOX" 12 510 ff606060 "$P/SYS_MP_BAR.png"
"$MKBOX" 26 16 ffff8000 "$P/SYS_MP_CUR.png"
"$MKBOX" 400 500 ff800000 "$P/mondic005.png"
"$MKBOX" 400 500 ff008000 "$P/mondic010.png"
"$MKBOX" 400 500 ff000080 "$P/mondic023.png"
# Quick button 12 of the message window: system action 12.
"$MKBOX" 60 40 ff80c040 "$P/SYS_QB12A.png"
"$ARCHIVE" create --kind picture -o "$WORK/tv_gra.tvo" "$P"/*.png >/dev/null

# The data scripts. Monster 23 has 40 lines (1200 pixels of text, 630 to
# scroll); MAX is 50.
mkdir -p "$WORK/data"
cat > "$WORK/data/mapctrl.S" <<'EOF'
#RULE_ETC
SIZE,100,80
BACK,20,640,59,704
EXIT,580,640,657,700
NEXT,1160,640,1199,704
EXIT2,1160,20,1237,80
NEXT2,20,20,59,84
1,300,200
2,700,300
EOF
{
  printf '#RULE_DIC\nMAX,50\n:005\nTHE FIFTH\n\nSECOND PART\n:010\nTHE TENTH\n:023\n'
  for i in $(seq 1 40); do printf 'LINE %02d OF THE 23RD\n' "$i"; done
  printf ':024\nNEVER MET\n'
} > "$WORK/data/mon_dic.S"

# game NAME: _start.S from stdin, with the data scripts, compiled into a game
# folder with the message window at (0, 560) and quick button 12 at (1200,
# 40) in it.
game() {
  local dir="$WORK/$1"
  rm -rf "$dir"
  mkdir -p "$dir/src" "$dir/cmp"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  cat > "$dir/src/_start.S"
  cp "$WORK/data/"*.S "$dir/src/"
  pack_scripts "$dir"
  "$MKCONFIG" --width 1280 --height 720 --set 516=0 --set 518=24 \
    --set16 540=0 --set16 542=560 --set16 668=1200 --set16 670=40 -o "$dir/_CONFIG.TVO"
  cp "$WORK/tv_gra.tvo" "$dir/"
}
# play GAME FRAMES INPUT [NAME]: $WORK/NAME.json and NAME.png (the last frame).
play() {
  local game="$1" frames="$2" input="$3" name="${4:-$1}"
  printf '%s\n' "$input" > "$WORK/$name.input"
  tavo --headless --debug --config-dir "$CFG" --frames "$frames" --dump-state "$WORK/$name.json" \
    --screenshot "$WORK/$name.png" --input "$WORK/$name.input" "$WORK/$game" 2> "$WORK/$name.err" \
    || fail "$name: tavo exited $?"
}
# pixel NAME X Y [X Y]...: the colours of $WORK/NAME.png there, RRGGBB each.
pixel() { local name="$1"; shift; $PNG pixel "$WORK/$name.png" "$@"; }
# shots NAME FRAME...: input lines for screenshots $WORK/NAME_FRAME.png.
shots() { local name="$1"; shift; for f in "$@"; do printf '%s screenshot %s/%s_%s.png\n' "$f" "$WORK" "$name" "$f"; done; }
golden() { golden_match "$1" "$2" "$GOLDEN/$1.png"; }
IDLE=':idle
@SLEEP 1000
@GO idle'

# --- Course screen ------------------------------------------------------------
# MAP opens it behind a fade of the old screen; clicks wait until that is
# over. Course 3's area is 427 < x < 852, 387 < y < 620, open only when
# courses 1 and 2 are both past 5.
course() {
  game "$1" <<EOF
!V201=$2
!V202=$3
!V203=2
@MAP
!V30=1
$IDLE
EOF
}
course open3 6 6
play open3 120 "60 click 640 500"
# The choice fades over 48 frames; then course 3 has advanced by one.
is open3 '[.GameState,.V[200],.V[203],.V[204],.V[30]]' '[1,1,3,3,1]'
course closed3 6 5
play closed3 120 "60 click 640 500"
is closed3 '[.GameState,.V[200],.V[203],.V[204],.V[30]]' '[4,0,2,0,0]'
# The pictures are pasted into the composed screen, which turns 40 into 3f.
check "course 3 closed shows sys_cs_c3" test "$(pixel closed3 640 500)" = 3f3f3f

course pick2 6 3
# Course 2's next cell (cell 3, at x 700 + 3 x 32) blinks while bit 5 of the
# fade counter is set: the click's frame does no frame work, so the counter
# is 16 at the drawing of frame 62 and 32 at frame 64.
play pick2 120 "$(shots pick2 59 62 64)
60 click 850 200"
is pick2 '[.GameState,.V[201],.V[202],.V[204],.V[30]]' '[1,6,4,2,1]'
read -r CELL3 CELL2 <<< "$(pixel pick2_59 800 350 770 350)"
check "before the choice course 2 shows 3 cells" test "$CELL3 $CELL2" = "101828 dfdfdf"
check "the chosen course's next cell blinks in sys_cs_e2" test "$(pixel pick2_64 800 350 770 350)" = "20ffff $CELL2"
check "and is not shown while bit 5 is clear" test "$(pixel pick2_62 800 350)" = "$CELL3"
# The course screen itself, course 1 pointed at.
course shot 6 9
play shot 41 "1 move 400 200" courseshot
golden course_screen "$WORK/courseshot.png"

# --- Map screen ------------------------------------------------------------------
game map <<EOF
@MAP TOWN
!V1=1
$IDLE
EOF
# One walk through the pages (a click is pressed and released over two
# frames, so clicks come two frames apart); the pointer first rests where
# page 1's back button will be (nothing there on the map). Map 102030, page
# 1 503010, page 2 105030.
play map 32 "1 move 40 670
$(shots map 2 5 10 16 22 26)
3 click 310 210
8 click 40 670
12 click 710 310
14 click 1180 670
18 click 30 30
20 click 1180 670
24 rclick 40 670
28 rclick 40 670"
check "point 1 shows page 1" test "$(pixel map_5 640 360)" = 503010
check "page 1's back button returns to the map" $PNG same "$WORK/map_2.png" "$WORK/map_10.png"
check "NEXT on page 2 returns to the map (there is no point 3)" test "$(pixel map_16 640 360)" = 102030
check "NEXT2 shows page 1 and NEXT then page 2" test "$(pixel map_22 640 360)" = 105030
check "a right click on a page returns to the map" test "$(pixel map_26 640 360)" = 102030
is map '[.GameState,.V[1]]' '[1,1]'
# Pointed-at forms: point 2's area from map_base2, a button's second form.
play map 10 "1 move 750 330
$(shots hover 3)
5 move 1200 50" hover
is hover '[.GameState,.V[1]]' '[4,0]'
check "the pointed-at point shows map_base2, only in its SIZE area" \
  test "$(pixel hover_3 701 301 301 201)" = "80ff80 305070"
check "the pointed-at map exit in its second form, the other button in its first" \
  test "$(pixel hover 1161 21 21 21)" = "40c0ff 2060a0"

# --- Dictionary -----------------------------------------------------------------
# DICT n records a meeting: V100 2 the first time, 1 after; E500 + n is set.
game meet <<EOF
@DICT 5
!V10=V100
@DICT 5
!V11=V100
$IDLE
EOF
play meet 5 "" meet
is meet '[.V[10],.V[11],.E,.SystemScreen]' '[2,1,[505],0]'

# No monster met: the dictionary opens with no picture and no text.
game empty <<EOF
@DICT 0
$IDLE
EOF
play empty 10 "" empty
is empty '[.SystemScreen,.GameState]' '[6,1]'
check "no picture" test "$($PNG extent "$WORK/empty.png" 176 40 575 539)" = none
check "no text" test "$($PNG extent "$WORK/empty.png" 680 77 1059 646)" = none
check "no knob" test "$($PNG extent "$WORK/empty.png" 1079 41 1085 600)" = none

# Quick button 12 is drawn only while V100 is 2 outside a replay; hidden,
# its place takes no click (V100 = 1 shows button 11 instead; S1 = 2 is a
# replay, where neither shows).
for hv in "1 1" "2 2"; do
  read -r v100 s1 <<< "$hv"
  game "hidden12_$v100" <<EOF
!S1=$s1
!V100=$v100
@WIN_OPEN 0
$IDLE
EOF
done
play hidden12_1 10 "5 click 1210 610"
is hidden12_1 '.SystemScreen' 0
play hidden12_2 10 "5 click 1210 610"
is hidden12_2 '.SystemScreen' 0

# Met monsters 5, 10 and 23; DICT 23 asked to show 23 next. The meeting set
# V100 to 2, which shows quick button 12: its action opens the dictionary.
# Pictures: 5 800000, 10 008000, 23 000080.
game dict <<EOF
!S1=1
@DICT 5
@DICT 10
@DICT 23
@WIN_OPEN 0
$IDLE
EOF
play dict 20 "5 click 1210 610
$(shots nav 7 10 13 16)
8 click 1150 350
11 click 1150 350
14 click 110 350
18 rclick 640 360" nav
is nav '[.SystemScreen,.E]' '[0,[505,510,523]]'
check "system action 12 opened it on monster 23" test "$(pixel nav_7 200 60)" = 000080
check "next after 23 wraps round to 5" test "$(pixel nav_10 200 60)" = 800000
check "next after 5 is 10" test "$(pixel nav_13 200 60)" = 008000
check "previous from 10 is 5" test "$(pixel nav_16 200 60)" = 800000
# Scrolling monster 23's text. The knob's top is 68 + offset x 510 / 630 - 8
# at x 1079 (with the base black above it).
knob_at() { test "$(pixel "$1" 1080 $(( $2 - 1 )) 1080 "$2")" = "000000 ff8000"; }
# Scroll down held: 8 pixels a frame. Pressed at 10 (that frame's input is
# taken, its frame work is not done), released at 20: 9 frames, offset 72.
# Two wheel turns: 132. The bar at y 323: 315; dragged to 578: 630.
# A fresh save: met again, the monsters would set V100 to 1, which hides
# button 12.
rm -rf "$WORK/dict/save"
play dict 45 "5 click 1210 610
$(shots scroll 7 23 29 34 39)
9 move 1090 650
10 down left
20 up left
21 move 1160 360
24 move 900 300
25 wheel -1
27 wheel -1
31 move 1090 323
32 down left
36 move 1090 578
38 up left
42 click 1200 670" scroll
check "at the top the knob's top is at y 60" knob_at scroll_7 60
check "the knob follows the text down (offset 72)" knob_at scroll_23 118
check "the text moved up by 72" $PNG shifted "$WORK/scroll_7.png" "$WORK/scroll_23.png" 0 -72 680 77 1059 574
check "two wheel turns: offset 132, the knob at 166" knob_at scroll_29 166
check "the bar jumps to the pointer: the knob at 315" knob_at scroll_34 315
check "and drags to the end: offset 630, the knob at 570" knob_at scroll_39 570
is scroll '.SystemScreen' 0
# A dictionary page, scrolled a little, the next button pointed at.
golden dictionary_page "$WORK/scroll_23.png"

finish
