# The configuration screen's items made by the layout settings ("_system"),
# through the whole engine, headless, in the ten-channel volume layout:
# text speed buttons, a channel's volume bar (stepped fill) and mute
# button, a sound test, the character voice page with its switch button,
# a character's volume bar and voice switch that also set the character
# following it, the right click back to the main page, a hover picture,
# and golden screenshots of both pages.
source "$(dirname "$0")/lib.sh" "$@"
WAVTOOL="$BUILD/tests/tavo_wavtool"
G="$WORK/game"
PICS="$WORK/pictures"
mkdir -p "$G/src" "$G/cmp" "$G/tv_se" "$PICS" "$WORK/cfg"

"$WAVTOOL" tone 440 300 12000 "$G/tv_se/DING.ogg"
printf '_DEF\n' > "$G/src/_DEF.S"
printf '@CONFIG\n!V1=1\n:idle\n@SLEEP 1000\n@GO idle\n' > "$G/src/_start.S"
# Character 0 at (40, 100), character 1 at (40, 140), character 2 follows
# character 1. On its page a character has its on and off switches (30 x
# 20 at +0 and +40), its volume bar (200 x 16 at +90, +2) and its voice
# test (+300). Channel rows 0 and 1: bars of 256 x 20 at y 120 and 150,
# mute buttons at x 310. The page switch at (500..600, 30..56). The channel
# bars show the hover picture CFG_OM1 24 pixels above them.
cat > "$G/src/_system.S" <<'SRC'
#RULE_ETC
VOLUME_KNOB,8
TEXT_SPD,3,1,40,20,40,400,60,90,400,150,140,400,255
FILTER_PAGE,500,30,600,56
FILTER_BUTTON,30,20,0,0,40,0
FILTER_VOLUME,200,16,90,2
FILTER_TEST,40,20,300,0
FLT00,AA,40,100,200
FLT01,BB,40,140,200
FLT02,CC,-1,1,200
VOL_BAR_SIZE,256,20
VOL_MUTE_SIZE,40,20
VOL_SET,0,40,120,0,310,120
VOL_SET,1,40,150,0,310,150
VOL_MASTER,0
VOL_BGM,1
VOL_CV,1
VOL_SE,1
VOL_LPSE,1
VOL_SYS,1
VOL_BGCV,1
VOL_TEST_SIZE,40,20
VOL_TEST_SE,360,150,DING
CFG_OM,240,2,1,0,-24
SRC
"$BUILD/tavoc" compile --force -o "$G/cmp" "$G/src/_start.S" "$G/src/_system.S" >/dev/null
"$BUILD/tavoc" pack -o "$G/tv_scr.tvo" "$G/cmp/_start.CMP" "$G/cmp/_system.CMP"
# The record gives OK (520..600, 420..460) and the ten-channel layout.
"$MKCONFIG" --width 640 --height 480 --set 613=1 \
  --set16 1408=520 --set16 1410=420 --set16 1412=600 --set16 1414=460 -o "$G/_CONFIG.TVO"

main_off=(40 400 40 20 ff405068 90 400 40 20 ff405068 140 400 40 20 ff405068 40 120 256 20 ff303848
          40 150 256 20 ff303848 310 120 40 20 ff405068 310 150 40 20 ff405068 360 150 40 20 ff405068
          500 30 100 26 ff405068 520 420 80 40 ff405068)
main_on=(40 400 40 20 ffe09030 90 400 40 20 ffe09030 140 400 40 20 ffe09030 40 120 256 20 ff60c0ff
         40 150 256 20 ff60c0ff 310 120 40 20 ffe09030 310 150 40 20 ffe09030 360 150 40 20 ffe09030
         500 30 100 26 ffe09030 520 420 80 40 ffe09030)
page_off=() page_on=()
for y in 100 140; do
  page_off+=(40 $y 30 20 ff405068 80 $y 30 20 ff405068 130 $((y + 2)) 200 16 ff303848 340 $y 40 20 ff405068)
  page_on+=(40 $y 30 20 ff40d080 80 $y 30 20 ffd04040 130 $((y + 2)) 200 16 ff60c0ff 340 $y 40 20 ffe09030)
done
"$MKBOX" 640 480 ff182030 "$PICS/sys_cfg1.png" "${main_off[@]}"
"$MKBOX" 640 480 ff182030 "$PICS/sys_cfg2.png" "${main_on[@]}"
"$MKBOX" 640 480 ff201830 "$PICS/sys_pv1.png" "${page_off[@]}" 500 30 100 26 ff405068
"$MKBOX" 640 480 ff201830 "$PICS/sys_pv2.png" "${page_on[@]}" 500 30 100 26 ffe09030
"$MKBOX" 120 20 ffc0c0c0 "$PICS/CFG_OM1.png" 2 2 116 16 ff207040
"$ARCHIVE" create --kind picture -o "$G/tv_gra.tvo" "$PICS"/*.png >/dev/null

run() {
  local frames="$1" input="$2" name="$3"
  rm -rf "$G/save" "$WORK/cfg"
  mkdir -p "$WORK/cfg"
  printf '%s\n' "$input" > "$WORK/$name.input"
  tavo --headless --debug --config-dir "$WORK/cfg" --frames "$frames" --dump-state "$WORK/$name.json" \
    --screenshot "$WORK/$name.png" --audio-out "$WORK/$name.wav" --input "$WORK/$name.input" "$G" \
    2> "$WORK/$name.err"
}

# Main page: the third text speed button; channel 1's bar at x 168 (no
# knob with VOLUME_KNOB: (168 - 40) x 255 / 256 = 127) and its mute button
# (no on button: a toggle); a click where character 0's switch lies on its
# own page does nothing here. Then the character page: character 1's off
# switch and its bar at x 230 ((230 - 130) x 255 / 200 = 127) set
# character 2 too; the right click goes back to the main page; OK.
run 160 "40 click 160 410
50 click 168 160
60 click 320 160
70 click 55 110
80 click 550 43
90 click 95 150
100 click 230 150
105 move 60 110
110 screenshot $WORK/page.png
115 rclick 300 300
118 move 100 130
120 screenshot $WORK/main.png
130 click 560 440" layout
is layout '[.SystemScreen,.V[1],.G[58],.G[72],.G[81],.G[45],.G[10],.G[11],.G[12]]' '[0,1,2,127,2,6,200,127,127]'
check "the character page matches its golden picture" cmp -s "$WORK/page.png" "$GOLDEN/config_character_page.png"
check "the main page with a hover picture matches its golden picture" \
  cmp -s "$WORK/main.png" "$GOLDEN/config_layout_main.png"

# The right click on the character page keeps the screen open.
run 118 "80 click 550 43
115 rclick 300 300" stay
is stay '[.SystemScreen,.V[1]]' '[4,0]'

# The effect sound test (item 271) plays "DING" on the effect channel.
run 100 "40 click 380 160" test
peak=$("$WAVTOOL" stats "$WORK/test.wav" | sed 's/.*peak=//')
check "the effect test is heard ($peak)" test "$peak" -gt 6000

finish
