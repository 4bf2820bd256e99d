#!/usr/bin/env bash
# How frames reach a window under Xvfb, side by side in one run: for each
# way of presenting (the engine's own choice, then each SDL render driver
# forced through TAVO_PRESENT=renderer), 600 frames of back-to-back fades
# of a 1280 x 720 game. Reports the loop's time (10 s for 600 frames is
# right), the CPU the engine's thread spends sending a frame (from --stats)
# in ms and in memcpys of one frame measured in the same run, the engine's
# whole CPU per frame (composing, and a GL driver's own threads, included)
# and the X server's.
#   bench/frames.sh [BUILD_DIR] [FRAMES] [ROUNDS]     (defaults: build, 600, 2)
set -euo pipefail
BUILD="$(cd "${1:-build}" && pwd)"
FRAMES="${2:-600}"
ROUNDS="${3:-2}"
WORK="$(mktemp -d)"
XVFB_PID=""
cleanup() {
  if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; wait "$XVFB_PID" 2>/dev/null || true; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

command -v Xvfb > /dev/null || { echo "frames.sh: needs Xvfb" >&2; exit 1; }
MKBOX="$BUILD/tests/tavo_mkbox"
for tool in "$BUILD/tavo" "$BUILD/tavoc" "$BUILD/tavo-archive" "$BUILD/demo/tavo_mkconfig" "$MKBOX"; do
  [ -x "$tool" ] || { echo "frames.sh: $tool is missing; build first" >&2; exit 1; }
done

mkdir -p "$WORK/pictures" "$WORK/cfg" "$WORK/fades/src" "$WORK/fades/cmp"
"$MKBOX" 1280 720 ff2040a0 "$WORK/pictures/BGA.png" 80 80 480 320 ff80c0ff 800 400 400 300 ff103060
"$MKBOX" 1280 720 ffe08020 "$WORK/pictures/BGB.png" 0 300 1280 120 ff603000 600 0 80 720 fffff0a0
"$BUILD/tavo-archive" create --kind picture -o "$WORK/fades/tv_gra.tvo" "$WORK"/pictures/*.png
# Fades of kind 3 one after the other (64 frames each), every frame a new
# picture, for longer than the run.
{ echo '@BG BGA,0'; for _ in $(seq 1 40); do printf '@BG BGB,3\n@BG BGA,3\n'; done; } > "$WORK/fades/src/_start.S"
printf '_DEF\n' > "$WORK/fades/src/_DEF.S"
"$BUILD/tavoc" compile --force -o "$WORK/fades/cmp" "$WORK"/fades/src/*.S > /dev/null
"$BUILD/tavoc" pack -o "$WORK/fades/tv_scr.tvo" "$WORK"/fades/cmp/*.CMP
"$BUILD/demo/tavo_mkconfig" --width 1280 --height 720 -o "$WORK/fades/_CONFIG.TVO"

exec 3< <(Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null & echo "pid $!"; wait)
read -r _ XVFB_PID <&3
read -r DISPLAY_NUMBER <&3
export DISPLAY=":$DISPLAY_NUMBER"
export SDL_AUDIODRIVER=dummy
HZ=$(getconf CLK_TCK)
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# Children's CPU seconds so far (user + system), from this shell's `times`
# (a subshell would count its own children).
child_cpu() { awk 'END { split($1, u, /[ms]/); split($2, s, /[ms]/); print u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$WORK/times"; }

# A memcpy of one 1280 x 720 frame, for scale.
cat > "$WORK/memcpy.c" <<'C'
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
int main(void) {
  size_t n = 1280 * 720 * 4; char *a = malloc(n), *b = malloc(n); memset(a, 1, n); memset(b, 2, n);
  struct timespec t0, t1; int k = 200;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t0);
  for (int i = 0; i < k; ++i) { a[i] = (char)i; memcpy(b, a, n); __asm__ volatile("" ::"r"(b) : "memory"); }
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t1);
  printf("%.3f\n", ((t1.tv_sec - t0.tv_sec) * 1e3 + (t1.tv_nsec - t0.tv_nsec) / 1e6) / k);
  return 0;
}
C
cc -O2 -o "$WORK/memcpy" "$WORK/memcpy.c"

echo "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
printf '%-20s %7s %6s %11s %9s %10s %10s  %s\n' way "loop s" frames "send ms/fr" memcpys "tavo ms/fr" "Xvfb ms/fr" "sent through"
run() {  # NAME ENV...
  local name="$1"; shift
  local x0 c0 x1 c1 line
  times > "$WORK/times"; x0=$(ticks "$XVFB_PID"); c0=$(child_cpu)
  env "$@" "$BUILD/tavo" --window --stats --config-dir "$WORK/cfg" --frames "$FRAMES" "$WORK/fades" 2> "$WORK/err" || true
  times > "$WORK/times"; x1=$(ticks "$XVFB_PID"); c1=$(child_cpu)
  line=$(grep '^tavo: .*frames run' "$WORK/err") || { echo "$name: no stats" >&2; cat "$WORK/err" >&2; return; }
  local secs shown mc send way
  secs=$(echo "$line" | sed -n 's/.* run in \([0-9.]*\) s.*/\1/p')
  shown=$(echo "$line" | sed -n 's/.* \([0-9]*\) presented.*/\1/p')
  send=$(sed -n 's/^tavo: frames sent through .*: \([0-9.]*\) ms of CPU a frame.*/\1/p' "$WORK/err")
  way=$(sed -n 's/^tavo: frames sent through \(.*\): [0-9.]* ms of CPU.*/\1/p' "$WORK/err")
  mc=$("$WORK/memcpy")
  awk -v n="$name" -v s="${secs:-?}" -v f="$shown" -v c0="$c0" -v c1="$c1" -v x0="$x0" -v x1="$x1" -v hz="$HZ" \
    -v m="$mc" -v send="${send:-0}" -v way="$way" \
    'BEGIN { printf "%-20s %7s %6d %11.3f %9.1f %10.2f %10.2f  %s\n", n, s, f, send, send / m,
             (c1 - c0) * 1000 / f, (x1 - x0) * 1000 / hz / f, way }'
}
for round in $(seq "$ROUNDS"); do
  run "engine's choice"
  for driver in software opengl opengles2; do
    run "renderer $driver" TAVO_PRESENT=renderer SDL_RENDER_DRIVER=$driver
  done
done
echo "memcpy of a 1280x720 frame: $("$WORK/memcpy") ms"
