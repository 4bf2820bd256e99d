# Frames that change nothing cost nothing: with --stats the engine says at
# exit how many frames it ran, composed and presented. A page waiting for
# a click stops composing and presenting once its picture is still, also
# while the pointer moves over it; a fade presents every one of its frames;
# a click after a long wait, and an effect a long timer starts, show as
# many frames after their cause as after a short wait.
source "$(dirname "$0")/lib.sh" "$@"
CFG="$WORK/cfg"
mkdir -p "$CFG" "$WORK/pictures"
"$MKBOX" 320 240 ff2040a0 "$WORK/pictures/BGA.png" 20 20 120 80 ff80c0ff
"$MKBOX" 320 240 ffe08020 "$WORK/pictures/BGB.png" 0 100 320 40 ff603000
"$MKBOX" 300 80 c0203050 "$WORK/pictures/sys_tw.png"
"$BUILD/tavo-archive" create --kind picture -o "$WORK/tv_gra.tvo" "$WORK"/pictures/*.png

# game NAME: _start from stdin.
game() {
  local dir="$WORK/$1"
  mkdir -p "$dir/src" "$dir/cmp"
  cat > "$dir/src/_start.S"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  pack_scripts "$dir"
  "$MKCONFIG" --size-code 255 --width 320 --height 240 -o "$dir/_CONFIG.TVO"
  cp "$WORK/tv_gra.tvo" "$dir/"
}
# run NAME FRAMES [INPUT]: the stats line of a headless run, in $WORK/NAME.stats.
run() {
  local input=()
  if [ -n "${3:-}" ]; then printf '%s\n' "$3" > "$WORK/$1.input"; input=(--input "$WORK/$1.input"); fi
  "$TAVO" --headless --stats --config-dir "$CFG" --frames "$2" "${input[@]}" "$WORK/$1" 2> "$WORK/$1.err" ||
    fail "$1: tavo exited with $?"
  grep '^tavo: [0-9]* frames run' "$WORK/$1.err" > "$WORK/$1.stats" || { fail "$1: no stats line"; cat "$WORK/$1.err" >&2; }
}
# field NAME WORD: the number before WORD in the stats line.
field() { sed -n "s/.* \([0-9][0-9]*\) $2.*/\1/p" "$WORK/$1.stats"; }

game waiting <<'S'
@BG BGA,0
\
@BG BGB,0
\
S
run waiting 300
check "waiting: every frame is run" test "$(field waiting 'frames run')" = 300
composed=$(field waiting composed)
check "waiting: a still page is composed a few times, not 300 ($composed)" test "${composed:-300}" -lt 10
presented=$(field waiting presented)
check "waiting: a still page is presented a few times, not 300 ($presented)" test "${presented:-300}" -lt 10
# The pointer crossing the page every frame changes nothing drawn.
cp -r "$WORK/waiting" "$WORK/pointer"
run pointer 300 "$(for f in $(seq 100 290); do echo "$f move $((f - 90)) $((f / 2))"; done)"
composed=$(field pointer composed)
check "pointer: moves over a still page compose nothing ($composed)" test "${composed:-300}" -lt 10

# Fade of kind 3: 64 frames, each a new picture, each presented.
game fading <<'S'
@BG BGA,0
@VSYNC
@BG BGB,3
\
S
run fading 100
presented=$(field fading presented)
check "fading: every frame of the fade is presented ($presented)" test "${presented:-0}" -ge 64

# The click that changes the background, after 5 frames and after 600: the
# new picture must appear equally soon after it.
first_change() {
  local name="$1" click="$2" game="${3:-waiting}" f
  { echo "$click click 10 10"; for f in $(seq "$click" $((click + 6))); do echo "$f screenshot $WORK/$name-$f.png"; done; } \
    > "$WORK/$name.input"
  cp -r "$WORK/$game" "$WORK/$name"
  "$TAVO" --headless --config-dir "$CFG" --frames $((click + 8)) --input "$WORK/$name.input" "$WORK/$name" 2> /dev/null
  for f in $(seq "$click" $((click + 6))); do
    if ! cmp -s "$WORK/$name-$f.png" "$WORK/$name-$click.png"; then echo $((f - click)); return; fi
  done
  echo none
}
soon=$(first_change soon 5)
late=$(first_change late 600)
check "a click shows after $soon frames, whether soon or late ($late)" test "$soon" != none -a "$soon" = "$late"

# A click that reveals the text of the next page.
game reveal <<'S'
@BG BGA,0
\
Text the click reveals.\
S
# The message window's place and text grid, within the 320 x 240 screen.
set16() { echo "--set $1=$(( $2 & 255 )) --set $(( $1 + 1 ))=$(( ($2 >> 8) & 255 ))"; }
"$MKCONFIG" --size-code 255 --width 320 --height 240 -o "$WORK/reveal/_CONFIG.TVO" \
  --set 516=0 --set 518=16 --set 522=1 --set 1571=1 \
  $(set16 528 20) $(set16 530 26) $(set16 532 20) $(set16 534 3) \
  $(set16 540 10) $(set16 542 150) $(set16 544 300) $(set16 546 80) $(set16 548 20) $(set16 550 16)
soon=$(first_change reveal-soon 5 reveal)
late=$(first_change reveal-late 600 reveal)
check "text a click reveals shows after $soon frames, whether soon or late ($late)" \
  test "$soon" != none -a "$soon" = "$late"

# A fade a timer starts: SLEEP 320 ends 20 frames after it began, SLEEP
# 6400 400 frames after; the fade's first frame comes exactly 380 frames
# later in the long one.
timer_change() {
  local name="$1" ms="$2" from="$3" f
  printf '@BG BGA,0\n@VSYNC\n@SLEEP %s\n@BG BGB,3\n\\\n' "$ms" | game "$name"
  for f in $(seq "$from" $((from + 60))); do echo "$f screenshot $WORK/$name-$f.png"; done > "$WORK/$name.input"
  run "$name" $((from + 62)) "$(cat "$WORK/$name.input")"
  for f in $(seq "$from" $((from + 60))); do
    if ! cmp -s "$WORK/$name-$f.png" "$WORK/$name-$from.png"; then echo "$f"; return; fi
  done
  echo none
}
soon=$(timer_change timer-soon 320 5)
late=$(timer_change timer-late 6400 365)
check "a timer's fade starts 380 frames later after the long wait ($soon, $late)" \
  test "$soon" != none -a "$late" != none -a "$((late - soon))" = 380
composed=$(field timer-late composed)
check "timer: the long wait composes almost none of its 427 frames but the fade's ($composed)" test "${composed:-427}" -lt 40
finish
