# Roll mode (scrolling credits) through the whole engine, headless, judged by
# screenshots and --dump-state: where lines start and how they rise, the gap
# of a blank line, the fast mode a click gives once the game is cleared, the
# hold of SLEEP and the 256-frame fade-out, and a golden of a roll mid-way
# with two backgrounds cross-fading.
#
# A 1280 x 720 game at 60 frames a second: one step per frame of 10000 / 60 =
# 166 tenths of a millisecond, so with an interval of 1000 ms the next line
# is due after 61 steps. The compiler puts a click-wait record after each
# text line, which takes a due step of its own, so lines come 62 frames
# apart. ROLLMODE runs in frame 0; the first record after it in frame 1.
#
# TAVO_UPDATE_GOLDEN=1 writes the screenshot over the golden instead (look at
# it before committing).
source "$(dirname "$0")/lib.sh" "$@"
CFG="$WORK/cfg"
mkdir -p "$CFG" "$WORK/pics"

need_japanese_font

# Mincho at 24: a line of n bytes is n x 12 + 20 pixels wide.
"$MKBOX" 1280 720 ff203060 "$WORK/pics/ROLLA.png" 100 100 400 300 ff60a0e0
"$MKBOX" 1280 720 ff602020 "$WORK/pics/ROLLB.png" 700 300 400 300 ffe0a040
"$ARCHIVE" create --kind picture -o "$WORK/tv_gra.tvo" "$WORK/pics"/*.png >/dev/null

# game NAME: _start.S from stdin (UTF-8), compiled into a game folder.
game() {
  local dir="$WORK/$1"
  rm -rf "$dir"
  mkdir -p "$dir/src" "$dir/cmp"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  iconv -f UTF-8 -t CP932 > "$dir/src/_start.S"
  pack_scripts "$dir"
  "$MKCONFIG" --width 1280 --height 720 --set 516=0 --set 518=24 -o "$dir/_CONFIG.TVO"
  cp "$WORK/tv_gra.tvo" "$dir/"
}
# play GAME FRAMES INPUT [NAME]: $WORK/NAME.json and the screenshots INPUT asks for.
play() {
  local game="$1" frames="$2" input="$3" name="${4:-$1}"
  printf '%s\n' "$input" > "$WORK/$name.input"
  tavo --headless --debug --config-dir "$CFG" --frames "$frames" --dump-state "$WORK/$name.json" \
    --input "$WORK/$name.input" "$WORK/$game" 2> "$WORK/$name.err" || fail "$name: tavo exited $?"
}
shots() { for f in "$@"; do printf '%s screenshot %s/%s_%s.png\n' "$f" "$WORK" "$NAME" "$f"; done; }
# top N BANDS...: the top row of the Nth band (from 1).
top() { local n="$1"; shift; local b=($@); echo "${b[$((n - 1))]%-*}"; }
bottom() { local n="$1"; shift; local b=($@); echo "${b[$((n - 1))]#*-}"; }
within() { [ "$2" -ge "$1" ] && [ "$3" -le "$4" ]; }

# --- Where lines start, how they rise, the gap of a blank line --------------
# Lines at frames 1 and 63 (a due step after 61 more steps, at 123, goes to
# the click wait); the blank line takes the due step of frame 124 and the
# third line comes with the next one, at frame 184.
for x in 640 400; do
  game "lines$x" <<EOF
@ROLLMODE 1,$x,1000,30
ROLL
ROLL

ROLL
:HOLD
@GAME
@GO HOLD
EOF
done
NAME=lines640 play lines640 341 "$(NAME=lines640 shots 1 330 340)"
NAME=lines400 play lines400 331 "$(NAME=lines400 shots 330)"
is lines640 '[.GameState,.S[17]]' '[7,1]'
# A line starts at y 600 and has risen f - 1 pixels by frame f: at 330 the
# three lines are at 271, 333 and 454, each 30 pixels high.
B=$($PNG bands "$WORK/lines640_330.png")
echo "bands at frame 330: $B"
check "three lines on the screen" test "$(echo $B | wc -w)" = 3
check "the first line inside its box at y 271" within 271 "$(top 1 $B)" "$(bottom 1 $B)" 300
check "the second inside its box at y 333" within 333 "$(top 2 $B)" "$(bottom 2 $B)" 362
check "the third inside its box at y 454" within 454 "$(top 3 $B)" "$(bottom 3 $B)" 483
check "lines 62 pixels apart" test $(( $(top 2 $B) - $(top 1 $B) )) = 62
check "a blank line between: 121 pixels apart" test $(( $(top 3 $B) - $(top 2 $B) )) = 121
B1=$($PNG bands "$WORK/lines640_1.png")
check "at frame 1 the first line lies in the box at y 600" within 600 "$(top 1 $B1)" "$(bottom 1 $B1)" 629
# "ROLL" is 4 x 12 + 20 = 68 wide: centred on 640 its box starts at 606.
E=($($PNG extent "$WORK/lines640_330.png"))
check "the text lies in the box from x 606 to 653" within 606 "${E[0]}" "${E[2]}" 653
check "ten frames later everything is ten pixels higher" \
  $PNG shifted "$WORK/lines640_330.png" "$WORK/lines640_340.png" 0 -10
check "a centre of 400 puts the same lines 240 pixels to the left" \
  $PNG shifted "$WORK/lines640_330.png" "$WORK/lines400_330.png" -240 0

# --- A line's size is the system screens' font size (528), not the text's --
# With 528 = 16 and a text font of 24 a line is drawn as in a game whose
# text font is 16 and that gives no 528: 4 x 8 + 20 = 52 wide, from x 614.
for g in pitch16 text16; do
  game "$g" <<'EOF'
@ROLLMODE 1,640,1000,30
ROLL
:HOLD
@GAME
@GO HOLD
EOF
done
"$MKCONFIG" --width 1280 --height 720 --set 516=0 --set 518=24 --set16 528=16 -o "$WORK/pitch16/_CONFIG.TVO"
"$MKCONFIG" --width 1280 --height 720 --set 516=0 --set 518=16 -o "$WORK/text16/_CONFIG.TVO"
NAME=pitch16 play pitch16 31 "$(NAME=pitch16 shots 30)"
NAME=text16 play text16 31 "$(NAME=text16 shots 30)"
check "with 528 = 16 the line is drawn at 16" $PNG same "$WORK/pitch16_30.png" "$WORK/text16_30.png"
E=($($PNG extent "$WORK/pitch16_30.png"))
check "the text lies in the box from x 614 to 665" within 614 "${E[0]}" "${E[2]}" 665

# --- A click speeds the roll up only once the game has been cleared ---------
game plain <<'EOF'
@ROLLMODE 1,640,1000,30
ROLL
:HOLD
@GAME
@GO HOLD
EOF
game cleared <<'EOF'
!E999=1
@ROLLMODE 1,640,1000,30
ROLL
:HOLD
@GAME
@GO HOLD
EOF
NAME=plainclick play plain 111 "$(printf '100 click 640 300\n'; NAME=plainclick shots 110)" plainclick
NAME=cleared play cleared 111 "$(NAME=cleared shots 110)" cleared
NAME=clearedclick play cleared 111 "$(printf '100 click 640 300\n'; NAME=clearedclick shots 110)" clearedclick
# The frame whose input a handler took does no state work: the click costs
# one step, and without E999 that is all it does.
TOP_SLOW=$(top 1 $($PNG bands "$WORK/cleared_110.png"))
TOP_CLICK=$(top 1 $($PNG bands "$WORK/plainclick_110.png"))
TOP_FAST=$(top 1 $($PNG bands "$WORK/clearedclick_110.png"))
check "without E999 a click only costs its own frame's step" test $(( TOP_CLICK - TOP_SLOW )) = 1
# With E999, frames 101 to 110 make 30 steps each: 300 steps for 10.
check "with E999 a click gives 30 steps a frame" test $(( TOP_SLOW - TOP_FAST )) = 289

# --- No window-menu screen opens behind the roll ------------------------------
# While the credits roll (and fade out) the window menu's Save, Load, Conf,
# Exit, To Title and Expand are disabled: choosing them does nothing and the
# line rises as in a run without them. Once the roll is over (the fade of
# ROLLMODE 0 at frame 63 ends by frame 320) Save opens the save screen again.
# The message window open before the roll does not come back after it.
game menu <<'EOF'
!S1=1
@WIN_OPEN 0
@ROLLMODE 1,640,1000,30
ROLL
@ROLLMODE 0
:HOLD
@GAME
@GO HOLD
EOF
NAME=menuplain play menu 41 "$(NAME=menuplain shots 40)" menuplain
NAME=menu play menu 340 "$(printf '%s\n' '20 menu Save' '22 menu Load' '24 menu Conf' '26 menu Exit' \
  '28 menu To Title' '30 menu Expand' '330 menu Save'; NAME=menu shots 40)" menu
check "the disabled window menu leaves the roll going" $PNG same "$WORK/menuplain_40.png" "$WORK/menu_40.png"
is menu '[.GameState,.SystemScreen,.ScreenMode,.S[14]]' '[1,5,0,0]'

# --- SLEEP holds the lines; ROLLMODE 0 fades everything out over 256 frames --
# The line at 1; blanks at 63 and 123; SLEEP at 184 (the line at y 417)
# waits to frame 191; a blank at 192; V1 at 252; ROLLMODE 0 at 253, drawn at
# 255 / 256 of its light; the fade ends with the drawing of frame 508, the
# 256th. (--frames N runs frames 0 to N - 1.)
game ending <<'EOF'
@ROLLMODE 1,640,1000,30
ROLL


@SLEEP 100

!V1=1
@ROLLMODE 0
!V2=1
:HOLD
@GAME
@GO HOLD
EOF
NAME=ending play ending 508 "$(NAME=ending shots 200 250 380)" ending
check "after SLEEP the lines stop rising" $PNG same "$WORK/ending_200.png" "$WORK/ending_250.png"
B=$($PNG bands "$WORK/ending_250.png")
check "the held line stays in its box at y 417" within 417 "$(top 1 $B)" "$(bottom 1 $B)" 446
is ending '[.GameState,.S[17],.V[1],.V[2]]' '[7,1,1,0]'
NAME=ended play ending 509 "" ended
is ended '[.GameState,.S[17],.WaitKind,.V[2]]' '[1,0,0,0]'
NAME=after play ending 510 "" after
is after '[.GameState,.V[2]]' '[1,1]'
# Frame 380 is the 128th of the fade: half the light.
PEAK=$($PNG peak "$WORK/ending_380.png")
check "half-way through the fade the line shows half its light (peak $PEAK)" within 120 "$PEAK" "$PEAK" 130

# --- A roll mid-way: two backgrounds cross-fading under the lines ----------
# ROLLA comes in from frame 1 and is whole by 256; ROLLB comes at frame 307,
# so at 435 both are half-way.
game golden <<'EOF'
@ROLLMODE 1,640,1000,30
@BG ROLLA
スタッフ
企画　ほしぞら
音楽　MUSIC

THANK YOU
@BG ROLLB
おわり
:HOLD
@GAME
@GO HOLD
EOF
NAME=golden play golden 436 "" golden
if fc-list :lang=ja family | grep -q IPAMincho; then
  tavo --headless --config-dir "$CFG" --frames 436 --screenshot "$WORK/roll_midway.png" "$WORK/golden" 2>/dev/null
  if [ "${TAVO_UPDATE_GOLDEN:-0}" = 1 ]; then
    cp "$WORK/roll_midway.png" "$GOLDEN/roll_midway.png"
    echo "updated: roll_midway"
  else
    check "a roll mid-way matches its golden" $PNG same "$WORK/roll_midway.png" "$GOLDEN/roll_midway.png"
  fi
else
  echo "golden skipped: the IPA Mincho font is not installed (fonts-ipafont-mincho)"
fi
is golden '[.GameState]' '[7]'

finish
