# Under a virtual X display the engine opens a real window captioned with the
# game title (from Shift-JIS), sized by the game, and closes cleanly.
source "$(dirname "$0")/lib.sh" "$@"

for tool in Xvfb xwininfo; do
  if ! command -v $tool >/dev/null; then
    fail "$tool is needed (scripts/setup installs it)"
    finish
  fi
done

# Real games, so that no start-up notice waits for a click.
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

run_window "$WORK/game" "窓のテスト"
check "the window has the game's size" grep -q "\"窓のテスト\".*640x480" "$WORK/tree"
check "window-size mode 0 lets the player resize" sh -c "! grep -q 'maximum size' '$WORK/hints'"
run_window "$WORK/fixed" "固定"
check "window-size mode 1 fixes the size" grep -q "maximum size: 640 by 480" "$WORK/hints"

finish
