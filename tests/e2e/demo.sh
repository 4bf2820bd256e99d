# The bundled demo game, headless, played as a player would with the input
# scripts that demo/mkinput.sh writes. Route 1 in two runs on one copy of
# the game and one settings store: a name typed at Hina's question, a save
# through the save screen, the popup, the backlog and the configuration
# screen, back to the title and quit with its question; then "つづきから",
# the save loaded, and on to ending 1, its credits (the game is cleared), the
# gallery and the story tree, and the title. Route 2 takes the
# default name to ending 2. The state is checked after each run, the music
# sounds from the title on, and a screenshot of every screen passed matches
# its golden picture in tests/e2e/golden/demo/ exactly.
source "$(dirname "$0")/lib.sh" "$@"
DEMO="$(cd "$(dirname "$0")/../../demo" && pwd)"
GOLDEN="$(cd "$(dirname "$0")/golden/demo" && pwd)"
GAME="$BUILD/demo-game"
WAVTOOL="$BUILD/tests/tavo_wavtool"
# The runs start in a folder of their own (their screenshots land there).
WORK="$(cd "$WORK" && pwd)"
TAVO="$(cd "$BUILD" && pwd)/tavo"

# game NAME: a fresh copy of the demo. The engine writes its glyph atlas and
# save data into the game folder, and one route must not start from what
# another left there.
game() {
  mkdir -p "$WORK/game-$1"
  cp "$GAME"/_CONFIG.TVO "$GAME"/*.tvo "$WORK/game-$1/"
}
# play NAME INPUT GAME CONFIG [LAST-FRAME] [STORY-SHOT...]: a run of the
# input (up to LAST-FRAME, then quit, when one is given) in the folder
# $WORK/shots-NAME, where its screenshots land; of the screenshots before
# story clicks only the ones named are kept (each costs time). Leaves
# $WORK/NAME.json, .err and .wav.
play() {
  local name="$1" input="$2" dir="$WORK/game-$3" cfg="$WORK/cfg-$4" last="${5:-}"
  shift 4
  [ $# -gt 0 ] && shift
  grep -v '^#' "$input" | awk -v keep=" $* " -v last="$last" '
    last != "" && $1 >= last { next }
    $2 != "screenshot" || $3 !~ /^story-/ || index(keep, " " $3 " ") { print }
    END { if (last != "") print last " quit" }' > "$WORK/$name.input"
  mkdir -p "$WORK/shots-$name"
  # Thousands of frames at 1280 x 720 take minutes in a sanitizer build.
  (cd "$WORK/shots-$name" && TAVO_RUN_LIMIT=400 tavo --headless --debug --config-dir "$cfg" \
    --input "$WORK/$name.input" --dump-state "$WORK/$name.json" --audio-out "$WORK/$name.wav" \
    "$dir" 2> "$WORK/$name.err")
}
same_picture() {  # WHAT RUN SHOT GOLDEN
  if cmp -s "$WORK/shots-$2/$3" "$GOLDEN/$4"; then echo "ok: $1"
  else fail "$1: $WORK/shots-$2/$3 differs from $GOLDEN/$4"; fi
}
no_errors() { check "$1 runs without script errors" test ! -s "$WORK/$1.err"; }

check "the demo game is built" test -f "$GAME/tv_scr.tvo" -a -f "$GAME/tv_gra.tvo" -a -f "$GAME/_CONFIG.TVO"
for a in tv_ogm tv_se tv_cv; do check "the demo has $a.tvo" test -s "$GAME/$a.tvo"; done

# --- Route 1, first run: the title, "はじめる", the name はると typed at Hina's
# question, a save into the first panel of the save screen (quick button),
# the popup (right button), the backlog and the configuration screen (quick
# buttons), whose "タイトルへ" asks and goes back to the title; there
# "おわる" asks, and yes ends the engine: the click on "つづきから" after it
# never opens the load screen.
game route1
play save "$DEMO/route-save.input" route1 route1
no_errors save
is save '.Script' '"TITLE"'
is save '.SystemScreen' 0
is save '.S[6]' 1               # a name other than the default
check "the name is kept in the settings store" grep -qx 'NAME1=はると' "$WORK/cfg-route1/registry.ini"
check "the save file is written" test -s "$WORK/game-route1/save/save01.sav"
check "the save's caption names the scene" \
  sh -c "head -c 256 '$WORK/game-route1/save/save01.sav' | tr -d '\\000' | iconv -c -f CP932 -t UTF-8 2>/dev/null | grep -q '放課後の廊下'"
same_picture "the title menu, the start button lit, no story-tree button before the game is cleared" save title.png title.png
same_picture "Hina's question: the name entry with the name typed" save name-entry.png name_entry.png
same_picture "the save screen from its quick button, the first panel under the pointer" save save-screen.png save_screen.png
same_picture "the popup menu of the right button" save popup.png popup.png
same_picture "the backlog from its quick button" save backlog.png backlog.png
same_picture "the configuration screen from its quick button" save config.png config.png
same_picture "the question of the configuration screen's to-the-title button" save title-question.png title_question.png
same_picture "the title menu's quit question" save quit-question.png quit_question.png

# --- Route 1, second run on the same game and settings: "つづきから" opens the
# load screen, the first panel asks, yes loads it. Stopped just after: the
# story stands where it was saved, with the name.
play loaded "$DEMO/route-continue.input" route1 route1 265
no_errors loaded
is loaded '.Script' '"S01"'
is loaded '.S[1]' 1
is loaded '.WaitKind' 1
same_picture "the loaded page, with the name" loaded loaded.png loaded.png
# The whole second run: a quick save (its notice) and a quick load from
# the quick buttons, then on through the park and the confession to ending 1
# and its credits, the cleared title, its gallery and its story tree, and
# back to the title.
play continue "$DEMO/route-continue.input" route1 route1 "" \
  story-0723.png story-1283.png story-1363.png story-2043.png
no_errors continue
check "the quick save is written into the first slot of the quick-save page" \
  test -s "$WORK/game-route1/save/save19.sav"
same_picture "the notice of the quick save" continue quick-saved.png quick_saved.png
is continue '.V[10]' 1           # the town map's park
is continue '.V[11]' 1           # the first choice of the last list
is continue '.V[20]' 1           # ending 1 was reached
is continue '.Script' '"TITLE"'  # and the game went back to the title
is continue '.GameState' 3       # where the title's menu waits for a click
is continue '.S[1]' 0
is continue '[.E[] | select(. == 999)]' '[999]'   # the credits marked the game cleared
same_picture "the credits half-way" continue credits.png credits.png
same_picture "the gallery of the cleared game: ending 1's picture seen, ending 2's locked" continue gallery.png gallery.png
same_picture "the story tree at the wish: the confession reached, the silence not" continue tree.png tree.png
same_picture "the corridor: Hina says the player's name" continue story-0723.png corridor_name.png
same_picture "the town map with the park lit" continue story-1283.png map_hover.png
same_picture "the park composed from its parts, both characters on the ground line" continue story-1363.png park.png
same_picture "the last choice with its first button lit" continue story-2043.png choice_hover.png

# --- Route 2: the default name (Enter), the hill, then silence.
game route2
play end2 "$DEMO/play-end2.input" route2 route2 "" story-2123.png
no_errors end2
is end2 '.V[10]' 2
is end2 '.V[11]' 2
is end2 '.V[20]' 2
is end2 '.Script' '"TITLE"'
is end2 '.GameState' 3
is end2 '[.E[] | select(. == 999)]' '[999]'
is end2 '.S[6]' 0                # the default name
same_picture "the page of ending 2" end2 story-2123.png end2.png

# --- A cleared game (E999 set, as the endings do) shows the story-tree
# button on the title, here lit under the pointer.
mkdir -p "$WORK/cleared/src" "$WORK/cleared/cmp"
cp "$DEMO"/scripts/*.S "$WORK/cleared/src/"
{ echo '!E999=1'; cat "$DEMO/scripts/_start.S"; } > "$WORK/cleared/src/_start.S"
"$BUILD/tavoc" compile --utf8 --force --def "$WORK/cleared/src/_DEF.S" -o "$WORK/cleared/cmp" \
  $(ls "$WORK"/cleared/src/*.S | grep -v '/_DEF\.S$') >/dev/null
game cleared
"$BUILD/tavoc" pack -o "$WORK/game-cleared/tv_scr.tvo" "$WORK"/cleared/cmp/*.CMP
printf '110 move 640 606\n119 screenshot cleared.png\n120 quit\n' > "$WORK/cleared/title.input"
play cleared "$WORK/cleared/title.input" cleared cleared
no_errors cleared
is cleared '.E' '[999]'
same_picture "the title of a cleared game with its story-tree button lit" cleared cleared.png title_cleared.png

# The title starts the music at once; the mixer's output is never silent
# for long after that and stays below clipping.
stats=$("$WAVTOOL" stats "$WORK/continue.wav")
echo "$stats"
eval "$(echo "$stats" | tr ' ' '\n' | sed 's/^/w_/')"
check "sound starts within the first second" test "$w_first" -lt 44100
check "sound plays to the end of the run" test "$w_last" -gt $((w_frames - 44100))
check "levels are audible and below clipping" test "$w_peak" -gt 3000 -a "$w_peak" -lt 32767

finish
