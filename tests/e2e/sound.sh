# Sound through the whole engine, headless: a script plays an effect and a
# voice from plain tv_se / tv_cv folders, UNTIL waits for the voice, and
# --audio-out records what the mixer played.
source "$(dirname "$0")/lib.sh" "$@"
WAVTOOL="$BUILD/tests/tavo_wavtool"
G="$WORK/game"
mkdir -p "$G/src" "$G/cmp" "$G/tv_se" "$G/tv_cv" "$WORK/cfg"

# The decoders go by content, so a WAV named .ogg plays.
"$WAVTOOL" tone 440 500 12000 "$G/tv_se/ding.ogg"
"$WAVTOOL" tone 660 1000 8000 "$G/tv_cv/a001.ogg"
printf '_DEF\n' > "$G/src/_DEF.S"
cat > "$G/src/_start.S" <<'SRC'
@SLEEP 500
@SE ding
@SLEEP 1000
@CV a001
@UNTIL CV
!V1=1
:idle
@SLEEP 1000
@GO idle
SRC
pack_start "$G"
# Full volume for every role (the defaults of G90 to G94).
"$MKCONFIG" --size-code 1 --set 1545=255 --set 1546=255 --set 1547=255 --set 1548=255 --set 1549=255 \
  -o "$G/_CONFIG.TVO"
printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$G/tv_gra.tvo"

run() {  # frames, name
  tavo --headless --config-dir "$WORK/cfg" --frames "$1" --dump-state "$WORK/$2.json" \
    --audio-out "$WORK/$2.wav" "$G" 2>"$WORK/$2.err"
}

# A relative --audio-out names a file where the engine was started, not in
# the game folder it changes into.
mkdir -p "$WORK/here"
abs_g=$(realpath -m "$G") abs_cfg=$(realpath -m "$WORK/cfg")
(TAVO=$(realpath "$TAVO"); cd "$WORK/here" && tavo --headless --config-dir "$abs_cfg" --frames 5 --audio-out rel.wav "$abs_g" 2>/dev/null)
check "a relative --audio-out lands where the engine started" test -s "$WORK/here/rel.wav" -a ! -e "$G/rel.wav"

# SLEEP 500 counts down to 0 on frame 32 (16 ms a frame), so the effect
# starts on frame 33; SLEEP 1000 from there reaches 0 on frame 96, so the
# voice starts on frame 97 and lasts 60 frames (735 samples each).
run 200 all
check "engine ran quietly" test ! -s "$WORK/all.err"
stats=$("$WAVTOOL" stats "$WORK/all.wav")
echo "$stats"
eval "$(echo "$stats" | tr ' ' '\n' | sed 's/^/w_/')"
check "WAV holds 735 frames per presented frame" test "$w_frames" -eq $((200 * 735))
check "the effect starts on frame 33" test "$((w_first / 735))" -eq 33
check "the voice ends 60 frames after frame 97" test "$((w_last / 735))" -eq $((97 + 60 - 1))
check "levels stay below clipping" test "$w_peak" -lt 32767 -a "$w_peak" -gt 6000

run 120 during
check "UNTIL holds the script while the voice plays" test "$(jq -c '.V[1]' "$WORK/during.json")" = 0
check "the wait is a voice wait" test "$(jq -c '.WaitKind' "$WORK/during.json")" = 3
run 170 after
check "the script goes on after the voice" test "$(jq -c '.V[1]' "$WORK/after.json")" = 1

# ---- No audio device: sounds count as finished at once --------------------------
# A window whose audio driver cannot open. A 20 s voice would hold UNTIL
# and the auto-advanced voiced page for the whole run; without a device
# both go on at once, and stderr says once that sound is off.
if ! command -v Xvfb >/dev/null; then
  fail "Xvfb is needed (scripts/setup installs it)"
  finish
fi
M="$WORK/mute"
mkdir -p "$M/src" "$M/cmp" "$M/tv_cv"
cp "$G/_CONFIG.TVO" "$G/tv_gra.tvo" "$M/"
"$WAVTOOL" tone 660 20000 8000 "$M/tv_cv/long.ogg"
printf '_DEF\n' > "$M/src/_DEF.S"
cat > "$M/src/_start.S" <<'SRC'
@CV long
@UNTIL CV
!V1=1
!S20=2
@CV long
voiced
!V2=1
:idle
@SLEEP 1000
@GO idle
SRC
pack_start "$M"
start_xvfb
SDL_AUDIODRIVER=no-such-driver tavo --config-dir "$WORK/cfg" --frames 60 --dump-state "$WORK/mute.json" "$M" \
  2>"$WORK/mute.err"
check "without a device the voice wait ends" test "$(jq -c '.V[1]' "$WORK/mute.json")" = 1
check "without a device auto mode leaves the voiced page" test "$(jq -c '.V[2]' "$WORK/mute.json")" = 1
check "stderr says once that sound is off" test "$(grep -c 'sound is off' "$WORK/mute.err")" = 1

finish
