# Under a virtual X display the engine opens a real window captioned with the
# game title (from Shift-JIS), sized by the game, and closes cleanly.
source "$(dirname "$0")/lib.sh" "$@"

if ! command -v Xvfb >/dev/null || ! command -v xwininfo >/dev/null; then
  fail "Xvfb and xwininfo are needed (scripts/setup installs them)"
  finish
fi

mkdir -p "$WORK/game" "$WORK/fixed" "$WORK/cfg" "$WORK/src"
"$MKCONFIG" --size-code 0 --title "窓のテスト" -o "$WORK/game/_CONFIG.TVO"
"$MKCONFIG" --size-code 0 --title "固定" --window-mode 1 -o "$WORK/fixed/_CONFIG.TVO"
# Both start for real: a "_start" that waits for a click, no pictures.
printf '_DEF\n' > "$WORK/src/_DEF.S"
printf 'hello\n' > "$WORK/src/_start.S"
"$BUILD/tavoc" compile -o "$WORK/src" "$WORK/src/_start.S"
for g in game fixed; do
  "$BUILD/tavoc" pack -o "$WORK/$g/tv_scr.tvo" "$WORK/src/_start.CMP"
  printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$WORK/$g/tv_gra.tvo"
done

# Pick a display number nobody uses.
disp=""
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then disp=":$n"; break; fi
done
Xvfb "$disp" -screen 0 1600x1000x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${disp#:}" ] && break; sleep 0.1; done
export DISPLAY="$disp"
unset WAYLAND_DISPLAY

run_window() {  # game-dir, expected title; leaves the window tree in $WORK/tree
  local dir="$1" title="$2"
  SDL_AUDIODRIVER=dummy "$TAVO" --config-dir "$WORK/cfg" --frames 240 "$dir" >"$WORK/out" 2>"$WORK/err" &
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
}

run_window "$WORK/game" "窓のテスト"
check "the window has the game's size" grep -q "\"窓のテスト\".*640x480" "$WORK/tree"
check "window-size mode 0 lets the player resize" sh -c "! grep -q 'maximum size' '$WORK/hints'"
run_window "$WORK/fixed" "固定"
check "window-size mode 1 fixes the size" grep -q "maximum size: 640 by 480" "$WORK/hints"

finish
