# The save screen's own drawing, as the player sees it: in delete mode the
# SAVE_DEL_RECT of "_system" shows steadily from the highlighted screen
# instead of a blinking delete button, a panel's date is drawn 1.3 times as
# tall as a caption line of the same size, and the highlights show over an
# empty scene; at the title the switch to save mode is not offered.
source "$(dirname "$0")/lib.sh" "$@"
G="$WORK/game"
mkdir -p "$G/src" "$G/cmp" "$WORK/pictures" "$WORK/cfg"

if ! fc-list :lang=ja family | grep -q IPA; then
  echo "skipped: no IPA font is installed (fonts-ipafont)"
  exit 0
fi

# Black screens, a yellow highlighted screen: whatever is copied from the
# highlighted screen shows yellow.
for name in sys_sv1 sys_ld1; do "$MKBOX" 640 480 ff000000 "$WORK/pictures/$name.png"; done
for name in sys_sv2 sys_ld2; do "$MKBOX" 640 480 ffffff00 "$WORK/pictures/$name.png"; done
"$BUILD/tavo-archive" create --kind picture -o "$G/tv_gra.tvo" "$WORK/pictures"/*.png >/dev/null

printf '_DEF\n' > "$G/src/_DEF.S"
cat > "$G/src/_start.S" <<'S'
!S1=1
!S36=16777215
@TITLE 2026/12/14
@LOAD 0
\
S
cat > "$G/src/_system.S" <<'S'
#RULE_ETC
SAVE_DEL_RECT,200,400,300,430
S
"$BUILD/tavoc" compile --force -o "$G/cmp" "$G"/src/*.S >/dev/null
"$BUILD/tavoc" pack -o "$G/tv_scr.tvo" "$G"/cmp/*.CMP
# One column of three 300 x 100 panels from (20, 60); date at (4, 4) and the
# caption lines at (4, 50) inside a panel, both at size 20; the mode
# switches at (20..100, 400..430) and (110..190, 400..430), delete at
# (480..540, 440..470), close at (560..620, 440..470); 160 x 120 previews.
"$MKCONFIG" --width 640 --height 480 -o "$G/_CONFIG.TVO" --set 1528=1 --set 1529=3 \
  --set16 1472=300 --set16 1474=100 --set16 1476=20 --set16 1478=60 --set16 1480=0 --set16 1482=110 \
  --set16 1488=40 --set16 1490=20 --set16 1492=20 --set16 1494=20 --set16 1496=45 \
  --set16 1504=160 --set16 1506=120 --set16 1508=400 --set16 1510=60 \
  --set16 1512=560 --set16 1514=440 --set16 1516=620 --set16 1518=470 \
  --set16 1520=480 --set16 1522=440 --set16 1524=540 --set16 1526=470 \
  --set16 1728=20 --set16 1730=400 --set16 1732=100 --set16 1734=430 \
  --set16 1736=110 --set16 1738=400 --set16 1740=190 --set16 1742=430 \
  --set16 1744=4 --set16 1746=50 --set16 1748=4 --set16 1750=4 --set16 1752=160 --set16 1754=4 \
  --set 1758=20 --set 1759=20

# Switch to save mode, save into the first panel, press delete, then rest
# the pointer on nothing and look twice, eight frames (half a blink) apart.
cat > "$WORK/del.input" <<'I'
30 click 60 415
40 click 100 100
50 click 510 455
52 move 400 300
80 screenshot WORK/on1.png
88 screenshot WORK/on2.png
I
sed -i "s|WORK|$WORK|" "$WORK/del.input"
tavo --headless --config-dir "$WORK/cfg" --frames 100 --dump-state "$WORK/del.json" \
  --input "$WORK/del.input" "$G" 2> "$WORK/del.err"
is del '.SystemScreen' '5'
check "slot 1 was saved" test -f "$G/save/save01.sav"
# Nothing is behind the screen (no background yet): the highlights still show.
check "the current page's tab is highlighted" test "$($PNG pixel "$WORK/on1.png" 30 30)" = fefe00
for shot in on1 on2; do
  check "$shot: SAVE_DEL_RECT shows the highlighted screen" test "$($PNG pixel "$WORK/$shot.png" 250 415)" = fefe00
  check "$shot: the delete button does not blink" test "$($PNG pixel "$WORK/$shot.png" 510 455)" = 000000
done

# The panel's date (y 60..108) and its caption line (y 110..160), the same
# text at the same size: the date stands 1.3 times as tall.
height() { local e; e=($($PNG extent "$WORK/on1.png" $1)); echo $(( e[3] - e[1] + 1 )); }
date_h=$(height "20 60 170 108")
line_h=$(height "20 110 170 159")
echo "date ink $date_h px high, caption line $line_h px"
check "the date is drawn 1.3 times as tall as the caption" \
  test $(( date_h * 100 )) -ge $(( line_h * 120 )) -a $(( date_h * 100 )) -le $(( line_h * 140 ))

# At the title (S1 = 0) nothing can be saved: the load screen's switch to
# save mode is not offered. Pointed at it does not light, clicked it leaves
# the screen in load mode (the load switch stays the lit one).
sed -i 's/^!S1=1$/!S1=0/' "$G/src/_start.S"
"$BUILD/tavoc" compile --force -o "$G/cmp" "$G"/src/*.S >/dev/null
"$BUILD/tavoc" pack -o "$G/tv_scr.tvo" "$G"/cmp/*.CMP
cat > "$WORK/title.input" <<I
30 move 60 415
32 screenshot $WORK/title_point.png
40 click 60 415
50 move 400 300
60 screenshot $WORK/title_click.png
I
tavo --headless --config-dir "$WORK/cfg" --frames 70 --dump-state "$WORK/title.json" \
  --input "$WORK/title.input" "$G" 2> "$WORK/title.err"
is title '[.SystemScreen,.S[1]]' '[5,0]'
check "at the title the save switch does not light when pointed at" \
  test "$($PNG pixel "$WORK/title_point.png" 60 415)" = 000000
check "at the title a click on the save switch leaves load mode" \
  test "$($PNG pixel "$WORK/title_click.png" 60 415 150 415)" = "000000 fefe00"

finish
