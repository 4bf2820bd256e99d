#!/usr/bin/env bash
# Bit-flip campaign over the demo game: each run plays a copy of the demo game
# with a few random bits flipped in one of its files (the archives, the
# settings file, the glyph atlas), headless with the demo's own input, under
# a timeout and an address-space limit. It reports crashes (the engine killed
# by a signal), hangs (the timeout struck), other failures (a non-zero exit
# status) and peak memory; the flipped file and messages of every crash, hang
# or failure are kept in the findings folder, everything else is removed.
#
#   fuzz/bitflip.sh [-n RUNS] [-s SEED] [-f FRAMES] [-t SECONDS] [-m MEMORY_MB]
#                   [-o FINDINGS_DIR] [BUILD_DIR]
#
# Defaults: 1000 runs, seed 1, 600 frames (title, town map and the first
# scenes), 30 s and 1024 MB of address space per run, findings in
# BUILD_DIR/bitflip-findings, BUILD_DIR build (a release build: sanitizers
# need more address space than the limit allows). The same seed flips the
# same bits again.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
RUNS=1000 SEED=1 FRAMES=600 SECONDS_PER_RUN=30 MEMORY_MB=1024 FINDINGS=""
while getopts "n:s:f:t:m:o:h" opt; do
  case "$opt" in
    n) RUNS="$OPTARG" ;;
    s) SEED="$OPTARG" ;;
    f) FRAMES="$OPTARG" ;;
    t) SECONDS_PER_RUN="$OPTARG" ;;
    m) MEMORY_MB="$OPTARG" ;;
    o) FINDINGS="$OPTARG" ;;
    *) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
TAVO="$BUILD/tavo"
DEMO="$BUILD/demo-game"
FINDINGS="${FINDINGS:-$BUILD/bitflip-findings}"
[ -x "$TAVO" ] && [ -f "$DEMO/tv_scr.tvo" ] || { echo "bitflip: build the engine and the demo game first ($BUILD)" >&2; exit 2; }

SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/tavo-bitflip-XXXXXX")"
trap 'rm -rf "$SCRATCH"' EXIT
# The pristine game, with its glyph atlas built once so that the atlas file
# is among the targets and runs do not spend their time building it.
cp -r "$DEMO" "$SCRATCH/base"
grep -v '^#' "$ROOT/demo/play.input" | grep -v ' screenshot ' > "$SCRATCH/input"
"$TAVO" --headless --config-dir "$SCRATCH/cfg" --frames 1 "$SCRATCH/base" 2> /dev/null || true
rm -rf "$SCRATCH/base/save" "$SCRATCH/cfg"
mapfile -t TARGETS < <(cd "$SCRATCH/base" && find . -maxdepth 1 -type f -printf '%P\n' | sort)

# RANDOM is only read in this shell, never in a subshell (bash reseeds
# those), so one seed always gives the same flips.
RANDOM=$SEED
# flip FILE COUNT: flips COUNT random bits; FLIPS lists them as OFFSET:BIT.
flip() {
  local file="$1" count="$2" size i off bit old
  FLIPS=""
  size=$(stat -c %s "$file")
  [ "$size" -gt 0 ] || return 0
  for ((i = 0; i < count; i++)); do
    off=$(( ((RANDOM << 17) ^ (RANDOM << 2) ^ (RANDOM & 3)) % size ))
    bit=$(( RANDOM % 8 ))
    old=$(od -An -tu1 -j "$off" -N1 "$file" | tr -d ' ')
    printf "\\$(printf '%03o' $(( old ^ (1 << bit) )))" | dd of="$file" bs=1 seek="$off" conv=notrunc status=none
    FLIPS+="$off:$bit "
  done
}

ok=0 crashed=0 hung=0 failed=0 said=0
peaks=()
declare -A bad_by_file=()
start=$(date +%s)
for ((run = 1; run <= RUNS; run++)); do
  dir="$SCRATCH/run"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp -r "$SCRATCH/base" "$dir/game"
  target="${TARGETS[$(( RANDOM % ${#TARGETS[@]} ))]}"
  flip "$dir/game/$target" $(( 1 + RANDOM % 8 ))
  flips="$FLIPS"
  mkdir -p "$dir/tmp"
  status=0
  (
    ulimit -v $((MEMORY_MB * 1024))
    export TMPDIR="$dir/tmp"
    exec /usr/bin/time -f '%M' -o "$dir/rss" timeout -k 2 "$SECONDS_PER_RUN" \
      "$TAVO" --headless --config-dir "$dir/cfg" --frames "$FRAMES" --input "$SCRATCH/input" "$dir/game"
  ) > /dev/null 2> "$dir/err" || status=$?
  rss=$(tail -n 1 "$dir/rss" 2> /dev/null || echo 0)
  [ -s "$dir/err" ] && said=$((said + 1))
  peaks+=("$rss $run $target")
  case "$status" in
    0) ok=$((ok + 1)); kind="" ;;
    124|137) hung=$((hung + 1)); kind=hang ;;
    *) if [ "$status" -gt 128 ]; then crashed=$((crashed + 1)); kind="crash (signal $((status - 128)))"
       else failed=$((failed + 1)); kind="exit status $status"; fi ;;
  esac
  if [ -n "$kind" ]; then
    bad_by_file[$target]=$(( ${bad_by_file[$target]:-0} + 1 ))
    keep="$FINDINGS/run-$run"
    mkdir -p "$keep"
    cp "$dir/game/$target" "$keep/"
    cp "$dir/err" "$keep/stderr.txt"
    printf 'seed %s run %s: %s\nfile %s, bits (offset:bit) %s\n' "$SEED" "$run" "$kind" "$target" "$flips" > "$keep/what.txt"
    echo "run $run: $kind: $target, bits $flips" >&2
  fi
  if (( run % 50 == 0 )); then echo "bitflip: $run runs, $crashed crashes, $hung hangs, $failed failures" >&2; fi
done
rm -rf "$SCRATCH/run"

elapsed=$(( $(date +%s) - start ))
sorted=$(printf '%s\n' "${peaks[@]}" | sort -n -k1,1)
median=$(echo "$sorted" | sed -n "$(( (RUNS + 1) / 2 ))p" | cut -d' ' -f1)
max_line=$(echo "$sorted" | tail -n 1)
echo "bitflip: $RUNS runs (seed $SEED, $FRAMES frames, ${SECONDS_PER_RUN} s and $MEMORY_MB MB each) in $elapsed s"
echo "  ran through:  $ok"
echo "  crashes:      $crashed"
echo "  hangs:        $hung"
echo "  failures:     $failed (a non-zero exit status)"
echo "  with a message on stderr: $said (something refused, or why the game could not start)"
echo "  peak memory:  median $(( median / 1024 )) MB, largest $(( ${max_line%% *} / 1024 )) MB (run $(echo "$max_line" | cut -d' ' -f2), $(echo "$max_line" | cut -d' ' -f3))"
for f in "${!bad_by_file[@]}"; do echo "  not ok with $f flipped: ${bad_by_file[$f]}"; done
if (( crashed + hung + failed > 0 )); then
  echo "  findings kept in $FINDINGS"
  exit 1
fi
