# The layout settings through the whole engine: a ten-channel game whose
# "_system" script assigns the roles to channel rows plays its music and
# its voice at the rows' default levels (G71 to G80 start from them), and
# a character row (FLT) gives its volume default.
source "$(dirname "$0")/lib.sh" "$@"
WAVTOOL="$BUILD/tests/tavo_wavtool"
G="$WORK/game"
mkdir -p "$G/src" "$G/cmp" "$G/tv_cv" "$WORK/ogm" "$WORK/cfg"

"$WAVTOOL" tone 660 1000 8000 "$G/tv_cv/a001.ogg"
"$WAVTOOL" ogg "$WORK/ogm/BGM01.OGG" 441 3000 10000
"$BUILD/tavo-archive" folder "$WORK/ogm" "$G/tv_ogm.tvo" >/dev/null
printf '_DEF\n' > "$G/src/_DEF.S"
cat > "$G/src/_start.S" <<'SRC'
@MUSIC 1
@SLEEP 1000
@MUSIC 0
@CV a001
:idle
@SLEEP 1000
@GO idle
SRC
# Written in lower case on purpose: the reader upper-cases the lines.
cat > "$G/src/_system.S" <<'SRC'
#RULE_ETC
vol_master,0
VOL_BGM,1
VOL_CV,2
VOL_BAR_SIZE,100,10
VOL_SET,0,10,10
VOL_SET,1,10,30,128
VOL_SET,2,10,50,64
VOL_SE,3
FLT05,ai,-1,0,99
SRC
"$BUILD/tavoc" compile --force -o "$G/cmp" "$G/src/_start.S" "$G/src/_system.S" >/dev/null
"$BUILD/tavoc" pack -o "$G/tv_scr.tvo" "$G/cmp/_start.CMP" "$G/cmp/_system.CMP"
"$MKCONFIG" --size-code 1 --set 613=1 -o "$G/_CONFIG.TVO"
printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$G/tv_gra.tvo"

FRAME=735
tavo --headless --config-dir "$WORK/cfg" --frames 150 --dump-state "$WORK/ten.json" \
  --audio-out "$WORK/ten.wav" "$G" 2>"$WORK/ten.err"
"$WAVTOOL" windows "$WORK/ten.wav" $FRAME > "$WORK/ten.win"
rms_at() { awk -v f="$2" '$1 == f { print $2 }' "$WORK/$1.win"; }
near() { local v="$1" want="$2" tol="$3"; [ "$v" -ge $((want - tol)) ] && [ "$v" -le $((want + tol)) ]; }
check "the engine ran quietly" test ! -s "$WORK/ten.err"
is ten '[.G[71], .G[72], .G[73], .G[74], .G[80]]' '[255,128,64,0,0]'
is ten '.G[15]' '99'
# Music at level 128 of master 255: 128 x 255 / 256 = 127 of 255 on an
# amplitude of 10000 (RMS 7071 at full level); the voice at 64: 63 of 255
# on 8000 (RMS 5657), after the music has stopped on frame 63.
music=$(rms_at ten 30)
voice=$(rms_at ten 80)
echo "music RMS $music, voice RMS $voice"
check "music plays at its row's level" near "$music" $((7071 * 127 / 255)) 60
check "the voice plays at its row's level" near "$voice" $((5657 * 63 / 255)) 80

finish
