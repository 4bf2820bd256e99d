# WADY music from tv_bgm.tvo through the whole engine, headless, measured in
# the --audio-out WAV (735 samples per presented frame at 44100 Hz): MUSIC -n
# fades the stream from its level down to silence over 1000 / n frames.
source "$(dirname "$0")/lib.sh" "$@"
WAVTOOL="$BUILD/tests/tavo_wavtool"
G="$WORK/game"
mkdir -p "$G/src" "$G/cmp" "$WORK/bgm" "$WORK/cfg"

# Six seconds of 441 Hz: longer than the four-second buffer, so it streams.
"$WAVTOOL" wady "$WORK/bgm/M01.wady" 441 6000 10000
"$BUILD/tavo-archive" create --kind music -o "$G/tv_bgm.tvo" "$WORK/bgm/M01.wady" >/dev/null
printf '_DEF\n' > "$G/src/_DEF.S"
cat > "$G/src/_start.S" <<'SRC'
@MUSIC 1
@SLEEP 500
@MUSIC -10
:idle
@SLEEP 1000
@GO idle
SRC
pack_start "$G"
# Master and music at full level (G90, G91).
"$MKCONFIG" --size-code 1 --set 1545=255 --set 1546=255 --set 1547=255 --set 1548=255 --set 1549=255 \
  -o "$G/_CONFIG.TVO"
printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$G/tv_gra.tvo"

tavo --headless --config-dir "$WORK/cfg" --frames 200 --audio-out "$WORK/fade.wav" "$G" 2>"$WORK/fade.err"
"$WAVTOOL" windows "$WORK/fade.wav" 735 > "$WORK/fade.win"
rms_at() { awk -v f="$1" '$1 == f { print $2 }' "$WORK/fade.win"; }
# The steady level before the fade, and a frame's level against it in
# tenths of a decibel.
steady=$(awk '$1 >= 10 && $1 < 30 { s += $2; n++ } END { print int(s / n) }' "$WORK/fade.win")
tenths_at() { awk -v f="$1" -v full="$steady" '$1 == f { print ($2 > 0) ? int(200 * log($2 / full) / log(10) - 0.5) : -9999 }' "$WORK/fade.win"; }
start=$(awk -v full="$steady" '$1 > 30 && $2 < full * 0.97 { print $1; exit }' "$WORK/fade.win")
echo "fade: steady RMS $steady, fade from frame $start"
check "fade: the engine ran quietly" test ! -s "$WORK/fade.err"
check "fade: the music plays at its full level first" test "$steady" -gt 6900 -a "$steady" -lt 7200
# As in sound.sh, the record after SLEEP 500 runs on frame 33; the sound of
# a frame is set before its script steps, so the fade is heard from 34.
check "fade: starts on the frame after MUSIC -10" test "${start:-0}" -eq 34
# Progress 10 (k + 1) on frame start + k: the level is 9997 x progress / 1000
# hundredths of a decibel below where it stood, about k + 1 decibels.
for k in 0 4 19 39 59; do
  got=$(tenths_at $((start + k)))
  check "fade: frame $k of it is $((k + 1)) dB down (got $got tenths)" \
    test "$got" -ge $(( -10 * (k + 1) - 5 )) -a "$got" -le $(( -10 * (k + 1) + 5 ))
done
falling=$(awk -v s="$start" '$1 >= s && $1 < s + 60 { if (n++ && $2 >= last) bad++; last = $2 } END { print bad + 0 }' "$WORK/fade.win")
check "fade: the level falls on every frame of it" test "$falling" -eq 0
faint=$(rms_at $((start + 70)))
check "fade: still sounding, faintly, 70 frames in" test "${faint:-0}" -gt 0
# Progress 1000 on frame start + 99 is silence; the piece stops there.
silent=$(awk -v s="$start" '$1 >= s + 99 && $2 > 0' "$WORK/fade.win" | wc -l)
check "fade: the piece has stopped after 1000 / 10 frames" test "$silent" -eq 0

finish
