# Movies through the whole engine, headless: ANIM with ANIM_TYPE 0 (the
# full-screen movie states of the composition) and 1 (blocking playback),
# a click that ends the movie and S28 that locks it, the movie's sound in
# --audio-out. The test movie's frames carry their index in their colour.
source "$(dirname "$0")/lib.sh" "$@"
MOVIETOOL="$BUILD/tests/tavo_movietool"
WAVTOOL="$BUILD/tests/tavo_wavtool"
CFG="$WORK/cfg"
mkdir -p "$CFG"

# make_game GAME LOCK [COMMAND]: plays the movie "op" from tv_anim.tvo (by
# ANIM, or the command given), then sets V1.
make_game() {
  local dir="$WORK/$1"
  rm -rf "$dir"
  mkdir -p "$dir/src" "$dir/cmp"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  {
    if [ "$2" = 1 ]; then printf '!S28=1\n'; fi
    printf '%s\n!V1=1\n:idle\n@SLEEP 1000\n@GO idle\n' "${3:-@ANIM op}"
  } > "$dir/src/_start.S"
  "$BUILD/tavoc" compile --force -o "$dir/cmp" "$dir/src/_start.S" >/dev/null
  "$BUILD/tavoc" pack -o "$dir/tv_scr.tvo" "$dir/cmp/_start.CMP"
  # Registry key Software\TV\MOVIE; full volumes (G90 to G94).
  "$MKCONFIG" --size-code 1 --title MOVIE --set 0=84 --set 1=86 \
    --set 1545=255 --set 1546=255 --set 1547=255 --set 1548=255 --set 1549=255 -o "$dir/_CONFIG.TVO"
  printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$dir/tv_gra.tvo"
  "$BUILD/tavo-archive" create --kind movie -o "$dir/tv_anim.tvo" "$WORK/op.mpg"
}
anim_type() { printf '[Software\\TV\\MOVIE]\nANIM_TYPE=%s\n' "$1" > "$CFG/registry.ini"; }
# run GAME NAME FRAMES [INPUT]: leaves $WORK/NAME.json, .err, .wav
run() {
  local args=(--headless --config-dir "$CFG" --frames "$3" --dump-state "$WORK/$2.json" --audio-out "$WORK/$2.wav")
  if [ -n "${4:-}" ]; then printf '%b\n' "$4" > "$WORK/$2.input"; args+=(--input "$WORK/$2.input"); fi
  (cd "$WORK" && tavo "${args[@]}" "$WORK/$1" 2> "$WORK/$2.err")
}
pixel() { "$MOVIETOOL" pixel "$WORK/$1" "$2" "$3"; }
same() { local got; got=$("${@:3}"); if [ "$got" = "$2" ]; then echo "ok: $1"; else fail "$1: expected $2, got $got"; fi; }

"$MOVIETOOL" make "$WORK/op.mpg"
make_game free 0
make_game locked 1
make_game bgloop 0 "@BG_ANIM op"
make_game bgonce 0 "@BG_ANIM !op"

# --- ANIM_TYPE 0 ---------------------------------------------------------------
# ANIM_SAFE 3: frames 0 to 8 wait, frame 9 opens, frames 10 to 24 wait, frame
# 25 plays; the 1 s movie ends at frame 85; closing takes frames 86 to 112, and
# the script goes on in frame 113.
anim_type 0
run free t0 113 "40 screenshot $WORK/t0_40.png\n24 screenshot $WORK/t0_24.png"
check "type 0 ran quietly" test ! -s "$WORK/t0.err"
is t0 '.V[1]' 0
same "frame 40 shows movie frame 7 at the centre" 7 pixel t0_40.png 400 300
same "stretched over the whole screen" 7 pixel t0_40.png 0 0
same "and to its far corner" 7 pixel t0_40.png 799 599
same "a waiting frame stays black" black pixel t0_24.png 400 300
stats=$("$WAVTOOL" stats "$WORK/t0.wav")
eval "$(echo "$stats" | tr ' ' '\n' | sed 's/^/w_/')"
check "the movie's sound starts with its first frame (frame 25)" test "$((w_first / 735))" -eq 25
check "and ends with its last (frame 84)" test "$((w_last / 735))" -ge 83 -a "$((w_last / 735))" -le 84
check "at the configured full volume" test "$w_peak" -gt 7000 -a "$w_peak" -lt 9500
check "frame 40 matches its golden picture" cmp -s "$WORK/t0_40.png" "$GOLDEN/movie_anim_frame40.png"
run free t0_after 114
is t0_after '.V[1]' 1

# A click at frame 50 closes the movie: frames 50 to 76 close it, the script
# goes on in frame 77.
run free t0_click 78 "50 click 400 300\n60 screenshot $WORK/t0_click_60.png"
is t0_click '.V[1]' 1
same "after the click the movie is gone" black pixel t0_click_60.png 400 300
run free t0_click_early 77 "50 click 400 300"
is t0_click_early '.V[1]' 0
# S28 = 1 locks it: the click changes nothing, and the lock is cleared at the end.
run locked t0_locked 78 "50 click 400 300\n60 screenshot $WORK/t0_locked_60.png"
is t0_locked '.V[1]' 0
is t0_locked '.S[28]' 1
same "the locked movie plays on" 17 pixel t0_locked_60.png 400 300
run locked t0_locked_end 114 "50 click 400 300"
is t0_locked_end '.V[1]' 1
is t0_locked_end '.S[28]' 0

# --- ANIM_TYPE 1 ---------------------------------------------------------------
# The movie plays inside frame 0 in its own 60 presents, centred at its own
# size (64x48 at 368,276 on the 800x600 screen); the script goes on in frame 1.
anim_type 1
run free t1 2 "30 screenshot $WORK/t1_30.png"
check "type 1 ran quietly" test ! -s "$WORK/t1.err"
is t1 '.V[1]' 1
same "present 30 shows movie frame 15" 15 pixel t1_30.png 400 300
same "at its own size" black pixel t1_30.png 367 300
same "up to its edge" 15 pixel t1_30.png 368 276
same "and its far edge" 15 pixel t1_30.png 431 323
same "not beyond" black pixel t1_30.png 432 323
# A click at present 10 ends it: present 20 is the engine's own black frame
# (the ninth after the movie), and the script has gone on by then.
run free t1_click 11 "10 click 400 300\n20 screenshot $WORK/t1_click_20.png"
is t1_click '.V[1]' 1
same "the clicked movie is gone" black pixel t1_click_20.png 400 300
run locked t1_locked 2 "10 click 400 300\n20 screenshot $WORK/t1_locked_20.png"
same "S28 keeps it playing" 10 pixel t1_locked_20.png 400 300
is t1_locked '.S[28]' 0
is t1_locked '.V[1]' 1

# --- Background movies ----------------------------------------------------------
# BG_ANIM opens and plays the movie in frame 0 and the script goes on; the
# composition draws it as the background and starts a looping one over when
# it ends (frame 60), so frame F shows movie frame (F mod 60) / 2.
anim_type 0
run bgloop bg 131 "75 screenshot $WORK/bg_75.png\n130 screenshot $WORK/bg_130.png"
check "background movie ran quietly" test ! -s "$WORK/bg.err"
is bg '[.V[1], .S[150], .S[0]]' '[1,4,1]'
same "frame 75 shows movie frame 7 again" 7 pixel bg_75.png 400 300
same "over the whole screen" 7 pixel bg_75.png 799 599
same "frame 130 is in its third pass" 5 pixel bg_130.png 400 300
check "frame 130 matches its golden picture" cmp -s "$WORK/bg_130.png" "$GOLDEN/movie_bg_loop_frame130.png"
run bgonce bg_once 76 "75 screenshot $WORK/bg_once_75.png"
same "without the loop mark the last frame stays" 29 pixel bg_once_75.png 400 300

# A movie missing from the archive is named, and the game goes on.
anim_type 1
sed -i 's/@ANIM op/@ANIM nothere/' "$WORK/free/src/_start.S"
"$BUILD/tavoc" compile --force -o "$WORK/free/cmp" "$WORK/free/src/_start.S" >/dev/null
"$BUILD/tavoc" pack -o "$WORK/free/tv_scr.tvo" "$WORK/free/cmp/_start.CMP"
run free t1_missing 2
is t1_missing '.V[1]' 1
check "the missing movie is named" grep -q "no movie NOTHERE\|no movie nothere" "$WORK/t1_missing.err"

finish
