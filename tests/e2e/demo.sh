# The bundled demo game, headless: both routes play to their endings with the
# input scripts that ship with it, the music sounds from the title on, and
# screenshots at key points match their golden pictures exactly.
source "$(dirname "$0")/lib.sh" "$@"
DEMO="$(cd "$(dirname "$0")/../../demo" && pwd)"
GOLDEN="$(dirname "$0")/golden/demo"
GAME="$BUILD/demo-game"
WAVTOOL="$BUILD/tests/tavo_wavtool"

# play NAME INPUT [EXTRA-EVENTS]: a run with the input plus extra events
# (screenshots into $WORK), leaving $WORK/NAME.json, .err and .wav. Each run
# plays a fresh copy of the game: the engine writes its glyph atlas and save
# data into the game folder, and one run must not start from what another
# left there.
play() {
  local name="$1" input="$2" extra="${3:-}"
  { grep -v '^#' "$input" | grep -v ' screenshot '; printf '%s' "$extra"; } | sort -s -n -k1,1 > "$WORK/$name.input"
  rm -rf "$WORK/game-$name"
  mkdir -p "$WORK/game-$name"
  cp "$GAME"/_CONFIG.TVO "$GAME"/*.tvo "$WORK/game-$name/"
  # Two thousand frames at 1280 x 720 take minutes in a sanitizer build.
  TAVO_RUN_LIMIT=400 tavo --headless --debug --config-dir "$WORK/cfg-$name" --input "$WORK/$name.input" \
    --dump-state "$WORK/$name.json" --audio-out "$WORK/$name.wav" "$WORK/game-$name" 2> "$WORK/$name.err"
}
same_picture() {  # WHAT SHOT GOLDEN
  if cmp -s "$WORK/$2" "$GOLDEN/$3"; then echo "ok: $1"; else fail "$1: $WORK/$2 differs from $GOLDEN/$3"; fi
}

check "the demo game is built" test -f "$GAME/tv_scr.tvo" -a -f "$GAME/tv_gra.tvo" -a -f "$GAME/_CONFIG.TVO"
for a in tv_ogm tv_se tv_cv; do check "the demo has $a.tvo" test -s "$GAME/$a.tvo"; done

# Route 1: the park, then the confession. Screenshots at frames where the
# input leaves the picture still: the title menu and the town map just after
# the pointer moved onto a button, a page of dialogue, the composed park
# before its first line, the choice list with the pointer on it; on route 2
# the page of its ending.
play end1 "$DEMO/play.input" "120 screenshot $WORK/title_hover.png
676 screenshot $WORK/corridor_talk.png
842 screenshot $WORK/map_hover.png
918 screenshot $WORK/park.png
1362 screenshot $WORK/choice_hover.png
"
check "route 1 runs without script errors" test ! -s "$WORK/end1.err"
is end1 '.V[10]' 1           # the town map's park
is end1 '.V[11]' 1           # the first choice of the last list
is end1 '.V[20]' 1           # ending 1 was reached
is end1 '.Script' '"STAFF"'  # and the credits roll (demo_clear.sh follows them to the title)
is end1 '.GameState' 7
same_picture "the title menu with the start button lit" title_hover.png title_hover.png
same_picture "both characters, a manga symbol and a speaker's line in the corridor" corridor_talk.png corridor_talk.png
same_picture "the town map with the park lit" map_hover.png map_hover.png
same_picture "the park composed from its parts, both characters on the ground line" park.png park.png
same_picture "the last choice with its first button lit" choice_hover.png choice_hover.png

# Route 2: the hill, then silence.
play end2 "$DEMO/play-end2.input" "1442 screenshot $WORK/end2.png
"
check "route 2 runs without script errors" test ! -s "$WORK/end2.err"
is end2 '.V[10]' 2
is end2 '.V[11]' 2
is end2 '.V[20]' 2
is end2 '.Script' '"STAFF"'
is end2 '.GameState' 7
same_picture "the page of ending 2" end2.png end2.png

# The title starts the music at once; the mixer's output is never silent
# for long after that and stays below clipping.
stats=$("$WAVTOOL" stats "$WORK/end1.wav")
echo "$stats"
eval "$(echo "$stats" | tr ' ' '\n' | sed 's/^/w_/')"
check "sound starts within the first second" test "$w_first" -lt 44100
check "sound plays to the end of the run" test "$w_last" -gt $((w_frames - 44100))
check "levels are audible and below clipping" test "$w_peak" -gt 3000 -a "$w_peak" -lt 32767

finish
