# Under a virtual X display the engine opens a real window captioned with the
# game title (from Shift-JIS), sized by the game, and closes cleanly; quick
# clicks and key strokes, pressed and released within one frame, count.
source "$(dirname "$0")/lib.sh" "$@"

for tool in Xvfb xwininfo xdotool; do
  if ! command -v $tool >/dev/null; then
    fail "$tool is needed (scripts/setup installs it)"
    finish
  fi
done

# Real games, so that no start-up notice waits for a click: each click or
# key that acts as one ends the SLEEP and counts in V1. 200 frames cannot
# use up the SLEEP's 30 s however late they are.
mkdir -p "$WORK/src" "$WORK/game" "$WORK/fixed" "$WORK/cfg"
printf '_DEF\n' > "$WORK/src/_DEF.S"
printf ':top\n@SLEEP 30000\n!V1=V1+1\n@GO top\n' > "$WORK/src/_start.S"
"$BUILD/tavoc" compile -o "$WORK/src" "$WORK/src/_start.S"
for g in game fixed; do
  "$BUILD/tavoc" pack -o "$WORK/$g/tv_scr.tvo" "$WORK/src/_start.CMP"
  printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$WORK/$g/tv_gra.tvo"
done
"$MKCONFIG" --size-code 0 --title "窓のテスト" -o "$WORK/game/_CONFIG.TVO"
"$MKCONFIG" --size-code 0 --title "固定" --window-mode 1 -o "$WORK/fixed/_CONFIG.TVO"

start_xvfb
keep_gl_driver

run_window() {  # game-dir, expected title; leaves the window tree in $WORK/tree
  local dir="$1" title="$2"
  SDL_AUDIODRIVER=dummy tavo --config-dir "$WORK/cfg" --frames 240 "$dir" >"$WORK/out" 2>"$WORK/err" &
  local pid=$! seen=1
  for _ in $(seq 100); do
    if xwininfo -root -tree 2>/dev/null >"$WORK/tree" && grep -q "\"$title\"" "$WORK/tree"; then
      seen=0
      xprop -id "$(grep "\"$title\"" "$WORK/tree" | awk '{print $1}' | head -1)" WM_NORMAL_HINTS >"$WORK/hints" 2>&1 || true
      break
    fi
    sleep 0.1
  done
  wait $pid
  local status=$?
  check "window captioned '$title' appears" test $seen -eq 0
  check "engine exits 0 after its frames" test $status -eq 0
  check "no headless fallback with a display" sh -c "! grep -qi headless '$WORK/err'"
  check "the game starts without a notice" test ! -s "$WORK/err"
}

# The start-up log tells when the first frame is near: from then on the
# script is in its SLEEP when the next input is read.
printf '[Software\\Varnholt\\TAVO]\nTV_LOG_INIT=1\n' > "$WORK/cfg/registry.ini"
ready_line=$(printf '初期化完了' | iconv -f UTF-8 -t CP932)

# tap NAME XDOTOOL-ACTION...: runs the game for 200 frames and repeats the
# action every quarter second from start-up to the end; leaves
# $WORK/NAME.json and the number of actions sent in $sent.
tap() {
  local name="$1"
  shift
  rm -f "$WORK/game/起動ログ.txt"
  SDL_AUDIODRIVER=dummy tavo --config-dir "$WORK/cfg" --frames 200 --dump-state "$WORK/$name.json" "$WORK/game" \
    2>"$WORK/$name.err" &
  local pid=$! id=""
  sent=0
  for _ in $(seq 600); do
    grep -q "$ready_line" "$WORK/game/起動ログ.txt" 2>/dev/null && break
    [ -e "$WORK/$name.json" ] && break
    sleep 0.1
  done
  id=$(xwininfo -root -tree | grep '"窓のテスト"' | awk '{print $1}' | head -1)
  if [ -z "$id" ]; then
    fail "$name: no window"
    wait $pid || true
    return
  fi
  xdotool mousemove --window "$id" 320 240
  # The state is written at exit, after the last frame read its input.
  for _ in $(seq 600); do
    [ -e "$WORK/$name.json" ] && break
    if xdotool "$@"; then sent=$((sent + 1)); fi
    sleep 0.25
  done
  wait $pid || fail "$name: tavo exited $?"
}
tap clicks click 1
echo "clicks sent: $sent"
check "several clicks during the run" test "$sent" -ge 3
# The last one may have come after the last frame.
check "every quick click counts once" test "$(jq '.V[1]' "$WORK/clicks.json")" -ge $((sent - 1)) -a \
  "$(jq '.V[1]' "$WORK/clicks.json")" -le "$sent"
tap keys key Return
echo "Enter strokes sent: $sent"
check "several key strokes during the run" test "$sent" -ge 3
check "every quick Enter counts once" test "$(jq '.V[1]' "$WORK/keys.json")" -ge $((sent - 1)) -a \
  "$(jq '.V[1]' "$WORK/keys.json")" -le "$sent"
rm "$WORK/cfg/registry.ini"

# The frame clock is the engine's own, whatever sends the frames: fades
# presented every frame take 1/60 s a frame with each render driver (SDL's
# software renderer says it waits for the display and does not). The run's
# own time is the check; a busy machine can only make it longer, and the
# screen is small so that frames cost far less than their 1/60 s even then.
mkdir -p "$WORK/fades/src" "$WORK/fades/pictures"
"$MKBOX" 64 64 ff2040a0 "$WORK/fades/pictures/BGA.png" 2 2 12 8 ff80c0ff
"$MKBOX" 64 64 ffe08020 "$WORK/fades/pictures/BGB.png" 0 10 64 4 ff603000
"$BUILD/tavo-archive" create --kind picture -o "$WORK/fades/tv_gra.tvo" "$WORK"/fades/pictures/*.png
printf '_DEF\n' > "$WORK/fades/src/_DEF.S"
{ echo '@BG BGA,0'; for _ in $(seq 10); do printf '@BG BGB,3\n@BG BGA,3\n'; done; } > "$WORK/fades/src/_start.S"
pack_scripts "$WORK/fades"
"$MKCONFIG" --size-code 255 --width 64 --height 64 --title "fades" -o "$WORK/fades/_CONFIG.TVO"
for driver in default software opengl opengles2; do
  env=(SDL_AUDIODRIVER=dummy)
  [ "$driver" != default ] && env+=(TAVO_PRESENT=renderer SDL_RENDER_DRIVER=$driver)
  env "${env[@]}" "$TAVO" --stats --config-dir "$WORK/cfg" --frames 120 "$WORK/fades" 2> "$WORK/fades-$driver.err" ||
    fail "fades with $driver: tavo exited $?"
  line=$(grep '^tavo: 120 frames run in' "$WORK/fades-$driver.err") || { fail "fades with $driver: no stats"; continue; }
  seconds=$(echo "$line" | sed 's/.* run in \([0-9.]*\) s.*/\1/')
  presented=$(echo "$line" | sed 's/.* \([0-9]*\) presented.*/\1/')
  echo "$driver: $line"
  check "fades with $driver: every frame sent ($presented)" test "$presented" -ge 110
  # With no GPU here, frames go into the window surface unless a renderer
  # is asked for.
  way=$(sed -n 's/^tavo: frames sent through \(.*\): .*/\1/p' "$WORK/fades-$driver.err")
  if [ "$driver" = default ]; then want="the window surface (x11)"; else want="the renderer $driver"; fi
  check "fades with $driver: sent through $want ($way)" test "$way" = "$want"
  # The frame clock runs from the warm-up on: the first frames catch up
  # start-up time up to the clock's limit of two periods before it starts
  # afresh, so 120 frames take at least 118 periods.
  check "fades with $driver: 120 frames take 118/60 s or more ($seconds)" awk -v s="$seconds" 'BEGIN { exit !(s >= 1.966 && s < 20) }'
done

run_window "$WORK/game" "窓のテスト"
check "the window has the game's size" grep -q "\"窓のテスト\".*640x480" "$WORK/tree"
check "window-size mode 0 lets the player resize" sh -c "! grep -q 'maximum size' '$WORK/hints'"
run_window "$WORK/fixed" "固定"
check "window-size mode 1 fixes the size" grep -q "maximum size: 640 by 480" "$WORK/hints"

finish
