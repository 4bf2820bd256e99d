# The system menu and the confirmation panel through the whole engine: the
# popup at the pointer with its size and its grey items under S0, quick
# save from it with the fading notice, the quit question of EXITGAME (yes
# ends the engine with status 0, no goes on) with its text from
# "_sys_mes", the menu bar's return to the title, the name entry of
# SETNAME with text from the input method, and the panels of types 2, 6
# and 10 as the player sees them.
source "$(dirname "$0")/lib.sh" "$@"

# new_game NAME SCRIPT [mkconfig options...]: a 640 x 480 game whose
# _start is SCRIPT, with "_sys_mes" and a title script "stitle"; text in
# mincho at 16.
new_game() {
  local name="$1" body="$2"
  shift 2
  local g="$WORK/$name"
  mkdir -p "$g/src" "$g/cmp"
  printf '_DEF\n' > "$g/src/_DEF.S"
  printf '%s\n:idle\n@SLEEP 1000\n@GO idle\n' "$body" | iconv -f UTF-8 -t CP932 > "$g/src/_start.S"
  printf '!V2=7\n:idle\n@SLEEP 1000\n@GO idle\n' > "$g/src/stitle.S"
  printf '#RULE_ETC\nCONFIRM_EXIT,Really quit\n' > "$g/src/_sys_mes.S"
  "$BUILD/tavoc" compile --force -o "$g/cmp" "$g/src/_start.S" "$g/src/stitle.S" "$g/src/_sys_mes.S" >/dev/null
  "$BUILD/tavoc" pack -o "$g/tv_scr.tvo" "$g/cmp/_start.CMP" "$g/cmp/stitle.CMP" "$g/cmp/_sys_mes.CMP"
  "$MKCONFIG" --width 640 --height 480 --set 516=0 --set 518=16 "$@" -o "$g/_CONFIG.TVO"
  printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$g/tv_gra.tvo"
}
# run GAME FRAMES INPUT NAME: a headless run; NAME.json, NAME.err, the status in NAME.status.
run() {
  printf '%s\n' "$3" > "$WORK/$4.input"
  local status=0
  tavo --headless --config-dir "$WORK/cfg-$1" --frames "$2" --input "$WORK/$4.input" \
    --dump-state "$WORK/$4.json" "$WORK/$1" 2>"$WORK/$4.err" </dev/null || status=$?
  echo "$status" > "$WORK/$4.status"
}
golden() {  # NAME: the screenshot NAME.png against its golden picture
  if [ -n "$FONTS" ]; then
    check "$1 matches its golden picture" cmp -s "$WORK/$1.png" "$GOLDEN/$1.png"
  fi
}
# The goldens were made with the IPA fonts.
FONTS=$(fc-list :lang=ja family | grep IPAMincho || true)
[ -n "$FONTS" ] || echo "skipped: the golden pictures (the IPA Mincho font is not installed)"

# Without the game's panel pictures the panel is 560 x 180 in the middle:
# yes at (120..240, 278..314), no at (400..520), a single OK at (260..380).
YES="180 296"
NO="460 296"
OK="320 296"

# --- The popup: four items without a quick-save page, 80 x 82 at the pointer.
new_game popup '!S1=1'
run popup 40 "10 rclick 300 200
20 screenshot $WORK/popup4.png" popup4
# The fill is grey; the one-pixel frame is black like the screen around it.
check "popup: 80 x 82 at the pointer" test "$($PNG extent "$WORK/popup4.png")" = "301 201 378 280"
# Near the bottom right it moves left and up to stay on the screen.
run popup 40 "10 rclick 630 470
20 screenshot $WORK/popup4edge.png" popup4edge
check "popup: kept on the screen" test "$($PNG extent "$WORK/popup4edge.png")" = "561 399 638 478"

# Six items with a quick-save page (page 3); under S0 = 1 "Q. Save" is grey.
new_game popup6 '!S1=1
!S0=1' --set 1532=3
run popup6 40 "10 rclick 300 100
12 move 320 150
20 screenshot $WORK/system_popup.png" popup6
check "popup: six items make it 122 high" test "$($PNG extent "$WORK/system_popup.png")" = "301 101 378 220"
golden system_popup
# Captions are plain letters, without a dark outline: in the hovered row
# (141..160) the white letters on 3030ff keep all the blue, and in the grey
# "Skip" row (121..140) nothing is darker than the grey 808080.
check "popup: captions have no dark outline" python3 -c "import sys; sys.path.insert(0, '$HERE'); import pngtool
w, h, bpp, px = pngtool.read_pixels('$WORK/system_popup.png')
at = lambda x, y: px[(y * w + x) * bpp:(y * w + x) * bpp + 3]
assert min(at(x, y)[2] for y in range(141, 161) for x in range(302, 378)) == 255
assert min(min(at(x, y)) for y in range(121, 141) for x in range(302, 378)) >= 0x80"
# A right click while it is open closes it without choosing.
run popup6 40 "10 rclick 300 100
20 rclick 310 110
30 screenshot $WORK/closed.png" closed
check "popup: a right click closes it" test "$($PNG extent "$WORK/closed.png")" = none
# A click on the grey "Q. Save" does nothing: the popup stays, nothing is saved.
run popup6 40 "10 rclick 300 100
15 click 320 190
20 screenshot $WORK/greyclick.png" greyclick
check "popup: a click on a grey item leaves it open" test "$($PNG extent "$WORK/greyclick.png")" = "301 101 378 220"
check "popup: a click on a grey item saves nothing" test ! -e "$WORK/popup6/save/save21.sav"

# --- Quick save from the popup, and its notice fading by itself.
new_game quick '!S1=1
!V4=3' --set 1532=3
run quick 80 "10 rclick 300 100
15 click 320 190
35 screenshot $WORK/system_panel_type6.png
40 click $YES" quick
check "quick save: the engine ran quietly" test ! -s "$WORK/quick.err"
check "quick save: the save file of the quick-save page is written" test -e "$WORK/quick/save/save21.sav"
golden system_panel_type6
run quick 60 "10 rclick 300 100
15 click 320 190
50 screenshot $WORK/quickgone.png" quickgone
check "quick save: the notice is gone after 32 frames" test "$($PNG extent "$WORK/quickgone.png")" = none
# In a recollection (S1 = 2) nothing can be saved: "Q. Save" leaves the quick
# saves where they are (the rotation would move them and drop the tenth).
new_game replayqs '!S1=2' --set 1532=3
mkdir -p "$WORK/replayqs/save"
for n in 21 22 23 24 25 26 27 28 29 30; do echo "save $n" > "$WORK/replayqs/save/save$n.sav"; done
run replayqs 60 "10 rclick 300 100
15 click 320 190" replayqs
check "Q. Save in a recollection: the ten quick saves stay in their slots" \
  test "$(cat "$WORK/replayqs/save"/save{21..30}.sav | tr '\n' ' ')" = "$(printf 'save %s ' {21..30})"

# --- EXITGAME: the quit question with the text of "_sys_mes".
new_game exit '!S1=1
@EXITGAME
!V1=1'
run exit 400 "25 screenshot $WORK/system_panel_type2.png
30 click $NO" exitno
is exitno '[.V[1]]' '[1]'
check "EXITGAME no: the engine ran on to its last frame" test "$(cat "$WORK/exitno.status")" = 0
golden system_panel_type2
run exit 100000 "30 click $YES" exityes
check "EXITGAME yes: the engine ends with status 0" test "$(cat "$WORK/exityes.status")" = 0
is exityes '[.V[1], .GameState]' '[0,1]'
check "EXITGAME yes: the system data was written" test -e "$WORK/exit/save/save00.sav"

# --- The menu bar (F10 in a window): "Title" asks, yes returns to the title.
new_game title '!S1=1
!V3=5'
run title 120 "10 key 68
12 move 150 10
20 click 150 10
30 click $YES" title
is title '[.Script, .S[1], .V[2], .V[3]]' '["STITLE",0,7,0]'
run title 60 "10 key 68
12 move 150 10
20 click 150 10
30 click $NO" titleno
is titleno '[.Script, .S[1], .V[3]]' '["_START",1,5]'

# --- Type 10: the save screen in save mode on a reserved page (page 1 is
# the quick-save page), opened from the bar's "Save".
new_game reserved '!S1=1' --set 1532=1 \
  --set16 1472=200 --set16 1474=60 --set16 1476=20 --set16 1478=60 --set16 1480=210 --set16 1482=70
run reserved 60 "10 key 68
12 move 280 10
20 click 280 10
30 click 100 90
45 screenshot $WORK/system_panel_type10.png
50 click $OK" reserved
is reserved '[.SystemScreen]' '[5]'
golden system_panel_type10

# --- The bar on a 640-wide game: six columns of 104 pixels, so "Window" is
# at 536..639; a click at x = 560 switches to the expanded window.
new_game bar '!S1=1'
run bar 20 "10 key 68
12 move 560 10
14 click 560 10" barwindow
is barwindow '[.ScreenMode, .SystemScreen]' '[2,0]'

# --- In a window "Window" drops down the size items. A 1040-high game on the
# 1080-high headless work area starts scaled to 1080 / 1104: the drop-down
# under "Window" (536..639, from y = 24) holds 標準サイズ (y 25..44) and
# Expand (45..64). Expand, back to the window with the bar's "Window" (the
# scale is again 1080 / 1104), then 標準サイズ: the window at scale 1.
new_game tall '!S1=1' --height 1040
size_input="5 key 68
7 move 580 10
9 move 580 55
10 screenshot $WORK/dropdown.png
11 click 580 55
20 move 580 10
25 click 580 10
35 key 68
37 move 580 10
39 move 580 35
40 click 580 35"
run tall 4 "" tallstart
run tall 15 "$size_input" tallexpanded
run tall 32 "$size_input" tallback
run tall 50 "$size_input" tallstandard
is tallstart '[.ScreenMode, .WindowScale]' '[0,0.978261]'
is tallexpanded '[.ScreenMode]' '[2]'
is tallback '[.ScreenMode, .WindowScale]' '[0,0.978261]'
is tallstandard '[.ScreenMode, .WindowScale]' '[0,1]'
check "the drop-down stands under Window" test "$($PNG extent "$WORK/dropdown.png" 0 24 639 1039)" = "537 25 638 64"

# --- SETNAME: the name typed through the input method lands in NAME1;
# half-width letters are taken in their full-width forms, and the hint under
# the field says so; a name with half-width kana is refused (the field is
# cleared, the panel stays, the hint says why); Escape restores the default
# name. The panel (560 x 180) stands at (40, 150): the hint at (70, 300).
new_game name '!S1=1
@SETNAME お名前は？,0
!V1=1'
run name 60 "8 screenshot $WORK/name_before.png
10 compose たろう
15 text 太郎
18 screenshot $WORK/name_typed.png
20 key 28" name
is name '[.V[1], .S[6]]' '[1,1]'
check "SETNAME: the name is in the settings store" grep -q "^NAME1=太郎$" "$WORK/cfg-name/registry.ini"
HINT="70 300 398 325"
check "SETNAME: a full-width name gives no hint" $PNG shifted "$WORK/name_before.png" "$WORK/name_typed.png" 0 0 $HINT
run name 60 "10 text Taro
12 screenshot $WORK/taro.png
15 key 28" taro
is taro '[.V[1], .S[6]]' '[1,1]'
check "SETNAME: half-width letters are stored full-width" grep -q "^NAME1=Ｔａｒｏ$" "$WORK/cfg-name/registry.ini"
check "SETNAME: the hint says the letters were made full-width" \
  bash -c "! $PNG shifted '$WORK/name_before.png' '$WORK/taro.png' 0 0 $HINT"
run name 60 "10 text ﾎﾞﾌﾞ
15 key 28
18 screenshot $WORK/refused.png
20 text 花子" refused
is refused '[.V[1]]' '[0]'
check "SETNAME: the hint says why a name was refused" \
  bash -c "! $PNG shifted '$WORK/name_before.png' '$WORK/refused.png' 0 0 $HINT"
check "SETNAME: the two hints differ" bash -c "! $PNG shifted '$WORK/taro.png' '$WORK/refused.png' 0 0 $HINT"
run name 60 "10 text ﾎﾞﾌﾞ
15 key 28
20 text 花子
25 key 28" refusedthen
is refusedthen '[.V[1], .S[6]]' '[1,1]'
check "SETNAME: after a refusal the next name is taken" grep -q "^NAME1=花子$" "$WORK/cfg-name/registry.ini"
run name 60 "10 text 次郎
15 key 1" escape
is escape '[.V[1], .S[6]]' '[1,0]'
check "SETNAME: Escape stores the default name" grep -q "^NAME1=$" "$WORK/cfg-name/registry.ini"
# --- Esc acts as a right click; G66 binds the right button elsewhere (2:
# skip, allowed on unread text by G65 = 2); WEB says in a headless run
# what it would open, and goes on.
new_game keys '!S1=1
!G65=2'
run keys 30 "10 key 1
20 screenshot $WORK/esc.png" esc
check "Esc opens the popup at the pointer" test "$($PNG extent "$WORK/esc.png")" = "1 1 78 80"
new_game skipbutton '!S1=1
!G65=2
!G66=2'
run skipbutton 30 "10 rclick 300 200
20 screenshot $WORK/skipbutton.png" skipbutton
is skipbutton '[.S[8]]' '[1]'
check "G66 2: no popup" test "$($PNG extent "$WORK/skipbutton.png")" = none
new_game web '!S1=1
@WEB https://Example.com/Page
!V1=1'
run web 10 "" web
is web '[.V[1]]' '[1]'
check "WEB: headless, the address is only reported" grep -q "WEB would open https://Example.com/Page" "$WORK/web.err"
finish
