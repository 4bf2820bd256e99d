# Channel rules heard through the whole engine, headless, measured in the
# --audio-out WAV (735 samples per presented frame, 44100 Hz): a voice
# replaced by the next, UNTIL with nothing playing, CV while skipping,
# SELOOP "0", fades in frames, mute switches in both volume layouts, and a
# scene of Ogg music with a loop start, a voice and an effect.
source "$(dirname "$0")/lib.sh" "$@"
WAVTOOL="$BUILD/tests/tavo_wavtool"
SND="$WORK/sounds"
mkdir -p "$SND/tv_se" "$SND/tv_cv" "$SND/ogm"

# The decoders go by content, so WAVs named .ogg play.
"$WAVTOOL" tone 660 1000 8000 "$SND/tv_cv/a001.ogg"
"$WAVTOOL" tone 1320 300 8000 "$SND/tv_cv/a002.ogg"
"$WAVTOOL" tone 660 500 8000 "$SND/tv_cv/a003.ogg"
"$WAVTOOL" tone 1320 200 8000 "$SND/tv_se/ding.ogg"
"$WAVTOOL" tone 441 200 8000 "$SND/tv_se/rain.ogg"
# Music: one second of 441 Hz, then two of 882 Hz, both whole periods;
# the loop start (1000 ms) is the start of the 882 Hz part.
"$WAVTOOL" ogg "$SND/ogm/BGM01.OGG" 441 1000 10000 882 2000 10000
"$BUILD/tavo-archive" folder "$SND/ogm" "$SND/tv_ogm.tvo" >/dev/null

FRAME=735
# scene NAME FRAMES SCRIPT [INPUT] [--set OFFSET=BYTE...]: a game of its own
# running the script, with every role at full level; writes NAME.wav,
# NAME.json and NAME.err and NAME.win (RMS and frequency per frame).
scene() {
  local name="$1" frames="$2" body="$3" input="${4:-}"
  shift 4 || shift $#
  local g="$WORK/$name"
  mkdir -p "$g/src" "$g/cmp" "$WORK/cfg-$name"
  cp -r "$SND/tv_se" "$SND/tv_cv" "$SND/tv_ogm.tvo" "$g/"
  printf '_DEF\n' > "$g/src/_DEF.S"
  printf '%s\n:idle\n@SLEEP 1000\n@GO idle\n' "$body" > "$g/src/_start.S"
  "$BUILD/tavoc" compile --force -o "$g/cmp" "$g/src/_start.S" >/dev/null
  "$BUILD/tavoc" pack -o "$g/tv_scr.tvo" "$g/cmp/_start.CMP"
  "$MKCONFIG" --size-code 1 --set 1545=255 --set 1546=255 --set 1547=255 --set 1548=255 --set 1549=255 \
    "$@" -o "$g/_CONFIG.TVO"
  printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$g/tv_gra.tvo"
  local in=()
  if [ -n "$input" ]; then printf '%s\n' "$input" > "$WORK/$name.input"; in=(--input "$WORK/$name.input"); fi
  tavo --headless --config-dir "$WORK/cfg-$name" --frames "$frames" "${in[@]}" \
    --dump-state "$WORK/$name.json" --audio-out "$WORK/$name.wav" "$g" 2>"$WORK/$name.err" </dev/null
  "$WAVTOOL" windows "$WORK/$name.wav" $FRAME > "$WORK/$name.win"
}
# First and last frame with sound, from the per-frame RMS.
first_frame() { awk '$2 > 50 { print $1; exit }' "$WORK/$1.win"; }
last_frame() { awk '$2 > 50 { f = $1 } END { print f }' "$WORK/$1.win"; }
rms_at() { awk -v f="$2" '$1 == f { print $2 }' "$WORK/$1.win"; }
hz_at() { awk -v f="$2" '$1 == f { print $3 }' "$WORK/$1.win"; }
near() { local v="$1" want="$2" tol="$3"; [ "$v" -ge $((want - tol)) ] && [ "$v" -le $((want + tol)) ]; }
var() { jq -c "$2" "$WORK/$1.json"; }

# A tone of amplitude A at the full level 254/255 has an RMS of A x 0.996 / sqrt 2.
FULL8000=5634

# --- A new voice replaces the old: a001 (660 Hz, 60 frames) is cut off by
# a002 (1320 Hz, 18 frames) twelve frames in; nothing of a001 comes back.
scene replace 150 '@CV a001
@SLEEP 200
@CV a002'
f0=$(first_frame replace); f1=$(awk '$3 > 1100 { print $1; exit }' "$WORK/replace.win")
echo "replace: first $f0, a002 from $f1, last $(last_frame replace)"
check "replace: the engine ran quietly" test ! -s "$WORK/replace.err"
check "replace: a001 plays at full level" near "$(rms_at replace $((f0 + 5)))" $FULL8000 120
check "replace: a002 takes over after the SLEEP" near $((f1 - f0)) 13 1
check "replace: a002 alone, not mixed with a001" near "$(rms_at replace $((f1 + 5)))" $FULL8000 120
check "replace: silence once a002's 18 frames end" test "$(last_frame replace)" -eq $((f1 + 17))

# --- UNTIL CV with no voice playing yields once, then goes on.
for n in 1 2; do scene "until$n" "$n" '!V2=1
@UNTIL CV
!V1=1'; done
check "UNTIL: the first frame stops at UNTIL" test "$(var until1 '[.V[2], .V[1], .WaitKind]')" = "[1,0,0]"
check "UNTIL: the next frame goes on" test "$(var until2 '[.V[2], .V[1], .WaitKind]')" = "[1,1,0]"

# --- CV while Ctrl is held: nothing plays, but the name is kept: R (the
# last voice again) after the release plays a001.
scene skipcv 150 '!S1=1
@CV a001
!V1=1' '0 keydown 29
40 keyup 29
50 key 19'
echo "skipcv: first $(first_frame skipcv), last $(last_frame skipcv)"
check "skip: the script went past CV" test "$(var skipcv '.V[1]')" = 1
check "skip: nothing sounds while skipping" test "$(first_frame skipcv)" -ge 50
check "skip: R plays the recorded voice, a001, for 60 frames" \
  test $(( $(last_frame skipcv) - $(first_frame skipcv) + 1 )) -eq 60 -a "$(hz_at skipcv $(( $(first_frame skipcv) + 5 )))" = 660

# --- SELOOP "0": rain (200 ms) loops on channel 1 until SELOOP 0,1 stops it.
scene seloop 120 '@SELOOP rain,1
@SLEEP 1000
@SELOOP 0,1'
s0=$(first_frame seloop); s1=$(last_frame seloop)
echo "seloop: first $s0, last $s1"
check "SELOOP: the 12-frame effect keeps looping" test $((s1 - s0)) -ge 55
check "SELOOP: it is still at full level on its last looped frames" near "$(rms_at seloop $((s1 - 3)))" $FULL8000 120
check "SELOOP 0 stops it after the SLEEP" near $((s1 - s0)) 62 2
check "SELOOP: the engine ran quietly" test ! -s "$WORK/seloop.err"

# --- Fades last the stated frames. LPSEFO 1000 at 60 Hz: 16 steps of
# 4096; MUSIC -100: the counter 3000 falls by 100 a frame, 30 frames.
scene lpsefo 120 '@SELOOP rain,2
@SLEEP 500
@LPSEFO 1000,2'
scene musicfade 200 '@MUSIC 1
@SLEEP 500
@MUSIC -100'
for c in "lpsefo 16 5634" "musicfade 30 7043"; do
  set -- $c
  # The fade starts on the first frame below the full level.
  start=$(awk -v full="$3" '$2 > 50 { seen = 1 } seen && $2 < full * 0.97 { print $1; exit }' "$WORK/$1.win")
  end=$(last_frame "$1")
  half=$(rms_at "$1" $((start + $2 / 2 - 1)))
  echo "$1: fade from frame $start, last sound $end, middle RMS $half"
  # From the last frame at full level to the first silent one.
  check "$1: the fade lasts $2 frames" test $((end + 1 - (start - 1))) -eq "$2"
  check "$1: halfway it is at half level" near "$half" $(($3 / 2)) $(($3 / 10))
done

# --- Mute switches, five-channel layout (byte 613 = 0) and ten-channel
# layout (613 = 1: G71 to G80 the channel levels, G81 one mute bit a
# channel). Without VOL_ rows in the layout settings every role is on
# channel 0, so bit 1 mutes no role.
n=0
while IFS='|' read -r layout vars command audible what; do
  [ -n "$layout" ] || continue
  n=$((n + 1))
  scene "mute$n" 60 "$(printf '%s\n' $vars)
$command" "" --set 613="$layout"
  heard=0; [ -n "$(first_frame "mute$n")" ] && heard=1
  check "mute ($what): $command heard=$audible" test "$heard" = "$audible"
done <<'ROWS'
0|!G96=0|@CV a001|1|five-channel, nothing set
0|!G96=1|@CV a001|0|five-channel, G96 mutes voices
0|!G97=1|@SE ding|0|five-channel, G97 mutes effects
0|!G97=1|@CV a001|1|five-channel, G97 leaves voices
0|!G95=1|@MUSIC 1|0|five-channel, G95 mutes music
0|!G53=1|@SELOOP rain,1|0|five-channel, G53 mutes everything
0|!G90=0|@SE ding|0|five-channel, master level 0
1|!G71=255|@CV a001|1|ten-channel, channel 0 at full level
1|!G71=0|@CV a001|0|ten-channel, channel 0 at level 0
1|!G71=255 !G81=1|@CV a001|0|ten-channel, bit 0 mutes the master
1|!G71=255 !G81=1|@MUSIC 1|0|ten-channel, bit 0 mutes music too
1|!G71=255 !G81=2|@SE ding|1|ten-channel, bit 1 mutes no role
ROWS

# --- A scene: Ogg music from tv_ogm.tvo with a loop start, an effect and a
# voice over it. The loop start of track 1 is the settings file's uint16 at
# 384: 1000 ms = 0x03E8.
scene music 330 '@MUSIC 1
@SLEEP 500
@SE ding
@SLEEP 1000
@CV a003' "" --set 384=232 --set 385=3
"$WAVTOOL" windows "$WORK/music.wav" 4410 > "$WORK/music.win10"
stats=$("$WAVTOOL" stats "$WORK/music.wav"); echo "music: $stats"
eval "$(echo "$stats" | tr ' ' '\n' | sed 's/^/w_/')"
m0=$(first_frame music)
e0=$(awk -v m="$m0" '$1 > m && $2 > 8000 { print $1; exit }' "$WORK/music.win")
v0=$(awk -v e="$e0" '$1 > e + 20 && $2 > 8000 { print $1; exit }' "$WORK/music.win")
v1=$(awk -v v="$v0" '$1 > v && $2 < 8000 { print $1; exit }' "$WORK/music.win")
echo "music: from frame $m0, effect $e0, voice $v0 to $v1"
hz10() { awk -v t="$1" '$1 == t { print $3 }' "$WORK/music.win10"; }  # per 0.1 s
FULL10000=7043
MIXED=9019  # sqrt(7043^2 + 5634^2): music with a tone of 8000 over it
check "music: the engine ran quietly" test ! -s "$WORK/music.err"
check "music: starts on the first frame" test "$m0" -eq 0
check "music: intro at full music level" near "$(rms_at music $((m0 + 10)))" $FULL10000 150
check "music: intro is the 441 Hz part" near "$(hz10 3)" 441 15
# As in sound.sh: SLEEP 500 ends on frame 32, SLEEP 1000 on frame 96.
check "music: the effect on frame 33" test "$e0" -eq 33
check "music: effect and music add up" near "$(rms_at music $((e0 + 5)))" $MIXED 300
check "music: the voice on frame 97" test "$v0" -eq 97
check "music: voice and music add up" near "$(rms_at music $((v0 + 10)))" $MIXED 300
check "music: the voice lasts 30 frames" test $((v1 - v0)) -eq 30
check "music: after the voice, music alone" near "$(rms_at music $((v1 + 5)))" $FULL10000 150
# The piece is 3 s long; each pass after the first is its last 2 s. The
# loop is seamless when what follows each join is, sample for sample, what
# followed the loop start on the first pass, and what precedes it is the
# piece's end running on undisturbed. (The Vorbis coding itself smears the
# 441 to 882 Hz change at the loop start, so a pure-sine measure cannot
# span the join sample.)
start=$((w_first - 1))
loopAt=$((start + 44100))
join1=$((start + 132300))
for join in $join1 $((join1 + 88200)); do
  after=$("$WAVTOOL" same "$WORK/music.wav" $loopAt $join 4410)
  before=$("$WAVTOOL" same "$WORK/music.wav" $((join1 - 4410)) $((join - 4410)) 4410)
  smooth=$("$WAVTOOL" residual "$WORK/music.wav" 882 $((join - 4000)) 3998)
  echo "music: join at sample $join: after it differs by $after, before by $before; residual before $smooth"
  check "music: after the join at $join the 882 Hz part plays again" near "$(hz10 $((join / 4410 + 2)))" 882 15
  check "music: level unchanged after the join at $join" near "$(rms_at music $(((join + 3000) / FRAME)))" $FULL10000 150
  check "music: from the join at $join on, the samples from the loop start" test "$after" -le 1
  check "music: up to the join at $join, the piece's end undisturbed" test "$before" -le 1 -a "$smooth" -le 20
done
check "music: still playing at the end" test "$w_last" -ge $((330 * FRAME - 100))

finish
