#!/usr/bin/env bash
# What a window costs while the reader is reading: the engine runs a
# 1280 x 720 game in a window under Xvfb and this reports its CPU use (per
# cent of one core) over a few seconds, first on a page waiting for a click,
# then during a long crossfade, which must still present every frame.
#   bench/idle.sh [BUILD_DIR] [SECONDS]      (defaults: build, 5)
# The figure to beat on the waiting page is 3 % of a core.
set -euo pipefail
BUILD="$(cd "${1:-build}" && pwd)"
SECONDS_MEASURED="${2:-5}"
SETTLE=2
WORK="$(mktemp -d)"
XVFB_PID=""
cleanup() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

command -v Xvfb > /dev/null || { echo "idle.sh: needs Xvfb" >&2; exit 1; }
MKBOX="$BUILD/tests/tavo_mkbox"
for tool in "$BUILD/tavo" "$BUILD/tavoc" "$BUILD/tavo-archive" "$BUILD/demo/tavo_mkconfig" "$MKBOX"; do
  [ -x "$tool" ] || { echo "idle.sh: $tool is missing; build first" >&2; exit 1; }
done

mkdir -p "$WORK/pictures" "$WORK/cfg"
"$MKBOX" 1280 720 ff2040a0 "$WORK/pictures/BGA.png" 80 80 480 320 ff80c0ff 800 400 400 300 ff103060
"$MKBOX" 1280 720 ffe08020 "$WORK/pictures/BGB.png" 0 300 1280 120 ff603000 600 0 80 720 fffff0a0
"$BUILD/tavo-archive" create --kind picture -o "$WORK/tv_gra.tvo" "$WORK"/pictures/*.png

# game NAME: the _start script from stdin.
game() {
  local dir="$WORK/$1"
  mkdir -p "$dir/src" "$dir/cmp"
  cat > "$dir/src/_start.S"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  "$BUILD/tavoc" compile --force -o "$dir/cmp" "$dir"/src/*.S > /dev/null
  "$BUILD/tavoc" pack -o "$dir/tv_scr.tvo" "$dir"/cmp/*.CMP
  "$BUILD/demo/tavo_mkconfig" --width 1280 --height 720 -o "$dir/_CONFIG.TVO"
  cp "$WORK/tv_gra.tvo" "$dir/"
}
game waiting <<'S'
@BG BGA,0
The page is shown; the reader has not clicked yet.\
S
# Fades of kind 3 one after the other (64 frames each), every frame a new
# picture, for longer than the run.
for i in $(seq 1 40); do printf '@BG BGB,3\n@BG BGA,3\n'; done | game transition

# A display of our own; Xvfb writes its number when it is ready.
exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null & echo "pid $!"; wait)
read -r _ XVFB_PID <&3
read -r DISPLAY_NUMBER <&3
export DISPLAY=":$DISPLAY_NUMBER"
export SDL_AUDIODRIVER=dummy

ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure NAME: CPU per cent of one core over the measured seconds.
measure() {
  local name="$1" frames=$(( (SETTLE + SECONDS_MEASURED + 1) * 60 ))
  "$BUILD/tavo" --window --stats --config-dir "$WORK/cfg" --frames "$frames" "$WORK/$name" 2> "$WORK/$name.err" &
  local pid=$! hz
  hz=$(getconf CLK_TCK)
  sleep "$SETTLE"
  local t0 s0 t1 s1
  t0=$(ticks "$pid"); s0=$(date +%s.%N)
  sleep "$SECONDS_MEASURED"
  t1=$(ticks "$pid"); s1=$(date +%s.%N)
  wait "$pid" || true
  awk -v a="$t0" -v b="$t1" -v s="$s0" -v e="$s1" -v hz="$hz" -v n="$name" \
    'BEGIN { printf "%-12s %5.1f %% of a core\n", n, (b - a) / hz / (e - s) * 100 }'
  grep '^tavo: .*frames run' "$WORK/$name.err" | sed 's/^tavo: /             /' || cat "$WORK/$name.err" >&2
}

measure waiting
measure transition
