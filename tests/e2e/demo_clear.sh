# The bundled demo game after an ending, headless: the credits roll, the game
# is marked cleared (E999) and goes back to the title; the ending's event
# picture is kept as seen in save00.sav. Then, with the same game folder and
# settings, the gallery shows that picture, replays the ending's recollection
# scene and comes back, and the selection tree shows the branches taken and
# replays one. Judged by --dump-state, the bytes of save00.sav and goldens in
# tests/e2e/golden/demo/ (clear_*).
#
# TAVO_UPDATE_GOLDEN=1 writes the screenshots over the goldens instead (look
# at them before committing).
source "$(dirname "$0")/lib.sh" "$@"
DEMO="$(cd "$(dirname "$0")/../../demo" && pwd)"
GOLDEN="$HERE/golden/demo"
GAME="$BUILD/demo-game"
# One game folder and one settings folder for every run: what the first
# run's ending leaves in save/ is what the gallery and the tree read.
G="$WORK/game"
CFG="$WORK/cfg"

check "the demo game is built" test -f "$GAME/tv_scr.tvo" -a -f "$GAME/tv_gra.tvo"
mkdir -p "$G"
cp "$GAME"/_CONFIG.TVO "$GAME"/*.tvo "$G/"

# --- The way into each part: demo/mkinput.sh's routes, the title's buttons --
# route INPUT: the input events of a route up to its last click, the one
# that leaves the ending's last page for the credits; nothing after it (a
# click during the roll would hurry it and move every later frame).
route() {
  local last
  last=$(sed -n 's/^# the credits roll from the click at frame //p' "$1")
  grep -v '^#' "$1" | grep -v -e ' screenshot ' -e ' quit' | awk -v last="$last" '$1 <= last'
}
route_to_ending1() { route "$DEMO/play.input"; }
route_to_ending2() { route "$DEMO/play-end2.input"; }
CREDITS_AT=$(route_to_ending1 | tail -n 1 | cut -d' ' -f1)
CREDITS2_AT=$(route_to_ending2 | tail -n 1 | cut -d' ' -f1)
# from_title X Y EVENTS: a click on the title's button at (X, Y) once its
# menu takes clicks, then EVENTS moved OFF frames later (they count from the
# screen the button opens).
GALLERY_BUTTON="880 530" TREE_BUTTON="640 606"
TITLE_AT=110 OFF=120
from_title() {
  printf '%s move %s %s\n%s click %s %s\n' "$TITLE_AT" "$1" "$2" "$((TITLE_AT + 4))" "$1" "$2"
  printf '%s\n' "$3" | awk -v o="$OFF" 'NF { $1 += o; print }'
}

# play NAME FRAMES EVENTS: a run of FRAMES frames on the shared game folder,
# leaving $WORK/NAME.json; EVENTS may ask for screenshots (shot NAME FRAME).
# With VIA set to a title button's place, the run opens that button's screen
# from the title first and FRAMES and EVENTS count from there.
VIA=""
play() {
  local name="$1" frames="$2" events="$3"
  if [ -n "$VIA" ]; then
    events=$(from_title $VIA "$events")
    frames=$((frames + OFF))
  fi
  printf '%s\n' "$events" | sort -s -n -k1,1 > "$WORK/$name.input"
  TAVO_RUN_LIMIT=400 tavo --headless --debug --frames "$frames" --config-dir "$CFG" --input "$WORK/$name.input" \
    --dump-state "$WORK/$name.json" "$G" 2> "$WORK/$name.err" || fail "$name: tavo exited $?"
  check "$name runs without script errors" test ! -s "$WORK/$name.err"
}
shot() { printf '%s screenshot %s/%s.png\n' "$2" "$WORK" "$1"; }
golden() { golden_match "$1" "$WORK/$1.png" "$GOLDEN/$1.png"; }  # NAME: $WORK/NAME.png
# Bytes of save00.sav: the gallery flags from 65540, the E flags from 68100.
sav_byte() { od -An -tu1 -j "$1" -N1 "$G/save/save00.sav" | tr -d ' '; }

# --- Ending 1, the credits, the title ----------------------------------------
# A copy of the game for the run stopped mid-roll, so that the shared folder
# starts the full run clean.
ROUTE=$(route_to_ending1)
cp -r "$G" "$WORK/game-roll"
printf '%s\n' "$ROUTE" > "$WORK/roll.input"
TAVO_RUN_LIMIT=400 tavo --headless --debug --frames $((CREDITS_AT + 300)) --config-dir "$WORK/cfg-roll" \
  --input "$WORK/roll.input" --dump-state "$WORK/roll.json" "$WORK/game-roll" 2> "$WORK/roll.err" || fail "roll: tavo exited $?"
# In the roll: game state 7, S17 set, the credits script running; not yet cleared.
is roll '[.GameState,.S[17],.Script,.V[20]]' '[7,1,"STAFF",1]'
is roll '[.E[] | select(. == 999)]' '[]'

# The whole roll: the lines rise over the night sky, which cross-fades to the
# ending's picture (mid-way in the screenshot) and then to black; the roll
# fades out, GAMECLR marks the game cleared and the title's menu waits.
play clear $((CREDITS_AT + 2100)) "$ROUTE
$(shot clear_credits $((CREDITS_AT + 800)))"
is clear '[.GameState,.S[17],.S[1],.Script,.V[20]]' '[3,0,0,"TITLE",1]'
# E999 cleared, E998 a gallery picture seen, E130 the recollection of ending
# 1; the tree's chapter, both choices, the park and the confession.
is clear '.E' '[100,110,111,120,122,130,998,999]'
golden clear_credits
check "save00.sav: ending 1's picture (gallery flag 0) seen, ending 2's (1) not" test "$(sav_byte 65540)" = 1
check "save00.sav: E998 and E999" test "$(sav_byte $((68100 + 124)))" = 192
check "save00.sav: E130" test "$(sav_byte $((68100 + 16)))" = 4

# After the ending the title's quit question stands over the title picture
# alone, as on the first route (its golden): no message window, empty or
# not, is left from the ending.
mkdir -p "$WORK/game-quit"
cp "$GAME"/_CONFIG.TVO "$GAME"/*.tvo "$WORK/game-quit/"
{ printf '%s\n' "$ROUTE"; printf '%s move 880 606\n%s click 880 606\n' $((CREDITS_AT + 2100)) $((CREDITS_AT + 2104))
  shot quit_after_ending $((CREDITS_AT + 2140)); } > "$WORK/quit.input"
TAVO_RUN_LIMIT=400 tavo --headless --debug --frames $((CREDITS_AT + 2141)) --config-dir "$WORK/cfg-quit" \
  --input "$WORK/quit.input" --dump-state "$WORK/quit.json" "$WORK/game-quit" 2> "$WORK/quit.err" || fail "quit: tavo exited $?"
is quit '[.GameState,.Script,.S[14]]' '[1,"TITLE",0]'
if fc-list :lang=ja family | grep -q IPAMincho; then
  check "after an ending the quit question shows no message window" \
    $PNG same "$WORK/quit_after_ending.png" "$GOLDEN/quit_question.png"
fi

# Ending 2 on a game of its own: its picture (gallery flag 1), its
# recollection (E131), the hill and the silence; cleared as well.
mkdir -p "$WORK/game-end2"
cp "$GAME"/_CONFIG.TVO "$GAME"/*.tvo "$WORK/game-end2/"
route_to_ending2 > "$WORK/end2.input"
TAVO_RUN_LIMIT=400 tavo --headless --debug --frames $((CREDITS2_AT + 2100)) --config-dir "$WORK/cfg-end2" \
  --input "$WORK/end2.input" --dump-state "$WORK/end2.json" "$WORK/game-end2" 2> "$WORK/end2.err" || fail "end2: tavo exited $?"
check "end2 runs without script errors" test ! -s "$WORK/end2.err"
is end2 '[.GameState,.Script,.V[20],.E]' '[3,"TITLE",2,[100,110,111,121,123,131,998,999]]'
check "save00.sav after ending 2: only its picture (gallery flag 1) seen" \
  test "$(od -An -tu1 -j 65540 -N1 "$WORK/game-end2/save/save00.sav" | tr -d ' ')" = 2

# --- The gallery -------------------------------------------------------------
# Its picture page: ending 1's thumbnail in colour under the pointer with its
# count "1 / 1", ending 2's under the locked plate.
VIA=$GALLERY_BUTTON
play gallery 100 "70 move 400 350
$(shot clear_gallery 90)"
is gallery '[.GameState,.Script,.S[1]]' '[5,"GALLERY",0]'
golden clear_gallery
# The recollection tab, then ending 1's scene: it replays end1 from its label
# KAISO one call level deep with S1 = 2 and saving off (S0 = 2)...
REPLAY="30 click 430 140
70 move 400 350
74 click 400 350"
play replaying 240 "$REPLAY"
is replaying '[.GameState,.Script,.S[1],.S[0],.CallStackDepth]' '[1,"END1",2,2,1]'
# Its first page is the first after the label, not the ending's first.
is replaying '.MessageText | startswith("ふたりの頭上を")' true
# ...and its three pages later EXIT_KAISO brings the gallery back at the
# recollection page with S1 = 0; the right button closes it for the title.
for f in 200 240 280 320 360; do REPLAY="$REPLAY
$f click 640 300"; done
play replayed 450 "$REPLAY"
is replayed '[.GameState,.Script,.S[1],.CallStackDepth]' '[5,"GALLERY",0,0]'
play closed 640 "$REPLAY
460 rclick 640 300"
is closed '[.GameState,.Script,.S[1]]' '[3,"TITLE",0]'

# --- The selection tree ------------------------------------------------------
# The chapter, the wish, then its page: the confession reached (its text and
# picture), the silence masked.
VIA=$TREE_BUTTON
TREE="40 move 640 340
44 click 640 340
80 move 640 440
84 click 640 440
110 move 400 260"
play tree 131 "$TREE
$(shot clear_tree 130)"
is tree '[.GameState,.Script,.S[0]]' '[9,"TREE",1]'
golden clear_tree
# A click on the confession replays end1 from its start with S1 = 2...
TREE="$TREE
134 click 400 260"
play treereplay 180 "$TREE"
is treereplay '[.GameState,.Script,.S[1],.S[0],.CallStackDepth]' '[1,"END1",2,2,1]'
# ...and when it ends the tree comes back at the same page.
for f in $(seq 200 40 680); do TREE="$TREE
$f click 640 600"; done
play treeback 740 "$TREE
720 move 400 260
$(shot treeback 739)"
is treeback '[.GameState,.Script,.S[1],.CallStackDepth]' '[9,"TREE",0,0]'
check "the tree's page is back as it was" $PNG same "$WORK/treeback.png" "$WORK/clear_tree.png"
# The right button climbs the levels and closes the tree for the title.
play treeclosed 920 "$TREE
740 rclick 400 260
750 rclick 400 260
760 rclick 400 260"
is treeclosed '[.GameState,.Script,.S[1]]' '[3,"TITLE",0]'

finish
