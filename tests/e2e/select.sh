# Choices and click maps: games compiled by tavoc, played headless with
# scripted clicks, judged by --dump-state (and screenshots for the maps and the list).
source "$(dirname "$0")/lib.sh" "$@"
CFG="$WORK/cfg"
PICS="$WORK/pictures"
mkdir -p "$CFG" "$PICS"

# Pictures shared by the games. The button is 200 x 40, so on a 640 x 480
# screen the list's left edge is 220 and a list of n buttons starts at
# 240 - 60 n / 2, one button every 60 pixels.
"$MKBOX" 200 40 ff304060 "$PICS/SYS_SEL.png" 0 0 200 2 ffc0c0c0
"$MKBOX" 200 40 ffa06020 "$PICS/SYS_SEL2.png" 0 0 200 2 ffffffff
"$MKBOX" 640 480 ff203040 "$PICS/MAPBASE.png" 0 0 100 100 ff406080 200 0 100 100 ff406080 400 0 100 100 ff406080
"$MKBOX" 640 480 ffe0c020 "$PICS/MAPHI.png" 10 10 20 20 ffff0000 410 10 20 20 ff00ff00
"$MKBOX" 640 480 ff000000 "$PICS/MAPTHIRD.png" 400 0 100 100 ff8080ff
"$MKBOX" 30 30 ffff00ff "$PICS/MAPOBJ.png"
"$MKBOX" 80 60 c000c000 "$PICS/PART1.png"
"$MKBOX" 80 60 ffffff00 "$PICS/PART2.png" 10 10 60 40 80ff0000
"$ARCHIVE" create --kind picture -o "$WORK/tv_gra.tvo" "$PICS"/*.png

new_game() { rm -rf "$WORK/$1"; mkdir -p "$WORK/$1/src" "$WORK/$1/cmp"; }
make_game() {
  local dir="$WORK/$1"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  pack_scripts "$dir"
  "$MKCONFIG" --width 640 --height 480 -o "$dir/_CONFIG.TVO"
  cp "$WORK/tv_gra.tvo" "$dir/tv_gra.tvo"
}
# run GAME FRAMES INPUT [NAME]: leaves $WORK/NAME.json and .err (NAME defaults to GAME).
run() {
  local game="$1" frames="$2" input="$3" name="${4:-$1}"
  printf '%s\n' "$input" > "$WORK/$name.input"
  tavo --headless --debug --config-dir "$CFG" --frames "$frames" --dump-state "$WORK/$name.json" \
    --input "$WORK/$name.input" "$WORK/$game" 2> "$WORK/$name.err"
}

# --- A failing condition hides its option; the next "<" ends a body ---------
new_game hidden
cat > "$WORK/hidden/src/_start.S" <<'S'
!V1=0
@SELECT
{
<one
!V10=1
<(V1=1)two
!V10=2
<three
!V10=3
}
!V11=V11+1
!V12=S801
\
S
make_game hidden
# Two buttons: y 180..219 and 240..279.
run hidden 30 "20 click 320 260" hidden2
is hidden2 '[.GameState,.V[10],.V[11],.V[12],.BlockDepth]' '[1,3,1,0,0]'
run hidden 30 "20 click 320 200" hidden1
is hidden1 '[.GameState,.V[10],.V[11],.V[12]]' '[1,1,1,0]'
# Between the buttons, and below the last one (its bottom edge is outside).
run hidden 30 "20 click 320 230
23 click 320 280" hiddenmiss
is hiddenmiss '[.GameState,.V[10],.V[11],.BlockDepth]' '[2,0,0,1]'

# --- CANCEL: right click (or Esc) takes it; without it a right click does nothing
new_game cancel
cat > "$WORK/cancel/src/_start.S" <<'S'
@SELECT
{
<a
!V10=1
<CANCEL
!V10=9
@BREAK
!V10=99
<b
!V10=2
}
!V11=1
\
S
make_game cancel
run cancel 30 "20 rclick 320 10" cancelr
is cancelr '[.GameState,.V[10],.V[11],.BlockDepth]' '[1,9,1,0]'
run cancel 30 "20 key 1" cancelesc
is cancelesc '[.GameState,.V[10],.V[11]]' '[1,9,1]'
# Only two buttons show (CANCEL is not one): the second is option b.
run cancel 30 "20 click 320 260" cancelb
is cancelb '[.GameState,.V[10],.V[11]]' '[1,2,1]'

new_game nocancel
cat > "$WORK/nocancel/src/_start.S" <<'S'
@SELECT
{
<a
!V10=1
<b
!V10=2
}
!V11=1
\
S
make_game nocancel
run nocancel 30 "20 rclick 320 200
21 key 1" nocancelr
is nocancelr '[.GameState,.V[10],.V[11],.BlockDepth]' '[2,0,0,1]'
run nocancel 30 "20 rclick 320 200
22 click 320 200" nocancelthen
is nocancelthen '[.GameState,.V[10],.V[11]]' '[1,1,1]'

# --- SWITCH, CJMP and preselected SELECT run on without showing anything -----
new_game switch
cat > "$WORK/switch/src/_start.S" <<'S'
!V1=5
@SWITCH
{
<(V1=1)
!V10=1
<(V1=2)
!V10=2
}
!V11=S801+1
@SWITCH
{
<(V1=4)
!V12=1
<(V1>4)
!V12=2
<(V1=5)
!V12=3
}
!V5=0
@CJMP V5
{
<
!V13=1
<
!V13=2
}
!V5=2
@SELECT V5
{
<a
!V14=1
<b
!V14=2
<c
!V14=3
}
!V5=4
@SELECT V5
{
<a
!V15=1
}
!V16=S801+1
!V5=2
@CJMP V5
{
<
!V17=1
<
!V17=2
}
!V18=S801+1
\
S
make_game switch
run switch 5 ""
is switch '[.GameState,.V[10],.V[11],.V[12],.BlockDepth]' '[1,0,1,2,0]'
is switch '[.V[13],.V[14]]' '[1,2]'
# Preselections outside the options: reported, and the script goes on after the block.
is switch '[.V[15],.V[16],.V[17],.V[18]]' '[0,1,0,1]'
check "a SELECT preselection outside the options is reported" grep -q "^_START(38): " "$WORK/switch.err"
check "a CJMP preselection outside the options is reported" grep -q "^_START(45): " "$WORK/switch.err"

# --- The message window's buttons work while a choice waits: quick buttons
# 7 (the save screen), 5 (quick save, to page 3) and 2 (hide the window),
# 40 x 30 at (10, 10), (60, 10) and (110, 10) in the window at (0, 400), so
# on the screen at x 10..49, 60..99 and 110..149, y 410..439; the list stands
# above the window, its first button at y 140..179.
new_game qbchoice
cat > "$WORK/qbchoice/src/_start.S" <<'S'
!S1=1
@WIN_OPEN 0
@SELECT
{
<a
!V10=1
<b
!V10=2
}
\
S
make_game qbchoice
mkdir -p "$WORK/qbpics"
"$MKBOX" 40 30 ff80c040 "$WORK/qbpics/SYS_QB07A.png"
"$MKBOX" 40 30 ff4080c0 "$WORK/qbpics/SYS_QB05A.png"
"$MKBOX" 40 30 ffc04080 "$WORK/qbpics/SYS_QB02A.png"
"$ARCHIVE" create --kind picture -o "$WORK/qbchoice/tv_gra.tvo" "$PICS"/*.png "$WORK/qbpics"/*.png >/dev/null
"$MKCONFIG" --width 640 --height 480 --set 1532=3 --set16 540=0 --set16 542=400 --set16 648=10 --set16 650=10 \
  --set16 640=60 --set16 642=10 --set16 628=110 --set16 630=10 -o "$WORK/qbchoice/_CONFIG.TVO"
while IFS='|' read -r name clicks want; do
  rm -rf "$WORK/qbchoice/save"
  run qbchoice 40 "$(printf '%s' "$clicks" | tr ';' '\n')" "$name"
  is "$name" '[.GameState,.SystemScreen,.V[10]]' "$want"
  if [ "$name" = qbquick ]; then
    check "a quick save from the window's button while a choice waits" test -f "$WORK/qbchoice/save/save21.sav"
  fi
done <<'ROWS'
qbsave|20 move 30 420;25 click 30 420|[2,5,0]
qbquick|20 move 80 420;25 click 80 420|[2,0,0]
qbhide|20 move 130 420;25 click 130 420|[2,1,0]
qbpick|20 move 320 160;25 click 320 160|[1,0,1]
ROWS

# --- Click maps --------------------------------------------------------------
new_game map
cat > "$WORK/map/src/_MAP.S" <<'S'
#RULE_MAP_OLD
:ROOMS
GRA:MAPBASE,MAPHI
*,0,0,100,100
*,200,0,300,100
0,400,0,500,100
:PARTS
TYPE:1
GPARTS:MAPBASE,PART1,PART2
100,200,1,100,300,2
300,200,1,300,300,2
:THIRD
TYPE:2
GRA:MAPBASE,MAPHI,MAPTHIRD,0F,0
OBJ:F3=1,MAPOBJ,600,400
OBJ:F3=0,MAPOBJ,10,400
0,0,100,100
400,0,500,100
S
cat > "$WORK/map/src/_start.S" <<'S'
!V1=0
@CLICKMAP ROOMS
{
<
!V10=1
<(V1=1)
!V10=2
<
!V10=3
}
!V11=S801+1
@CLICKMAP PARTS
{
<
!V12=1
<
!V12=2
}
!F3=1
@CLICKMAP THIRD
{
<
!V13=1
<
!V13=2
}
@CLICKMAP NOSUCH
{
<
!V14=1
}
!V15=S801+1
\
S
make_game map
# The second region line belongs to the hidden option: the region at
# 400..499 is the third option's, and 200..299 is no region at all.
# A click lasts two frames (down, then up); each map opens with its show
# effect (ROOMS and PARTS fade in over eight frames, and a click during the
# fade would only cut it short), so clicks stand twelve apart.
run map 60 "12 click 250 50
15 click 450 50
27 click 150 250
39 click 450 50" map
is map '[.V[10],.V[11],.V[12],.V[13]]' '[3,1,1,2]'
check "a missing map is reported" grep -q "CMAP NOSUCH" "$WORK/map.err"
is map '[.GameState,.V[14],.V[15],.BlockDepth]' '[1,0,1,0]'
run map 20 "12 click 250 50" mapmiss
is mapmiss '[.GameState,.V[10],.BlockDepth]' '[3,0,1]'
# A region holds its left and top edges, not its right and bottom ones:
# ROOMS' third region is 400..499 x 0..99 (its line says 400,0,500,100),
# PARTS' first region is PART1's 80 x 60 at (100, 200). Clicks wait for
# each map's show effect, as above.
n=0
while IFS='|' read -r clicks want; do
  n=$((n + 1))
  run map 40 "$(printf '%s' "$clicks" | tr ';' '\n')" "mapedge$n"
  is "mapedge$n" '[.V[10],.V[12]]' "$want"
done <<'ROWS'
12 click 400 0|[3,0]
12 click 499 99|[3,0]
12 click 500 50|[0,0]
12 click 450 100|[0,0]
12 click 50 50;24 click 179 259|[1,1]
12 click 50 50;24 click 180 230|[1,0]
12 click 50 50;24 click 140 260|[1,0]
ROWS

# Golden pictures: each map type with the pointer on a region. Type 0 shows
# the highlight piece over the third option's region; type 1 the hovered
# part's highlight picture; type 2 the third picture copied into the second
# region, the OBJ whose condition holds, and the highlight over the first.
# The pointer starts away from every region (the top-left corner is in one).
run map 50 "1 move 320 300
12 move 450 50
14 screenshot $WORK/map0.png
15 click 450 50
27 move 150 250
29 screenshot $WORK/map1.png
30 click 150 250
42 move 50 50
44 screenshot $WORK/map2.png
45 click 50 50" mapshots
is mapshots '[.GameState,.V[10],.V[12],.V[13]]' '[1,3,1,1]'
for k in 0 1 2; do
  check "click map type $k matches its golden picture" cmp -s "$WORK/map$k.png" "$GOLDEN/clickmap_type${k}_hover.png"
done

# --- The choice list as the player sees it ------------------------------------
# Three buttons on the 200 x 40 pictures, their texts in mincho at 16 drawn
# 1 pixel below the button's top: white, and yellow on the hovered second
# button over sys_sel2. The goldens were made with the IPA fonts.
if fc-list :lang=ja family | grep -q IPAMincho; then
  new_game list
  iconv -f UTF-8 -t CP932 > "$WORK/list/src/_start.S" <<'S'
@SELECT
{
<北へ行く
!V10=1
<南へ行く
!V10=2
<ここに残る
!V10=3
}
\
S
  make_game list
  "$MKCONFIG" --width 640 --height 480 --set 516=0 --set 518=16 --set 1560=1 --set 1561=0 -o "$WORK/list/_CONFIG.TVO"
  # Buttons at y 150, 210 and 270.
  run list 40 "20 screenshot $WORK/list.png
21 move 320 230
30 screenshot $WORK/list_hover.png
31 click 320 230" listshots
  is listshots '[.GameState,.V[10]]' '[1,2]'
  check "the choice list matches its golden picture" cmp -s "$WORK/list.png" "$GOLDEN/choice_list.png"
  check "the choice list with the second button hovered matches its golden picture" \
    cmp -s "$WORK/list_hover.png" "$GOLDEN/choice_list_hover.png"
else
  echo "skipped: the choice list goldens (the IPA Mincho font is not installed)"
fi

# --- Full screen pads a 640 x 480 game to 853 x 480 with the game at x = 106:
# the list and the map are drawn there, where the clicks land.
tavo --headless --fullscreen --config-dir "$WORK/cfg-fs" --frames 21 --input /dev/null \
  --screenshot "$WORK/fslist.png" --dump-state "$WORK/fslist.json" "$WORK/hidden" 2>/dev/null
is fslist .ScreenMode 1
# The first button (game x 220..419, y 180..219) at back-buffer x 326..525.
check "full screen: the list lies on the padded game screen" \
  test "$($PNG pixel "$WORK/fslist.png" 330 200 522 200 222 200)" = "304060 304060 000000"
run_fs() { printf '%s\n' "$2" > "$WORK/$1.input"
  tavo --headless --fullscreen --debug --config-dir "$WORK/cfg-fs" --frames 30 --input "$WORK/$1.input" \
    --screenshot "$WORK/$1.png" --dump-state "$WORK/$1.json" "$WORK/$3" 2>/dev/null; }
run_fs fspick "20 click 320 200" hidden
is fspick '.V[10]' 1
# The map's base: its first 100 x 100 square (406080) at x 106..205, the
# bar left of it black.
run_fs fsmap "" map
check "full screen: the click map lies on the padded game screen" \
  test "$($PNG pixel "$WORK/fsmap.png" 110 50 50 50)" = "406080 000000"

finish
