# Presentation commands: small games compiled by tavoc draw backgrounds,
# sprites, objects, overlays, transitions and manga symbols on a 320 x 240
# screen; headless screenshots at fixed frames must equal the goldens byte
# for byte. TAVO_UPDATE_GOLDEN=1 writes the goldens instead (look at every
# one before committing it).
source "$(dirname "$0")/lib.sh" "$@"
GOLDEN="$(cd "$(dirname "$0")" && pwd)/golden/present"
UPDATE="${TAVO_UPDATE_GOLDEN:-0}"
CFG="$WORK/cfg"
PICS="$WORK/pictures"
mkdir -p "$CFG" "$PICS" "$GOLDEN"

# ---- Pictures ----------------------------------------------------------------
"$MKBOX" 320 240 ff2040a0 "$PICS/BGA.png" 20 20 120 80 ff80c0ff 200 140 100 80 ff103060
"$MKBOX" 320 240 ffe08020 "$PICS/BGB.png" 0 100 320 40 ff603000 150 0 20 240 fffff0a0
"$MKBOX" 320 240 ff306030 "$PICS/ROOM.png" 0 180 320 60 ff204020
"$MKBOX" 60 40 ffc0a060 "$PICS/TABLE.png" 5 5 50 30 80ffffff
"$MKBOX" 30 50 ff404040 "$PICS/LAMP.png" 10 0 10 20 ffffff80
# Sprites: 100 x 160 so that neighbours overlap and the order shows.
"$MKBOX" 100 160 ffd04040 "$PICS/CH1.png" 0 0 100 10 ffffffff
"$MKBOX" 100 160 ff40d040 "$PICS/CH2.png" 0 0 100 10 ffffffff
"$MKBOX" 100 160 ff4040d0 "$PICS/CH3.png" 0 0 100 10 ffffffff
"$MKBOX" 100 160 ffd0d040 "$PICS/CH4.png" 0 0 100 10 ffffffff
"$MKBOX" 40 30 ff202020 "$PICS/FACE1.png" 5 10 10 10 ffffffff 25 10 10 10 ffffffff
"$MKBOX" 40 40 ffff00ff "$PICS/OBJ1.png" 10 10 20 20 80000000
"$MKBOX" 40 40 ff00ffff "$PICS/OBJ2.png" 10 10 20 20 80000000
"$MKBOX" 40 40 ffffffff "$PICS/OBJ3.png" 10 10 20 20 80000000
"$MKBOX" 320 240 00000000 "$PICS/OVL.png" 0 60 320 60 a0000000
# A stepped rule: sixteen bands from black on the left to light grey.
rule=()
for i in $(seq 0 15); do rule+=($((i * 20)) 0 20 240 "ff$(printf '%02x%02x%02x' $((i * 16)) $((i * 16)) $((i * 16)))"); done
"$MKBOX" 320 240 ff000000 "$PICS/RULE.png" "${rule[@]}"
"$MKBOX" 24 24 00000000 "$PICS/SW1.png" 4 4 16 16 ff40c0ff
"$MKBOX" 24 24 00000000 "$PICS/SW2.png" 0 0 24 24 ffff4040
"$MKBOX" 24 24 00000000 "$PICS/SW3.png" 0 0 12 24 ff40ff40
"$MKBOX" 24 24 00000000 "$PICS/SW4.png" 0 0 24 12 ffffffff
"$ARCHIVE" create --kind picture -o "$WORK/tv_gra.tvo" "$PICS"/*.png

# ---- Data scripts shared by every game -----------------------------------------
DATA="$WORK/data"
mkdir -p "$DATA"
printf '_DEF\n' > "$DATA/_DEF.S"
cat > "$DATA/_bgset.S" <<'S'
#RULE_BG2
#ROOMSET
ROOM
TABLE,40,150
LAMP,250,60
S
cat > "$DATA/_sprset.S" <<'S'
#RULE_SPR2
#CH1F
CH1
FACE1,30,20
#CH2F
CH2
FACE1,20,100
S
cat > "$DATA/_manpu.S" <<'S'
#RULE_ETC
:TIMING
GRA:SW1,SW2
TYPE:ABS
X160,Y60
P1,W4,P2,E
:LOOP
GRA:SW1,SW2,SW3,SW4
TYPE:ABS
X200,Y60,T1
P1,[3,P+1,],H
S

# scene NAME FRAMES SHOTS: the game's _start comes from stdin; SHOTS are
# FRAME:GOLDEN pairs, each screenshot compared with GOLDEN.png.
scene() {
  local name="$1" frames="$2" shots="$3" dir="$WORK/$1"
  mkdir -p "$dir/src" "$dir/cmp"
  cat > "$dir/src/_start.S"
  cp "$DATA"/*.S "$dir/src/"
  "$TAVOC" compile --force -o "$dir/cmp" "$dir"/src/*.S > "$dir/compile.log" 2>&1 || { fail "$name: compile"; cat "$dir/compile.log" >&2; return; }
  "$TAVOC" pack -o "$dir/tv_scr.tvo" "$dir"/cmp/*.CMP
  "$MKCONFIG" --size-code 255 --width 320 --height 240 -o "$dir/_CONFIG.TVO"
  cp "$WORK/tv_gra.tvo" "$dir/tv_gra.tvo"
  : > "$dir/input"
  local shot
  for shot in $shots; do echo "${shot%%:*} screenshot $dir/f${shot%%:*}.png" >> "$dir/input"; done
  tavo --headless --debug --config-dir "$CFG" --frames "$frames" --dump-state "$dir/state.json" \
    --input "$dir/input" "$dir" 2> "$dir/err" || fail "$name: tavo exited with $?"
  if [ -s "$dir/err" ]; then fail "$name: messages on stderr"; cat "$dir/err" >&2; fi
  for shot in $shots; do
    local frame="${shot%%:*}" golden="${shot#*:}"
    # Updating writes each golden once; a second use of it is compared.
    if [ "$UPDATE" = 1 ] && ! grep -qx "$golden" "$WORK/written" 2>/dev/null; then
      cp "$dir/f$frame.png" "$GOLDEN/$golden.png"
      echo "$golden" >> "$WORK/written"
    else
      check "$name: frame $frame is $golden" cmp -s "$dir/f$frame.png" "$GOLDEN/$golden.png"
    fi
  done
}
# state NAME JQ EXPECTED: a value of the scene's --dump-state.
state() {
  local got
  got=$(jq -c "$2" "$WORK/$1/state.json")
  if [ "$got" = "$3" ]; then echo "ok: $1: $2 = $3"; else fail "$1: $2: expected $3, got $got"; fi
}

# ---- Backgrounds -------------------------------------------------------------------
scene bg_colour 4 "2:bg_colour" <<'S'
@BG S0F8,0
\
S
scene bg_still 4 "2:bg_still" <<'S'
@BG BGA,0
\
S
scene bg_composed 4 "2:bg_composed" <<'S'
@BG #ROOMSET,0
\
S
# Twice the size with the point (80, 60) of BGA in the middle of the screen.
scene bg_zoom 4 "2:bg_zoom" <<'S'
@BGZOOM 2000,0,80,60
@BG BGA,0
\
S

# ---- Sprites --------------------------------------------------------------------------
# BG clears the two sprites before the new background; BGKEEP keeps them.
scene bg_clears 4 "2:bg_still" <<'S'
@BG BGB,0
@SET_SPR X,100,220
@SPR CH1,CH2,0
@BG BGA,0
\
S
scene bgkeep_keeps 4 "2:bgkeep" <<'S'
@BG BGB,0
@SET_SPR X,100,220
@SPR CH1,CH2,0
@BGKEEP BGA,0
\
S
# Four sprites, the first a "#" entry with a face part (which, unlike a
# plain name, takes its y preset), in the order modes whose orders differ
# for four sprites. The default presets suit a 640-pixel screen; these
# suit 320.
for mode in 0 1 3 4; do
  scene "order$mode" 4 "2:spr_order$mode" <<S
@BG BGA,0
!S50=$mode
@SET_SPR X,70,130,190,250
@SET_SPR Y,-30,-30,-30,-30
@SPR #CH1F,CH2,CH3,CH4,0
\\
S
done
# One part picture in two rules at two offsets: each sprite's face lies at
# its own rule's place (CH1 at (30, 50), its face 30, 20 in; CH2 at
# (190, 50), its face 20, 100 in).
scene shared_part 4 "2:spr_shared_part" <<'S'
@BG BGA,0
@SET_SPR X,80,240
@SET_SPR Y,-30,-30
@SPR #CH1F,#CH2F,0
\
S
check "a part used by two rules is drawn at each rule's offset" \
  test "$($PNG pixel "$WORK/shared_part/f2.png" 62 72 212 152 52 152)" = "202020 202020 d04040"
# Placement mode: slot 1 natural size, slot 0 at 200 %.
scene placement 4 "2:placement_zoom200" <<'S'
@BG BGA,0
@CHAR 0,CH1,100,0
@CHAR 1,CH2,240,0
@ZOOM_SPR 0,200
\
S

# Blocking movements run their own frames: half-way through IN_SPR (30
# frames) the sprite is half-way in and half-faded; the object then glides.
scene movement 60 "12:spr_in_midway 50:obj_moved" <<'S'
@BG BGA,0
@SET_SPR X,160
@SPR CH1,0
@IN_SPR 0,480,-160,0
@OBJ_SET 0,OBJ1,0,0,0
@OBJ_MOV 0,160,240,160
\
S

# ---- Objects and the overlay's depth ---------------------------------------------------
# Objects on layers 1, 2 and 3 across a sprite, under a translucent band:
# S18 1 puts the band under the sprite, 0 over the layer-2 object, 2 over all.
for depth in 0 1 2; do
  scene "overlay$depth" 4 "2:objects_overlay$depth" <<S
@BG BGA,0
@SET_SPR X,160
@SPR CH2,0
!S18=$depth
@OBJ_SET 0,OBJ1,100,70,0
@OBJ_SET 1,OBJ2,140,80,0
@OBJ_SET 2,OBJ3,180,90,0
!S200=1
!S216=3
@OVR OVL,0
\\
S
done

# ---- Transitions --------------------------------------------------------------------
# BGA shows for one frame, then BGB comes in with the effect; the shot is
# taken part-way through.
transition() {
  local name="$1" frame="$2" setup="$3" command="$4"
  scene "$name" $((frame + 2)) "$frame:$name" <<S
@BG BGA,0
$setup
@VSYNC
$command
\\
S
}
transition fade 5 "" "@BG BGB,2"
transition rule_soft 14 "@MASK RULE" "@BG BGB,6"
transition rule_hard 14 "@MASK RULE" "@BG BGB,9"
transition pattern 14 "" "@BG BGB,15"
transition blinds_columns 20 "" "@BG BGB,11"
transition blinds_rows 8 "" "@BG BGB,12"
transition blinds_right 20 "" "@BG BGB,13"
transition iris_out 5 "" "@BG BGB,17"
transition iris_in 5 "" "@BG BGB,18"
transition crossfade 20 "" "@BG BGB,1000"
# MFADE changes no layer itself: the layers change without an effect in
# the same frame, and the last presented screen dissolves into them.
transition mfade 20 "" $'@BG BGB,0\n@MFADE 1000,RULE'

# ---- Manga symbols ----------------------------------------------------------------------
# P1, W4, P2, E: picture 1 for six frames, picture 2 for two, then nothing.
scene manpu_timing 10 "0:manpu_p1 5:manpu_p1 6:manpu_p2 7:manpu_p2 8:bg_still" <<'S'
@BG BGA,0
@MANPU TIMING,0
\
S
# A loop of three around P+1 ends on picture 4, held there.
scene manpu_loop 10 "8:manpu_loop" <<'S'
@BG BGA,0
@MANPU LOOP,1
\
S

# ---- Registers the commands write ---------------------------------------------------
scene registers 3 "" <<'S'
!S74=42
@SET_SPR X,1,,3
@SET_SPR Y,7
@OBJ 4,11,12,13
!V1=5
@OBJ V1,21,22
@OBJ 40,99,99,99
@BRING SLOW,1,2
\
S
state registers '[.S[73],.S[74],.S[75],.S[55]]' '[1,42,3,7]'
state registers '[.S[233],.S[234],.S[235],.S[241],.S[242],.S[521],.S[52]]' '[11,12,13,21,22,0,2]'

finish
