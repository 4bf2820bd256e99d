# Screen modes on a real X server with a 1920 x 1080 display and a window
# manager: a 16:9 game in full screen covers the display, a 4:3 one is
# pillarboxed to its height, W switches a windowed game to the whole
# display and back, and CFG_SCR in the settings store follows. Headless:
# the same modes on the pretend display, the Shift-at-start reset and S16.
source "$(dirname "$0")/lib.sh" "$@"

# game NAME WIDTH HEIGHT COLOUR: a game that shows a picture of its own size
# in one colour, with white 8-pixel corners, and then waits.
game() {
  local dir="$WORK/$1"
  mkdir -p "$dir/src" "$dir/pics"
  "$MKBOX" "$2" "$3" "ff$4" "$dir/pics/FILL.png" 0 0 8 8 ffffffff $(($2 - 8)) $(($3 - 8)) 8 8 ffffffff
  "$ARCHIVE" create --kind picture -o "$dir/tv_gra.tvo" "$dir/pics/FILL.png" >/dev/null
  printf '_DEF\n' > "$dir/src/_DEF.S"
  printf '@BG FILL,0\n:top\n@SLEEP 30000\n@GO top\n' > "$dir/src/_start.S"
  pack_start "$dir"
  "$MKCONFIG" --width "$2" --height "$3" --title "$1" -o "$dir/_CONFIG.TVO"
}
game wide 1280 720 2040a0
game square 1024 768 e08020
game small 640 480 30a050
# Wider than 16:9: padded above and below in the expanded window (1280 x
# 720, the game at y = 60). Each click that ends the SLEEP counts in V1.
game band 1280 600 a03060
printf '@BG FILL,0\n:top\n@SLEEP 30000\n!V1=V1+1\n@GO top\n' > "$WORK/band/src/_start.S"
pack_start "$WORK/band"

# The store's CFG_SCR of a game (its section is "Software\" + its title).
stored_mode() { grep -A20 -F "[Software\\\\$1]" "$WORK/cfg/registry.ini" | grep -m1 '^CFG_SCR=' | cut -d= -f2; }
set_mode() {
  mkdir -p "$WORK/cfg"
  printf '[Software\\\\%s]\nCFG_SCR=%s\n' "$1" "$2" > "$WORK/cfg/registry.ini"
}

# ---- Headless: the pretend 1920 x 1080 display ---------------------------------
set_mode square 1
tavo --headless --config-dir "$WORK/cfg" --frames 5 --dump-state "$WORK/hsquare.json" \
  --screenshot "$WORK/hsquare.png" "$WORK/square"
is hsquare .ScreenMode 1
is hsquare '.S[16]' 60
# 1024 x 768 aims at 16:9: 1365 x 768, the game at x = 170.
check "headless full screen: drawing screen 1365x768" test "$(png_size "$WORK/hsquare.png")" = 1365x768
check "headless full screen: bars left and right" test "$($PNG extent "$WORK/hsquare.png")" = "170 0 1193 767"
check "leaving full screen at exit keeps CFG_SCR 1" test "$(stored_mode square)" = 1

# Left Shift held at start: back to the window for good, with the notice.
set_mode square 1
printf '0 keydown 42\n' > "$WORK/shift.in"
tavo --headless --config-dir "$WORK/cfg" --frames 5 --input "$WORK/shift.in" --dump-state "$WORK/shift.json" \
  "$WORK/square" 2>"$WORK/shift.err"
check "Shift at start resets CFG_SCR to 0" test "$(stored_mode square)" = 0
check "Shift at start tells the player" grep -q '全画面モードを解除しました。' "$WORK/shift.err"
is shift .GameState 0

# Scripted input speaks game-screen pixels wherever the game lies: a click
# on the game counts (below the menu bar's strip), one above it (on the
# black bar) does not.
set_mode band 2
printf '5 click 640 100\n10 click 640 -30\n15 click 640 590\n' > "$WORK/band.in"
tavo --headless --config-dir "$WORK/cfg" --frames 20 --input "$WORK/band.in" --dump-state "$WORK/hband.json" \
  --screenshot "$WORK/hband.png" "$WORK/band"
check "headless expanded: 1280x720 drawing screen" test "$(png_size "$WORK/hband.png")" = 1280x720
check "headless expanded: bars above and below" test "$($PNG extent "$WORK/hband.png")" = "0 60 1279 659"
is hband '.V[1]' 2

# ---- A real display ------------------------------------------------------------
for tool in Xvfb xwininfo xdotool jwm; do
  if ! command -v $tool >/dev/null; then
    fail "$tool is needed (scripts/setup installs it)"
    finish
  fi
done
if [ ! -x "$BUILD/tests/tavo_xgrab" ]; then
  fail "tavo_xgrab was not built (Xlib missing)"
  finish
fi
start_xvfb 1920x1080x24
keep_gl_driver
# A window manager that knows full-screen windows, without a panel.
printf '<?xml version="1.0"?>\n<JWM></JWM>\n' > "$WORK/jwmrc"
jwm -f "$WORK/jwmrc" >/dev/null 2>&1 &
WM=$!
trap "kill $WM 2>/dev/null || true; kill $XVFB_PID 2>/dev/null || true" EXIT
sleep 0.5

printf '[Software\\Varnholt\\TAVO]\nTV_LOG_INIT=1\n' > "$WORK/engine.ini"
ready_line=$(printf '初期化完了' | iconv -f UTF-8 -t CP932)

# start NAME FRAMES: runs the game for FRAMES frames with the store as it
# stands (plus the start-up log) and waits for its first frames to show;
# $pid is the engine run.
start() {
  local name="$1" frames="$2"
  cat "$WORK/engine.ini" >> "$WORK/cfg/registry.ini"
  rm -f "$WORK/$name/起動ログ.txt"
  SDL_AUDIODRIVER=dummy tavo --config-dir "$WORK/cfg" --frames "$frames" --dump-state "$WORK/$name.json" \
    "$WORK/$name" 2>"$WORK/$name.err" &
  pid=$!
  for _ in $(seq 600); do
    grep -q "$ready_line" "$WORK/$name/起動ログ.txt" 2>/dev/null && break
    sleep 0.1
  done
  sleep 1.5  # a few frames shown
}
# The run ends by itself after its frames, as a closed window would end it.
finish_run() { wait "$pid" || fail "tavo exited $?"; }
window_of() { xwininfo -root -tree | grep "\"$1\"" | grep -m1 -o '[0-9]*x[0-9]*+[0-9-]*+[0-9-]*' ; }

# A 16:9 game in full screen covers the whole display.
set_mode wide 1
start wide 300
"$BUILD/tests/tavo_xgrab" "$WORK/wide.png"
check "16:9 full screen: the window covers the display" test "$(window_of wide)" = 1920x1080+0+0
check "16:9 full screen: the picture covers it" test "$($PNG extent "$WORK/wide.png")" = "0 0 1919 1079"
check "16:9 full screen: the game's colours" test "$($PNG pixel "$WORK/wide.png" 3 3 960 540 1916 1076)" = \
  "ffffff 2040a0 ffffff"
finish_run
check "closing in full screen keeps CFG_SCR 1" test "$(stored_mode wide)" = 1

# A 4:3 game: 1365 x 768 aimed at, enlarged 1.40625 times to the display's
# height, black left and right.
set_mode square 1
start square 300
"$BUILD/tests/tavo_xgrab" "$WORK/square.png"
check "4:3 full screen: the window covers the display" test "$(window_of square)" = 1920x1080+0+0
check "4:3 full screen: pillarboxed to the display's height" test "$($PNG extent "$WORK/square.png")" = \
  "239 0 1678 1079"
check "4:3 full screen: the game's colours" test "$($PNG pixel "$WORK/square.png" 241 2 960 540 1676 1077)" = \
  "ffffff e08020 ffffff"
finish_run

# Whole multiples chosen in the store: the 1365 x 768 drawing screen shown
# once, pixel for pixel, in the middle of the display.
set_mode square 1
printf '[Software\\Varnholt\\TAVO]\nSCREEN_SCALING=1\n' >> "$WORK/cfg/registry.ini"
start square 300
"$BUILD/tests/tavo_xgrab" "$WORK/integer.png"
check "integer scaling: the game unscaled in the middle" test "$($PNG extent "$WORK/integer.png")" = \
  "447 156 1470 923"
check "integer scaling: sharp corners" test "$($PNG pixel "$WORK/integer.png" 454 163 455 164)" = "ffffff e08020"
finish_run

# The pointer over the bar above the game is off the game: that click does
# not count, the one on the game does.
set_mode band 2
start band 300
xdotool mousemove 960 20 click 1
sleep 0.3
xdotool mousemove 960 540 click 1
finish_run
is band '.V[1]' 1

# W: a windowed game to the whole display and back.
set_mode small 0
# Long enough for two switches and their waits on a busy machine: the
# frames keep their 1/60 s however late some of them come.
start small 1200
before=$(window_of small)
check "the game starts in its window" test "${before%%+*}" = 640x480
id=$(xwininfo -root -tree | grep '"small"' | awk '{print $1}' | head -1)
# press_w: W typed into the game's window, focused first as a player's.
press_w() {
  xdotool windowactivate --sync "$id" >/dev/null 2>&1 || xdotool windowfocus --sync "$id" >/dev/null 2>&1 || true
  xdotool key w
}
press_w
sleep 1.5
"$BUILD/tests/tavo_xgrab" "$WORK/expanded.png"
check "W: the window covers the display" test "$(window_of small)" = 1920x1080+0+0
# 853 x 480 (the game at x = 106) enlarged 2.25 times to 238.5 .. 1678.5;
# with no GPU here the picture goes through the window surface, where each
# output pixel shows the source pixel its centre falls on.
check "W: the game pillarboxed over the whole display" test "$($PNG extent "$WORK/expanded.png")" = \
  "238 0 1677 1079"
check "W: CFG_SCR 2" test "$(stored_mode small)" = 2
press_w
sleep 1.5
after=$(window_of small)
check "W again: back to the game's window" test "${after%%+*}" = 640x480
check "W again: CFG_SCR 0" test "$(stored_mode small)" = 0
finish_run
is small .ScreenMode 0

finish
