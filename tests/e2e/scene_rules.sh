# Rules of the scene as the player sees them, each in a small game compiled
# by tavoc and run headless on a 320 x 240 screen: pixels of the last frame
# and --dump-state show the outcome.
source "$(dirname "$0")/lib.sh" "$@"
CFG="$WORK/cfg"
PICS="$WORK/pictures"
mkdir -p "$CFG" "$PICS"

# ---- Pictures and data scripts -------------------------------------------------
"$MKBOX" 320 240 ff2040a0 "$PICS/BGA.png"
"$MKBOX" 320 240 ff306030 "$PICS/ROOM.png"
"$MKBOX" 60 40 ffc0a060 "$PICS/TABLE.png"
"$MKBOX" 40 60 ffd04040 "$PICS/CH1.png"
"$MKBOX" 40 60 ff40d040 "$PICS/CH2.png"
"$MKBOX" 40 60 ff4040d0 "$PICS/CH3.png"
"$MKBOX" 40 60 ffd0d040 "$PICS/CH4.png"
"$MKBOX" 40 60 ff40d0d0 "$PICS/CH5.png"
"$MKBOX" 24 24 ffff4040 "$PICS/MARK.png"
"$ARCHIVE" create --kind picture -o "$WORK/tv_gra.tvo" "$PICS"/*.png

DATA="$WORK/data"
mkdir -p "$DATA"
printf '_DEF\n' > "$DATA/_DEF.S"
cat > "$DATA/_bgset.S" <<'S'
#RULE_BG2
#TWICE
ROOM
TABLE,20,150
TABLE,200,150
S
printf '#RULE_SPR2\n' > "$DATA/_sprset.S"
# Symbols at (100, 100): held on their first picture at the opacity their
# F commands leave.
{
  echo '#RULE_ETC'
  for effect in HOLD:F255 REL200:F0,F+200 ABS200:F200 REL128:F0,F+128 ABS128:F128 SUB56:F255,F-56 \
                ABS199:F199 TOOBIG:F0,F+300; do
    printf ':%s\nGRA:MARK\nTYPE:ABS\nX100,Y100,%s,P1,H\n' "${effect%%:*}" "${effect#*:}"
  done
  # Skipping takes the "$" section: the symbol lies elsewhere.
  printf ':QUICK\nGRA:MARK\nTYPE:ABS\nX100,Y100,P1,H\n:$QUICK\nGRA:MARK\nTYPE:ABS\nX200,Y100,P1,H\n'
} > "$DATA/_manpu.S"

# scene NAME FRAMES [CONFIG-ARGS...]: the game's _start from stdin (UTF-8);
# leaves $WORK/NAME/last.png (the last frame), state.json and err. With
# INPUT set, its lines are the run's input script ("SHOT" in them stands
# for $WORK/NAME/shot.png).
scene() {
  local name="$1" frames="$2" dir="$WORK/$1" input=()
  shift 2
  rm -rf "$dir"
  mkdir -p "$dir/src" "$dir/cmp"
  if [ -n "${INPUT:-}" ]; then
    printf '%s\n' "${INPUT//SHOT/$dir/shot.png}" > "$dir/input"
    input=(--input "$dir/input")
  fi
  iconv -f UTF-8 -t CP932 > "$dir/src/_start.S"
  cp "$DATA"/*.S "$dir/src/"
  "$TAVOC" compile --force -o "$dir/cmp" "$dir"/src/*.S > "$dir/compile.log" 2>&1 || { fail "$name: compile"; cat "$dir/compile.log" >&2; return; }
  "$TAVOC" pack -o "$dir/tv_scr.tvo" "$dir"/cmp/*.CMP
  "$MKCONFIG" --size-code 255 --width 320 --height 240 "$@" -o "$dir/_CONFIG.TVO"
  cp "$WORK/tv_gra.tvo" "$dir/tv_gra.tvo"
  tavo --headless --debug --config-dir "$CFG" --frames "$frames" --dump-state "$dir/state.json" \
    --screenshot "$dir/last.png" "${input[@]}" "$dir" 2> "$dir/err" || fail "$name: tavo exited with $?"
}
# state NAME JQ EXPECTED: a value of the scene's --dump-state.
state() { is "$1/state" "$2" "$3"; }
# pixel PNG X Y: the colour there as RRGGBB.
pixel() {
  python3 - "$HERE" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import pngtool
w, h, bpp, data = pngtool.read_pixels(sys.argv[2])
i = (int(sys.argv[4]) * w + int(sys.argv[3])) * bpp
print("%02x%02x%02x" % tuple(data[i:i + 3]))
PY
}
# at NAME X Y EXPECTED [WHAT]: the last frame of a scene has that colour there;
# a NAME/shot names the scene's SHOT instead.
at() {
  local got png="$WORK/$1/last.png"
  [ "${1%/shot}" != "$1" ] && png="$WORK/$1.png"
  got=$(pixel "$png" "$2" "$3")
  if [ "$got" = "$4" ]; then echo "ok: $1: ($2, $3) is $4 ${5:-}"; else fail "$1: ($2, $3) ${5:-}: expected $4, got $got"; fi
}
quiet() { check "$1: nothing on stderr" test ! -s "$WORK/$1/err"; }

# ---- Five characters placed within one frame keep their own pictures -------------
# The first is drawn once (its body's cache age refreshed), then four more
# bodies are looked up in the next frame: the first must not give way.
scene chars 4 <<'S'
@BG BGA,0
@CHAR 0,CH1,40,0
@VSYNC
@CHAR 1,CH2,100,0
@CHAR 2,CH3,160,0
@CHAR 3,CH4,220,0
@CHAR 4,CH5,280,0
\
S
quiet chars
at chars 40 210 d04040 "(the first character)"
at chars 100 210 40d040
at chars 280 210 40d0d0 "(the fifth character)"

# ---- CLICK in script-forced auto mode ends by the auto countdown ------------------
# S20 refuses clicks; the first wait ends by the text's countdown, CLICK by its own.
scene click_auto 200 <<'S'
!S20=2
hello
@CLICK
!V1=1
\
S
quiet click_auto
state click_auto '[.V[1],.Line]' '[1,5]'

# ---- Transitions with nothing to draw end at once, even with S3 set --------------
# Kinds 25..125 draw nothing; the dissolves do not advance with S11 outside 0..4.
for case in 25:0 125:0 14:5 15:-1 24:9; do
  kind=${case%%:*} speed=${case#*:}
  scene "effect$kind" 4 <<S
!S3=1
@BG S000,0
@VSYNC
!S11=$speed
@BG SFFF,$kind
!V1=1
\\
S
  quiet "effect$kind"
  state "effect$kind" '[.V[1],.S[11]]' '[1,0]'
  at "effect$kind" 10 10 f0f0f0 "(the new background)"
done

# ---- BREAK inside a block of an option's body leaves the choice block ------------
# Second part: the inner CJMP leaves its close at depth 1; the IF block at
# that depth must not send BREAK there (which would run the IF again and
# again).
scene break 10 <<'S'
!V9=0
@CJMP V9
{
<one
!V1=1
@IF V1=1
{
@BREAK
}
!V2=1
<two
!V3=1
}
!V4=S801+10
@CJMP V9
{
<a
@CJMP V9
{
<x
!V10=1
}
!V11=V11+1
@IF V11>0
{
@BREAK
}
!V12=1
<b
!V13=1
}
!V14=S801+10
\
S
quiet break
state break '[.V[1],.V[2],.V[3],.V[4]]' '[1,0,0,10]'
state break '[.V[10],.V[11],.V[12],.V[13],.V[14],.BlockDepth]' '[1,1,0,0,10,0]'

# ---- Text after a mid-page pause starts at once -------------------------------------
# The first line takes about 30 frames to appear; the second follows a
# one-second SLEEP (62 frames) and must show within a few frames of its start.
# Text in a 300 x 130 area at (10, 100): mincho 16, pitch 20 x 26, 14 characters
# a row.
if fc-list :lang=ja family | grep -q .; then
  text=(--set 516=0 --set 518=16 --set16 528=20 --set16 530=26 --set16 532=14 --set16 534=4)
  text+=(--set16 540=10 --set16 542=100 --set16 544=300 --set16 546=130)
  for frames in 60 70; do
    scene "pause$frames" $frames "${text[@]}" <<'S'
@BG S000,0
あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめも\
@SLEEP 1000
らりるれろ
\
S
  done
  check "text after a pause: the second line shows six frames after the sleep ends" \
    bash -c "! python3 '$HERE/pngtool.py' same '$WORK/pause60/last.png' '$WORK/pause70/last.png'"
else
  echo "skipped: text after a pause (no Japanese font installed)"
fi

# ---- MEMCLR makes every picture again and the scene stays as it was ---------------
# A running symbol keeps showing, a moved sprite keeps its place.
scene memclr_symbol 5 <<'S'
@BG BGA,0
@MANPU HOLD,0
@VSYNC
@MEMCLR
@VSYNC
\
S
quiet memclr_symbol
at memclr_symbol 100 100 ff4040 "(the symbol)"
scene memclr_rule 4 <<'S'
@BG BGA,0
@SET_SPR X,100
@SPR CH1,0
@MOV_SPR 0,0,60,0
@MEMCLR
\
S
at memclr_rule 160 210 d04040 "(the moved sprite)"
at memclr_rule 100 210 2040a0 "(where it was placed)"
scene memclr_char 4 <<'S'
@BG BGA,0
@CHAR 0,CH1,100,0
@POS_SPR 0,160,0
@MEMCLR
\
S
at memclr_char 160 210 d04040 "(the moved character)"
at memclr_char 100 210 2040a0 "(where it was placed)"

# ---- A "#" background drawing one part twice draws it at both places ------------
scene twice 4 <<'S'
@BG #TWICE,0
\
S
quiet twice
at twice 40 160 c0a060 "(first table)"
at twice 220 160 c0a060 "(second table)"

# ---- BRING without values after CHAR: the character keeps its size ---------------
scene bring 4 <<'S'
@BG BGA,0
@CHAR 0,CH1,160,0
@BRING NORMAL
\
S
quiet bring
at bring 160 210 d04040 "(the character)"
at bring 125 200 2040a0 "(outside its natural size)"

# ---- Symbol amounts: F+200 from 0 gives 200, as F200 does ------------------------
# F+128 gives 128; F-56 from 255 gives 199. An amount too large for the
# byte is refused.
for pair in REL200:ABS200 REL128:ABS128 SUB56:ABS199; do
  for effect in ${pair%%:*} ${pair#*:}; do
    scene "symbol_$effect" 4 <<S
@BG BGA,0
@MANPU $effect,0
\\
S
  done
  got=$(pixel "$WORK/symbol_${pair%%:*}/last.png" 100 100)
  want=$(pixel "$WORK/symbol_${pair#*:}/last.png" 100 100)
  check "symbol ${pair%%:*} is drawn as ${pair#*:} ($got, $want)" test "$got" = "$want"
  check "symbol ${pair%%:*} shows" test "$got" != 2040a0
done
scene symbol_TOOBIG 4 <<'S'
@BG BGA,0
@MANPU TOOBIG,0
\
S
check "F+300 is reported" grep -q "漫符エラー:X100,Y100,F0,F+300,P1,H" "$WORK/symbol_TOOBIG/err"


# ---- A click that cuts a transition short ends it on the screen ------------------
# The slow fade (64 frames) is cut on frame 3: the new background shows
# whole at once, and the fade's would-be end does not end the shake that
# follows (300 frames).
INPUT=$'3 click 10 10\n6 screenshot SHOT' scene cut 100 <<'S'
@BG BGA,0
@VSYNC
@BG ROOM,3
@SHAKE 0,10,1000
!V1=1
\
S
quiet cut
at cut/shot 160 120 306030 "(the new background, three frames after the click)"
state cut '[.S[19],.V[1]]' '[1,0]'

# ---- A held Ctrl skips the effects as skip mode does ------------------------------
# Each game runs with Ctrl held from the start and without: a fade (64
# frames) is instant, sprite and object moves of 1600 ms take 25 frames
# instead of 100, a 600 ms shake 90 frames instead of 180, a zoom move
# jumps to its end, and a symbol takes its "$" section. The games end in
# a loop of frames, since a held Ctrl passes over page waits.
skip_scenes() {  # NAME FRAMES: the game from stdin, run held and plain
  local game
  game=$(cat)
  INPUT=$'0 keydown 29\n60 screenshot SHOT' scene "$1-held" "$2" <<<"$game"
  INPUT=$'60 screenshot SHOT' scene "$1-plain" "$2" <<<"$game"
}
skip_scenes fade 10 <<'S'
@BG BGA,0
@VSYNC
@BG ROOM,3
!V1=1
:idle
@VSYNC
@GO idle
S
state fade-held .V[1] 1
state fade-plain .V[1] 0
at fade-held 160 120 306030 "(the new background at once)"
skip_scenes moves 20 <<'S'
@BG BGA,0
@SET_SPR X,160
@SPR CH1,0
@IN_SPR 0,1600,-100,0
@OBJ_SET 0,MARK,0,100,0
@OBJ_MOV 0,1600,200,100
:idle
@VSYNC
@GO idle
S
at moves-held/shot 160 210 d04040 "(the sprite in its place after 60 frames)"
at moves-held/shot 212 112 ff4040 "(the object at its target after 60 frames)"
at moves-plain/shot 160 210 2040a0 "(the sprite still on its way)"
at moves-plain/shot 212 112 2040a0 "(the object not yet moved)"
skip_scenes shake 120 <<'S'
@SHAKE 0,10,600
!V1=1
:idle
@VSYNC
@GO idle
S
state shake-held .V[1] 1
state shake-plain .V[1] 0
skip_scenes zoom 5 <<'S'
@BGZOOM 1000,0,160,120
@BG BGA,0
@BGZOOM 2000,1000,160,120
:idle
@VSYNC
@GO idle
S
state zoom-held '[.S[151],.S[152]]' '[512000,0]'
state zoom-plain '.S[152] > 0' true
skip_scenes symbol 4 <<'S'
@BG BGA,0
@MANPU QUICK,0
:idle
@VSYNC
@GO idle
S
at symbol-held 200 100 ff4040 "(the skip section's symbol)"
at symbol-plain 100 100 ff4040 "(the plain section's symbol)"

# ---- A shake that could never end is refused --------------------------------------
# 40000 does not fit the operand and arrives as -25536.
scene shake_long 10 <<'S'
@SHAKE 0,10,40000
!V1=1
\
S
state shake_long .V[1] 1
check "the refused shake is reported" grep -q "SHAKE" "$WORK/shake_long/err"

# ---- Saving takes a picture of the scene and leaves the scene as it is ------------
# A sprite moved aside and one faded out stay so after a quick save (S).
INPUT=$'8 key 31' scene thumbnail 50 --set 1532=3 --set16 1504=80 --set16 1506=60 <<'S'
!S1=1
@BG BGA,0
@SET_SPR X,100,220
@SPR CH1,CH2,0
@MOV_SPR 0,0,60,0
@OUT_SPR 1,0,0,0
\
S
at thumbnail 160 210 d04040 "(the moved sprite where it went)"
at thumbnail 100 210 2040a0 "(not back where it was placed)"
at thumbnail 220 210 2040a0 "(the faded sprite still gone)"
check "the quick save was written" test -n "$(ls "$WORK/thumbnail/save" 2>/dev/null)"

finish
