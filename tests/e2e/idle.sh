# Frames that change nothing cost nothing: with --stats the engine says at
# exit how many frames it ran, composed and presented. A page waiting for
# a click stops presenting once its picture is still; a fade presents every
# one of its frames; a click after a long wait shows on the very next frame
# after the one it shows on after a short wait.
source "$(dirname "$0")/lib.sh" "$@"
TAVOC="$BUILD/tavoc"
MKBOX="$BUILD/tests/tavo_mkbox"
CFG="$WORK/cfg"
mkdir -p "$CFG" "$WORK/pictures"
"$MKBOX" 320 240 ff2040a0 "$WORK/pictures/BGA.png" 20 20 120 80 ff80c0ff
"$MKBOX" 320 240 ffe08020 "$WORK/pictures/BGB.png" 0 100 320 40 ff603000
"$BUILD/tavo-archive" create --kind picture -o "$WORK/tv_gra.tvo" "$WORK"/pictures/*.png

# game NAME: _start from stdin.
game() {
  local dir="$WORK/$1"
  mkdir -p "$dir/src" "$dir/cmp"
  cat > "$dir/src/_start.S"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  "$TAVOC" compile --force -o "$dir/cmp" "$dir"/src/*.S > /dev/null
  "$TAVOC" pack -o "$dir/tv_scr.tvo" "$dir"/cmp/*.CMP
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
check "waiting: every frame is composed" test "$(field waiting composed)" = 300
presented=$(field waiting presented)
check "waiting: a still page is presented a few times, not 300 ($presented)" test "${presented:-300}" -lt 10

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
  local name="$1" click="$2" f
  { echo "$click click 10 10"; for f in $(seq "$click" $((click + 6))); do echo "$f screenshot $WORK/$name-$f.png"; done; } \
    > "$WORK/$name.input"
  cp -r "$WORK/waiting" "$WORK/$name"
  "$TAVO" --headless --config-dir "$CFG" --frames $((click + 8)) --input "$WORK/$name.input" "$WORK/$name" 2> /dev/null
  for f in $(seq "$click" $((click + 6))); do
    if ! cmp -s "$WORK/$name-$f.png" "$WORK/$name-$click.png"; then echo $((f - click)); return; fi
  done
  echo none
}
soon=$(first_change soon 5)
late=$(first_change late 600)
check "a click shows after $soon frames, whether soon or late ($late)" test "$soon" != none -a "$soon" = "$late"
finish
