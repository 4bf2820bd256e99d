# The hooks the engine installs between its units at start-up, each seen
# (or heard) through the binary: a manga symbol's sound, the opening
# transitions of a choice list and of a click map, the screen objects a
# click map draws around its highlights, the panic picture, the message
# window after every image was rebuilt, sound kept up during a blocking
# effect, WADY music from tv_bgm.tvo, and the font settings the glyph atlas
# notes in the settings store. Each check fails when its line in
# ConnectUnits is missing. (Drawing the window, the choice list and the
# click maps, and opening movies, are checked by text.sh, select.sh and
# movie.sh.)
source "$(dirname "$0")/lib.sh" "$@"
WAVTOOL="$BUILD/tests/tavo_wavtool"
PICS="$WORK/pictures"
mkdir -p "$PICS" "$WORK/tv_se"

# A 320 x 240 screen. The list's buttons are 100 x 40: two of them stand at
# x 110..209, y 60..99 and 120..159.
"$MKBOX" 100 40 ff0000ff "$PICS/SYS_SEL.png"
"$MKBOX" 320 240 ff00ff00 "$PICS/MAPBASE.png"
"$MKBOX" 320 240 ffffff00 "$PICS/MAPHI.png"
"$MKBOX" 320 240 ff808080 "$PICS/MAPTHIRD.png"
"$MKBOX" 20 20 ffff00ff "$PICS/OBJA.png"
"$MKBOX" 20 20 ff00ffff "$PICS/OBJB.png"
"$MKBOX" 16 16 ffffffff "$PICS/MP1.png"
"$MKBOX" 30 20 ffc0c0c0 "$PICS/SYS_QB16A.png"
"$MKBOX" 320 60 ff404080 "$PICS/SYS_TW.png"
"$ARCHIVE" create --kind picture -o "$WORK/tv_gra.tvo" "$PICS"/*.png
# The decoders go by content, so a WAV named .ogg plays.
"$WAVTOOL" tone 880 300 8000 "$WORK/tv_se/pop.ogg"
"$WAVTOOL" wady "$WORK/M01.wady" 441 2000 8000
"$ARCHIVE" create --kind music -o "$WORK/tv_bgm.tvo" "$WORK/M01.wady"
mkdir -p "$WORK/ogm"
"$WAVTOOL" ogg "$WORK/ogm/BGM01.OGG" 441 3000 10000
"$ARCHIVE" folder "$WORK/ogm" "$WORK/tv_ogm.tvo" >/dev/null
# A 32 x 32 blue PANIC.BMP: 24 bits a pixel, rows bottom up.
python3 - "$WORK/PANIC.BMP" <<'PY'
import struct, sys
w = h = 32
pixels = bytes([255, 0, 0]) * (w * h)
head = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 0, 0, 0, 0)
open(sys.argv[1], "wb").write(head + info + pixels)
PY

# script NAME FILE: a data script of game NAME, from stdin.
script() { mkdir -p "$WORK/$1/src"; cat > "$WORK/$1/src/$2"; }
# game NAME [FILE...] [-- MKCONFIG-ARGS...]: a game whose scripts are
# $WORK/NAME/src (_start from stdin), with the pictures, the sound effects,
# every role at full level, and the named files of $WORK (tv_bgm.tvo,
# tv_ogm.tvo, PANIC.BMP).
game() {
  local dir="$WORK/$1" files=() config=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do files+=("$WORK/$1"); shift; done
  if [ $# -gt 0 ]; then shift; config=("$@"); fi
  mkdir -p "$dir/src" "$dir/cmp"
  cat > "$dir/src/_start.S"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  pack_scripts "$dir"
  "$MKCONFIG" --size-code 255 --width 320 --height 240 \
    --set 1545=255 --set 1546=255 --set 1547=255 --set 1548=255 --set 1549=255 "${config[@]}" -o "$dir/_CONFIG.TVO"
  cp "$WORK/tv_gra.tvo" "$dir/"
  cp -r "$WORK/tv_se" "$dir/"
  if [ ${#files[@]} -gt 0 ]; then cp "${files[@]}" "$dir/"; fi
}
# run NAME FRAMES INPUT: headless with its own settings store; leaves
# $WORK/NAME.json, .err and .wav.
run() {
  local name="$1" frames="$2"
  printf '%s\n' "$3" > "$WORK/$name.input"
  tavo --headless --debug --config-dir "$WORK/cfg-$name" --frames "$frames" --input "$WORK/$name.input" \
    --dump-state "$WORK/$name.json" --audio-out "$WORK/$name.wav" "$WORK/$name" 2> "$WORK/$name.err"
  if [ -s "$WORK/$name.err" ]; then fail "$name: messages on stderr"; cat "$WORK/$name.err" >&2; fi
}
# pixel SHOT X Y: RRGGBB of a screenshot's pixel.
pixel() { $PNG pixel "$WORK/$1.png" "$2" "$3"; }
# between SHOT X Y CHANNEL LOW HIGH: one channel (r, g or b) of a pixel lies
# strictly between LOW and HIGH: a blend of two pictures, neither one alone.
between() {
  local hex v
  hex=$(pixel "$1" "$2" "$3")
  case "$4" in r) v=$((16#${hex:0:2})) ;; g) v=$((16#${hex:2:2})) ;; b) v=$((16#${hex:4:2})) ;; esac
  [ "$v" -gt "$5" ] && [ "$v" -lt "$6" ]
}
# The frame (of 735 samples) where the recording first has sound.
first_sound() {
  "$WAVTOOL" windows "$WORK/$1.wav" 735 | awk '$2 > 50 { print $1; exit }'
}

# --- A manga symbol's "S 1" plays its first SE sound as a sound effect -------
script manpu_sound _manpu.S <<'S'
#RULE_ETC
:POP
GRA:MP1
TYPE:ABS
SE:POP
X100,Y100,W30,S1,P1,W10,E
S
# (The script waits for a click: manga symbols stand still during SLEEP.)
game manpu_sound <<'S'
@MANPU POP,0
\
S
run manpu_sound 90 ""
heard=$(first_sound manpu_sound)
check "the manga symbol's sound is heard once its 30-frame wait is over (frame ${heard:-none})" \
  test -n "$heard" -a "${heard:-0}" -ge 29 -a "${heard:-0}" -le 33
check "the manga symbol's sound is its 880 Hz effect" \
  sh -c "'$WAVTOOL' windows '$WORK/manpu_sound.wav' 4410 | awk '\$1 == 6 { exit !(\$3 > 860 && \$3 < 900) }'"

# --- SELECT opens with a fade (effect 2) from the screen before it ----------
# A red background for a few frames, then the list: four frames into the
# fade the button is still mostly red, and once the fade is over all blue.
game select_fade <<'S'
@BG SF00,0
@SLEEP 100
@SELECT
{
<
!V10=1
<
!V10=2
}
S
run select_fade 40 "11 screenshot $WORK/select_mid.png
39 screenshot $WORK/select_end.png"
is select_fade '.GameState' 2
check "mid-fade, the first button is part red" between select_mid 115 65 r 40 230
check "mid-fade, the first button is part blue" between select_mid 115 65 b 20 220
check "after the fade the first button is blue" test "$(pixel select_end 115 65)" = 0000ff

# --- A click map opens with its show effect (GRA field 3) --------------------
script map_fade _MAP.S <<'S'
#RULE_MAP_OLD
:FADE
GRA:MAPBASE,MAPHI,2
0,0,0,50,50
S
game map_fade <<'S'
@BG SF00,0
@SLEEP 100
@CLICKMAP FADE
{
<
!V10=1
}
S
run map_fade 40 "1 move 300 220
11 screenshot $WORK/map_mid.png
39 screenshot $WORK/map_end.png"
is map_fade '.GameState' 3
check "mid-fade, the map's base is part red" between map_mid 200 200 r 40 230
check "mid-fade, the map's base is part green" between map_mid 200 200 g 20 220
check "after the fade the map's base is green" test "$(pixel map_end 200 200)" = 00ff00

# --- Click maps of types 0 and 2 draw object layer 1 under the highlights and
# layer 2 over them. Object A (magenta, layer 1) at 20,150 and object B
# (cyan, layer 2) at 60,150 lie in the one region, 0..319 x 140..199; its
# highlight is yellow.
for type in 0 2; do
  name="map_objects$type"
  if [ "$type" = 0 ]; then
    printf '#RULE_MAP_OLD\n:OBJECTS\nGRA:MAPBASE,MAPHI\n0,0,140,320,200\n' | script "$name" _MAP.S
  else
    printf '#RULE_MAP_OLD\n:OBJECTS\nTYPE:2\nGRA:MAPBASE,MAPHI,MAPTHIRD,,1\n0,140,320,200\n' | script "$name" _MAP.S
  fi
  game "$name" <<'S'
@OBJ_SET 0,OBJA,20,150,0
@OBJ_SET 1,OBJB,60,150,0
!S200=1
@CLICKMAP OBJECTS
{
<
!V10=1
}
S
  run "$name" 40 "1 move 300 20
20 screenshot $WORK/$name-away.png
21 move 300 170
30 screenshot $WORK/$name-over.png"
  is "$name" '.GameState' 3
  check "type $type: layer 1 shows on the map" test "$(pixel "$name-away" 30 160)" = ff00ff
  check "type $type: layer 2 shows on the map" test "$(pixel "$name-away" 70 160)" = 00ffff
  check "type $type: the highlight covers layer 1" test "$(pixel "$name-over" 30 160)" = ffff00
  check "type $type: layer 2 stays over the highlight" test "$(pixel "$name-over" 70 160)" = 00ffff
done

# --- The panic button (quick button 16, here at 200,10 on the screen) shows
# PANIC.BMP over everything ----------------------------------------------------
game panic PANIC.BMP -- --set 623=1 --set16 684=200 --set16 686=10 <<'S'
hello
S
run panic 30 "10 move 210 15
14 click 210 15
20 screenshot $WORK/panic.png"
is panic '.SystemScreen' 7
check "the panic picture covers the screen's corner" test "$(pixel panic 5 5)" = 0000ff

# --- MEMCLR rebuilds every image; the message window's come back with them ---
# The window stands at 0,180 at full opacity; its picture is dark blue.
game window_rebuild -- --set16 540=0 --set16 542=180 --set 1544=255 <<'S'
@MEMCLR
hello
S
run window_rebuild 30 "25 screenshot $WORK/window_rebuild.png"
is window_rebuild '.WaitKind' 1
check "after MEMCLR the window picture shows" test "$(pixel window_rebuild 316 236)" = 404080

# --- A blocking effect keeps the sound going: the music fades out (30 frames)
# while an object glides for a second ------------------------------------------
game effect_sound tv_ogm.tvo <<'S'
@MUSIC 1
@MUSIC -100
@OBJ_SET 0,OBJA,0,0,0
@OBJ_MOV 0,1000,100,100
!V1=1
\
S
run effect_sound 90 ""
"$WAVTOOL" windows "$WORK/effect_sound.wav" 735 > "$WORK/effect_sound.win"
last=$(awk '$2 > 50 { f = $1 } END { print f }' "$WORK/effect_sound.win")
is effect_sound '.V[1]' 1
check "the music is heard from the start" test "$(first_sound effect_sound)" = 0
check "the music fades out during the effect (last sound at frame ${last:-none})" \
  test -n "$last" -a "${last:-99}" -ge 25 -a "${last:-99}" -le 35

# --- MUSIC plays the WADY entry M01 of tv_bgm.tvo ------------------------------
game wady tv_bgm.tvo <<'S'
@MUSIC 1
:idle
@SLEEP 1000
@GO idle
S
run wady 60 ""
heard=$(first_sound wady)
check "WADY music is heard from the first frames (frame ${heard:-none})" test -n "$heard" -a "${heard:-99}" -le 5
check "the WADY music is its 441 Hz tone" \
  sh -c "'$WAVTOOL' windows '$WORK/wady.wav' 4410 | awk '\$1 == 3 { exit !(\$3 > 430 && \$3 < 450) }'"

# --- Building the glyph atlas notes its font in the game's settings ------------
check "the font settings are in the settings store" grep -q '^FONT_NAME=' "$WORK/cfg-wady/registry.ini"

finish
