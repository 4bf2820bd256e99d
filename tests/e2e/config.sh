# The configuration screen through the whole engine, headless: CONFIG opens
# it; a pair item, a bar clicked and a bar dragged, a step button and OK
# change G and the global file; a right click cancels when the game has a
# cancel button and accepts when not; Default keeps G60, G52, G59, G49 and
# G82; the effect volume set on the screen is the level heard in
# --audio-out; the screen's picture matches its golden screenshot; a
# pointed-at toggle shows its pointed-at look over its selected one; the
# font chooser turns its pages over 96 fonts of a test fonts.conf.
source "$(dirname "$0")/lib.sh" "$@"
WAVTOOL="$BUILD/tests/tavo_wavtool"
PICS="$WORK/pictures"
mkdir -p "$PICS"

# Items: name offset left top right bottom. Offsets are where _CONFIG.TVO
# keeps each item's rectangle.
ITEMS=(
  "mode0 760 40 30 120 56" "mode1 768 130 30 210 56" "mode2 776 220 30 300 56"
  "g61off 784 40 70 120 96" "g61on 792 130 70 210 96"
  "master 944 40 120 296 140" "music 952 40 150 296 170" "voice 960 40 180 296 200"
  "effect 968 40 210 296 230" "other 976 40 240 296 260" "opacity 992 40 280 296 300"
  "g59 736 340 70 420 96"
  "g60off 1776 340 120 420 146" "g60on 1784 430 120 510 146"
  "g52off 1888 340 160 420 186" "g52on 1896 430 160 510 186"
  "g82off 1904 340 200 420 226" "g82on 1912 430 200 510 226"
  "sample 1352 340 280 600 380" "tint 1360 340 240 420 266"
  "font 1000 40 320 120 346"
  "opt0 1218 40 360 80 386" "opt1 1226 90 360 130 386" "opt2 1234 140 360 180 386" "opt3 1242 190 360 230 386"
  "ok 1408 520 420 600 460" "cancel 1416 420 420 500 460" "default 1424 320 420 400 460"
)
# Step buttons: 24 pixels left of a bar and just right of it, 20 x 20.
STEPS=(--set16 1672=-24 --set16 1674=0 --set16 1676=260 --set16 1678=0 --set16 1680=20 --set16 1682=20)
layout=()
boxes_off=()
boxes_on=()
for item in "${ITEMS[@]}"; do
  read -r name at l t r b <<< "$item"
  layout+=(--set16 "$at=$l" --set16 "$((at + 2))=$t" --set16 "$((at + 4))=$r" --set16 "$((at + 6))=$b")
  boxes_off+=("$l" "$t" "$((r - l))" "$((b - t))" ff405068)
  boxes_on+=("$l" "$t" "$((r - l))" "$((b - t))" ffe09030)
done
for bar in 120 150 180 210 240 280; do
  boxes_off+=(16 "$bar" 20 20 ff607080 300 "$bar" 20 20 ff607080)
  boxes_on+=(16 "$bar" 20 20 ffffd060 300 "$bar" 20 20 ffffd060)
done
"$MKBOX" 640 480 ff182030 "$PICS/sys_cfg1.png" "${boxes_off[@]}"
"$MKBOX" 640 480 ff182030 "$PICS/sys_cfg2.png" "${boxes_on[@]}"
"$MKBOX" 16 20 fff0f0f0 "$PICS/sys_cfg3.png" 6 0 4 20 ff2060c0
"$MKBOX" 260 100 ff3060a0 "$PICS/sys_cfg_sample.png" 10 10 240 80 ff80c0ff
# The game's message window (wider than the sample item) and name plate.
"$MKBOX" 300 80 ff204080 "$PICS/sys_tw.png"
"$MKBOX" 80 24 ffe0e0e0 "$PICS/sys_np.png"
"$ARCHIVE" create --kind picture -o "$WORK/tv_gra.tvo" "$PICS"/*.png >/dev/null
"$WAVTOOL" tone 440 500 12000 "$WORK/ding.ogg"

# A 16-pixel font; defaults: window opacity 200, G66 1, every volume full. The four-way
# option G86 mirrors V10. The name plate stands at (150, 60) from the window.
DEFAULTS=(--set 518=16 --set16 596=150 --set16 598=60 --set16 1216=10 --set 1544=200 --set 1569=1 --set 1545=255 --set 1546=255 --set 1547=255 --set 1548=255 --set 1549=255)

# game NAME BODY: a game whose _start sets BODY, opens the screen, notes
# V1 = 1 after it and plays the effect "ding" when V2 is set.
game() {
  local dir="$WORK/$1"
  mkdir -p "$dir/src" "$dir/cmp" "$dir/tv_se"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  { printf '%s\n' "$2"; printf '@CONFIG\n!V1=1\n@SE ding\n:idle\n@SLEEP 1000\n@GO idle\n'; } > "$dir/src/_start.S"
  pack_start "$dir"
  "$MKCONFIG" --width 640 --height 480 "${layout[@]}" "${STEPS[@]}" "${DEFAULTS[@]}" -o "$dir/_CONFIG.TVO"
  cp "$WORK/tv_gra.tvo" "$dir/"
  cp "$WORK/ding.ogg" "$dir/tv_se/"
}
# run GAME FRAMES INPUT NAME: a fresh settings store and save folder.
run() {
  local game="$1" frames="$2" input="$3" name="$4"
  rm -rf "$WORK/$game/save" "$WORK/cfg-$name"
  mkdir -p "$WORK/cfg-$name"
  printf '%s\n' "$input" > "$WORK/$name.input"
  tavo --headless --debug --config-dir "$WORK/cfg-$name" --frames "$frames" --dump-state "$WORK/$name.json" \
    --screenshot "$WORK/$name.png" --audio-out "$WORK/$name.wav" --input "$WORK/$name.input" \
    "$WORK/$game" 2> "$WORK/$name.err"
}
# gsaved GAME N: G(N) as the global file keeps it.
gsaved() { od -An -td4 -j $((68225 + 4 * $2)) -N4 "$WORK/$1/save/save00.sav" | tr -d ' '; }

game main '!G61=0'
# The opening transition is over by frame 30. Pair: G61 on. Bar by click:
# the effect bar (40..296, knob 16) at x 168 gives (168 - 48) x 255 / 240 =
# 127. Drag: pressed on the master bar at x 100 (55), moved to its right
# end and let go: 255. The music bar's first step button: 255 - 16.
run main 120 "40 click 170 83
50 click 168 220
60 move 100 130
61 down left
65 move 292 130
70 up left
80 click 26 160
85 screenshot $WORK/screen.png
90 click 560 440" ok
is ok '[.SystemScreen,.V[1],.G[61],.G[93],.G[90],.G[91]]' '[0,1,1,127,255,239]'
check "save00.sav keeps G61 = 1" test "$(gsaved main 61)" = 1
check "save00.sav keeps the effect volume G93 = 127" test "$(gsaved main 93)" = 127
check "save00.sav keeps the dragged master volume G90 = 255" test "$(gsaved main 90)" = 255
check "save00.sav keeps the stepped music volume G91 = 239" test "$(gsaved main 91)" = 239
check "the settings store has SOUND_GLOBAL and CFG_SCR" \
  bash -c "grep -q '^SOUND_GLOBAL=0' '$WORK/cfg-ok/registry.ini' && grep -q '^CFG_SCR=0' '$WORK/cfg-ok/registry.ini'"
check "the screen matches its golden picture" cmp -s "$WORK/screen.png" "$GOLDEN/config_screen.png"
# The message-window sample (item 82 at 340, 280, 260 x 100): the sample
# picture, the window (300 x 80, cut at the item's edge) over it at the
# opacity 200, the name plate at its offset at the same opacity; each at its
# own size. Below the window's 80 rows the sample shows alone.
EXPECT_SAMPLE="355c9b 80c0ff 3060a0 cbd9e7"
check "the sample: window over it, the sample alone below, its edge, the name plate" \
  test "$($PNG pixel "$WORK/screen.png" 470 330 470 365 345 370 530 362)" = "$EXPECT_SAMPLE"

# Before the screen opens and while it is open.
run main 20 "" before
is before '[.SystemScreen,.V[1]]' '[4,0]'

# The full-screen item locks clicks for 10 frames: the pair clicked 5
# frames later stays; the four-way option took V10 = 2 at opening, takes 3
# and gives it back to V10 on OK; CFG_SCR keeps the full-screen mode.
game options '!V10=2'
run options 20 "" opened
is opened '[.SystemScreen,.G[86]]' '[4,2]'
run options 120 "40 click 170 43
45 click 170 83
60 click 210 373
70 click 560 440" options
is options '[.SystemScreen,.V[1],.G[61],.G[86],.V[10]]' '[0,1,0,3,3]'
check "CFG_SCR keeps the full-screen mode" grep -q '^CFG_SCR=1' "$WORK/cfg-options/registry.ini"
run options 120 "40 click 170 43
55 click 170 83
70 click 560 440" unlocked
is unlocked '[.G[61]]' '[1]'

# A mode asked on the command line (--window) is for that run: OK leaves
# the stored CFG_SCR (2, the expanded window) as it was.
sed -i 's/^CFG_SCR=.*/CFG_SCR=2/' "$WORK/cfg-unlocked/registry.ini"
printf '40 click 170 83\n70 click 560 440\n' > "$WORK/runonly.input"
tavo --headless --window --config-dir "$WORK/cfg-unlocked" --frames 120 --dump-state "$WORK/runonly.json" \
  --input "$WORK/runonly.input" "$WORK/options" 2> "$WORK/runonly.err"
is runonly '[.SystemScreen,.ScreenMode,.G[61]]' '[0,0,1]'
check "OK in a --window run keeps the stored CFG_SCR 2" grep -q '^CFG_SCR=2' "$WORK/cfg-unlocked/registry.ini"

# The font chooser (item 30) lists the installed Japanese fonts, two columns
# of n rows when there are up to 16, centred; its header holds bold at x
# 250 and apply at x 290. The first font with bold is applied and kept in
# the settings store.
n=$(fc-list :lang=ja family | grep -P '[^\x00-\x7F]' | sort -u | wc -l)
if [ "$n" -ge 1 ] && [ "$n" -le 16 ]; then
  top=$(( (480 - (32 + 20 * n)) / 2 ))
  run main 150 "40 click 80 333
50 click 200 $((top + 42))
55 click 380 $((top + 16))
56 screenshot $WORK/fonts.png
60 click 420 $((top + 16))
100 click 560 440" font
  is font '[.SystemScreen,.V[1]]' '[0,1]'
  check "FONT_BOLD is on" grep -q '^FONT_BOLD=1' "$WORK/cfg-font/registry.ini"
  check "FONT_NAME names the chosen font" grep -q '^FONT_NAME=.' "$WORK/cfg-font/registry.ini"
  # A right click closes the chooser and keeps the font settings as they were.
  run main 150 "40 click 80 333
50 click 380 $((top + 16))
60 rclick 300 10
100 click 560 440" nofont
  is nofont '[.SystemScreen,.V[1]]' '[0,1]'
  check "a cancelled chooser leaves FONT_BOLD off" bash -c "! grep -q '^FONT_BOLD=1' '$WORK/cfg-nofont/registry.ini'"
else
  echo "skip: the font chooser test needs 1 to 16 Japanese fonts (found $n)"
fi

# A script dropped on the window while the screen is open resets the game
# under it; the dropped script's own CONFIG opens the screen again.
game dropped '!V3=0'
printf '!V3=1\n@CONFIG\n!V4=1\n:idle\n@SLEEP 1000\n@GO idle\n' > "$WORK/dropped/src/second.S"
"$BUILD/tavoc" compile --force -o "$WORK/dropped/cmp" "$WORK/dropped/src/_start.S" "$WORK/dropped/src/second.S" >/dev/null
"$BUILD/tavoc" pack -o "$WORK/dropped/tv_scr.tvo" "$WORK/dropped/cmp/_start.CMP" "$WORK/dropped/cmp/second.CMP"
run dropped 80 "40 drop $WORK/dropped/src/second.S" drop
is drop '[.Script,.SystemScreen,.V[3],.V[4]]' '["SECOND",4,1,0]'

# A right click with a cancel button: the snapshot comes back.
run main 120 "40 click 170 83
50 click 168 220
60 rclick 300 400" cancel
is cancel '[.SystemScreen,.V[1],.G[61],.G[93]]' '[0,1,0,255]'
check "save00.sav keeps G61 = 0 after the cancel" test "$(gsaved main 61)" = 0

# Without a cancel button the right click accepts.
layout=()
for item in "${ITEMS[@]}"; do
  read -r name at l t r b <<< "$item"
  [ "$name" = cancel ] && continue
  layout+=(--set16 "$at=$l" --set16 "$((at + 2))=$t" --set16 "$((at + 4))=$r" --set16 "$((at + 6))=$b")
done
game nocancel '!G61=0'
run nocancel 120 "40 click 170 83
60 rclick 300 400" accept
is accept '[.SystemScreen,.V[1],.G[61]]' '[0,1,1]'

# Quit (item 68) accepts and closes, then asks "Do you want to quit?": the
# script waits under the question; a right click answers no and it goes on.
layout+=(--set16 1440=420 --set16 1442=370 --set16 1444=500 --set16 1446=400)
game ask '!G61=0'
run ask 120 "40 click 170 83
50 click 460 385
60 screenshot $WORK/ask.png" asked
is asked '[.SystemScreen,.V[1],.G[61]]' '[0,0,1]'
check "save00.sav keeps G61 = 1 before the question" test "$(gsaved ask 61)" = 1
run ask 120 "40 click 460 385
60 rclick 300 10" answered
is answered '[.SystemScreen,.V[1]]' '[0,1]'

# The tint: item 83 switches G49 on, the colour bars 84 to 86 (red at its
# right end, green and blue at their left ends) set G48, G47, G46, and the
# window in the sample (at opacity 200 over the sample's 80c0ff) shows the
# colour: 80 + (ff - 80) x 200 / 255, c0 x 55 / 255, ff x 55 / 255.
layout+=(--set16 1368=40 --set16 1370=400 --set16 1372=296 --set16 1374=416
         --set16 1376=40 --set16 1378=420 --set16 1380=296 --set16 1382=436
         --set16 1384=40 --set16 1386=440 --set16 1388=296 --set16 1390=456)
game tint '!G49=0'
run tint 120 "40 click 380 253
50 click 292 408
55 click 40 428
60 click 40 448
70 move 620 10
80 screenshot $WORK/tinted.png" tint
is tint '[.SystemScreen,.G[49],.G[48],.G[47],.G[46]]' '[4,1,255,0,0]'
pixel() {
  python3 -c "import sys; sys.path.insert(0, '$(dirname "$0")'); import pngtool
w, h, bpp, px = pngtool.read_pixels('$1'); i = ($3 * w + $2) * bpp
print('%02x%02x%02x' % (px[i], px[i + 1], px[i + 2]))"
}
check "the window in the sample shows the red tint ($(pixel "$WORK/tinted.png" 470 330))" \
  test "$(pixel "$WORK/tinted.png" 470 330)" = e42937

# The background-sound pair (79/80) switched on, then cancelled (the cancel
# button is back): G57 and the settings store's SOUND_GLOBAL both go back
# to off.
layout+=(--set16 1648=440 --set16 1650=390 --set16 1652=480 --set16 1654=410
         --set16 1656=490 --set16 1658=390 --set16 1660=530 --set16 1662=410
         --set16 1416=420 --set16 1418=420 --set16 1420=500 --set16 1422=460)
game background '!G61=0'
run background 120 "40 click 500 400
50 rclick 300 10" background
is background '[.SystemScreen,.G[57]]' '[0,0]'
check "SOUND_GLOBAL is off after the cancel" grep -q '^SOUND_GLOBAL=0' "$WORK/cfg-background/registry.ini"
run background 120 "40 click 500 400
50 click 560 440" background_on
is background_on '[.SystemScreen,.G[57]]' '[0,1]'
check "SOUND_GLOBAL is on after OK" grep -q '^SOUND_GLOBAL=1' "$WORK/cfg-background_on/registry.ini"

# The voice test (item 28) plays "CV_TEST" when the game names no
# character 0.
layout+=(--set16 984=560 --set16 986=70 --set16 988=600 --set16 990=96)
game voicetest '!G61=0'
mkdir -p "$WORK/voicetest/tv_cv"
"$WAVTOOL" tone 660 300 12000 "$WORK/voicetest/tv_cv/CV_TEST.ogg"
run voicetest 80 "40 click 580 83" voicetest
vpeak=$("$WAVTOOL" stats "$WORK/voicetest.wav" | sed 's/.*peak=//')
check "the voice test is heard at the voice level ($vpeak)" test "$vpeak" -ge 11800 -a "$vpeak" -le 12050

# Default: G61 and G66 go back to their defaults, the volumes to the
# configured levels; G60, G52, G59, G49 and G82 stay.
game defaults '!G60=1
!G52=1
!G59=1
!G49=1
!G82=1
!G61=1
!G66=3
!G93=10'
run defaults 120 "40 click 360 440
60 click 560 440" default
is default '[.SystemScreen,.G[61],.G[66],.G[93],.G[60],.G[52],.G[59],.G[49],.G[82]]' '[0,0,1,255,1,1,1,1,1]'

# The effect volume chosen on the screen is what is heard: "ding" at 12000
# after the screen set G93 to 127 (master 255) peaks at 12000 x 126 / 255.
run main 200 "40 click 168 220
60 click 560 440" half
run main 200 "40 click 292 220
60 click 560 440" full
peak() { "$WAVTOOL" stats "$WORK/$1.wav" | sed 's/.*peak=//'; }
half=$(peak half)
full=$(peak full)
echo "peaks: half $half, full $full"
check "the effect at G93 = 127 peaks near 5929 ($half)" test "$half" -ge 5800 -a "$half" -le 6050
check "the effect at G93 = 255 peaks near 11953 ($full)" test "$full" -ge 11800 -a "$full" -le 12050

# Music goes on under the screen: a bar click and OK lower it at once and
# do not start its track again. Track 1 is 441 Hz for one second, then 882
# Hz; the click on frame 40 (0.67 s in) sets G91 to 127, so at frame 75
# (1.25 s) the 882 Hz part plays at half level (a restart would still be
# in the 441 Hz part).
mkdir -p "$WORK/ogm"
"$WAVTOOL" ogg "$WORK/ogm/BGM01.OGG" 441 1000 10000 882 2000 10000
game music '@MUSIC 1'
rm "$WORK/music/tv_se/ding.ogg"  # only the music is heard
"$ARCHIVE" folder "$WORK/ogm" "$WORK/music/tv_ogm.tvo" >/dev/null
run music 100 "40 click 168 160
50 click 560 440" music
"$WAVTOOL" windows "$WORK/music.wav" 735 > "$WORK/music.win"
at() { awk -v f="$2" -v c="$1" '$1 == f { print $c }' "$WORK/music.win"; }
echo "music: frame 30 rms $(at 2 30), frame 75 rms $(at 2 75) at $(at 3 75) Hz"
is music '[.SystemScreen,.G[91]]' '[0,127]'
check "music: the 882 Hz part plays on frame 75 (no restart)" test "$(at 3 75)" -ge 860 -a "$(at 3 75)" -le 900
check "music: half level after the click" test "$(( $(at 2 75) * 100 / $(at 2 30) ))" -ge 47 -a \
  "$(( $(at 2 75) * 100 / $(at 2 30) ))" -le 52

# The pointed-at toggle is drawn pointed at over its selected look: item 72
# (selected while G59 is 0) and the character toggle 32 (selected while bit
# 0 of G70 is clear) show "sys_cfg4" under the pointer; the pair item 4,
# selected as well, keeps its selected look.
layout+=(--set16 1028=440 --set16 1030=70 --set16 1032=500 --set16 1034=96)
game pointed '!G59=0
!G70=0
!G61=1'
mkdir -p "$WORK/pointed-pics"
cp "$PICS/sys_cfg1.png" "$PICS/sys_cfg3.png" "$WORK/pointed-pics/"
"$MKBOX" 640 480 ff182030 "$WORK/pointed-pics/sys_cfg2.png" "${boxes_on[@]}" 440 70 60 26 ffe09030
"$MKBOX" 640 480 ff182030 "$WORK/pointed-pics/sys_cfg4.png" 340 70 80 26 ff30c060 440 70 60 26 ff30c060 \
  130 70 80 26 ff30c060
"$ARCHIVE" create --kind picture -o "$WORK/pointed/tv_gra.tvo" "$WORK/pointed-pics"/*.png >/dev/null
run pointed 60 "40 move 380 83
42 screenshot $WORK/pointed72.png
44 move 470 83
46 screenshot $WORK/pointed32.png
48 move 170 83
50 screenshot $WORK/pointed4.png" pointed
is pointed '[.SystemScreen,.G[59],.G[70],.G[61]]' '[4,0,0,1]'
for case in "72 380 30c060 item 72 pointed at" "32 470 30c060 toggle 32 pointed at" \
            "4 170 e09030 the pair item 4 selected" "4 380 e09030 item 72 selected, not pointed at" \
            "4 470 e09030 toggle 32 selected, not pointed at"; do
  read -r shot x want what <<< "$case"
  got=$(pixel "$WORK/pointed$shot.png" "$x" 83)
  check "$what: $want ($got)" test "$got" = "$want"
done

# Turning the font chooser's pages needs more than 48 Japanese fonts: a
# fonts.conf of the test's own gives one IPA Gothic file 96 names
# (テスト書体01 to テスト書体96), through links that its scan rules rename.
# 96 fonts fill exactly two pages of three columns, the chooser at (20,
# 64); its arrows turn the pages with wrap-around and there is no third,
# empty page. Each case turns pages, marks the font in a column and row
# and applies it.
FONT_FILE=$(readlink -f "$(fc-list :family=IPAGothic file | head -1 | cut -d: -f1)" || true)
if [ -f "$FONT_FILE" ]; then
  FONTS="$(cd "$WORK" && pwd)/fonts"
  mkdir -p "$FONTS"
  {
    printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">\n<fontconfig>\n'
    printf '<dir>%s</dir>\n<cachedir>%s</cachedir>\n' "$FONTS" "$FONTS/cache"
    for i in $(seq -w 1 96); do
      ln -s "$FONT_FILE" "$FONTS/f$i.ttf"
      printf '<match target="scan"><test name="file"><string>%s</string></test>' "$FONTS/f$i.ttf"
      printf '<edit name="family" mode="assign_replace"><string>テスト書体%s</string></edit></match>\n' "$i"
    done
    printf '</fontconfig>\n'
  } > "$FONTS/fonts.conf"
  next="400 80" prev="382 80"
  for case in "next 0 2 51" "prev 2 15 96" "next,next 0 2 03"; do
    read -r turns col row want <<< "$case"
    input="40 click 80 333" frame=50
    for turn in ${turns//,/ }; do
      input+=$'\n'"$frame click ${!turn}"
      frame=$((frame + 2))
    done
    input+=$'\n'"$frame screenshot $WORK/chooser-$turns.png"
    input+=$'\n'"60 click $((120 + 200 * col)) $((106 + 20 * row))"$'\n'"62 click 320 80"$'\n'"100 click 560 440"
    FONTCONFIG_FILE="$FONTS/fonts.conf" run main 150 "$input" "pages-$turns"
    is "pages-$turns" '[.SystemScreen,.V[1]]' '[0,1]'
    check "$turns, column $col, row $row: テスト書体$want" \
      grep -qx "FONT_NAME=テスト書体$want" "$WORK/cfg-pages-$turns/registry.ini"
  done
  check "the chooser's second page matches its golden picture" \
    cmp -s "$WORK/chooser-prev.png" "$GOLDEN/config_font_pages.png"
else
  echo "skip: the font chooser's pages need the IPA Gothic font (fonts-ipafont-gothic)"
fi

finish
