#!/usr/bin/env bash
# Bit-flip campaign over the demo game, in two parts:
# - game runs: a copy of the demo game with a few random bits flipped in one
#   of its files (the archives, the settings file, the glyph atlas), played
#   headless from the start with the demo's own input;
# - save runs: the saves and the settings store as a first play left them
#   (a save made through the save screen, the system data and its backup,
#   registry.ini), one of them damaged by flipped bits, a truncation or an
#   overlong line, played with the input that continues from that save,
#   quick-saves and quick-loads.
# Every run has a limit on the engine's CPU time (a hang: the engine's own
# work, which a busy machine does not inflate), a far larger one on wall time
# (an engine that waits for ever uses no CPU) and one on its address space.
# It reports crashes (the engine killed by a signal), hangs (a limit struck),
# other failures (a non-zero exit status) and peak memory, in all and per
# damaged file; the damaged file and messages of every crash, hang or
# failure are kept in the findings folder, everything else is removed.
#
#   fuzz/bitflip.sh [-n RUNS] [-N SAVE_RUNS] [-s SEED] [-f FRAMES] [-t CPU_SECONDS]
#                   [-w WALL_SECONDS] [-m MEMORY_MB] [-p PATTERN] [-r FIRST:LAST]
#                   [-o FINDINGS_DIR] [BUILD_DIR]
#
# Defaults: 1000 game runs, then 300 save runs; seed 1; 600 frames (title,
# town map and the first scenes; after the load, the quick save and the
# quick load); 30 s of CPU time, 600 s of wall time and 1024 MB of address
# space per run; findings in BUILD_DIR/bitflip-findings; BUILD_DIR build (a
# release build: sanitizers need more address space than the limit allows).
# The same seed damages the same files alike again. -p plays only the runs
# whose damaged file matches the shell PATTERN (tv_scr.tvo, save/*); the
# others are drawn all the same, so each run keeps its damage. -r plays only
# the runs numbered FIRST to LAST (save runs follow the game runs: with
# -n 1000, save run 1 is run 1001), to share a campaign out in chunks.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
FIRST=1 LAST=999999999 RUNS=1000 SAVE_RUNS=300 SEED=1 FRAMES=600 CPU_SECONDS=30 WALL_SECONDS=600 MEMORY_MB=1024 PATTERN="*" FINDINGS=""
while getopts "n:N:s:f:t:w:m:p:r:o:h" opt; do
  case "$opt" in
    n) RUNS="$OPTARG" ;;
    N) SAVE_RUNS="$OPTARG" ;;
    s) SEED="$OPTARG" ;;
    f) FRAMES="$OPTARG" ;;
    t) CPU_SECONDS="$OPTARG" ;;
    w) WALL_SECONDS="$OPTARG" ;;
    m) MEMORY_MB="$OPTARG" ;;
    p) PATTERN="$OPTARG" ;;
    r) FIRST="${OPTARG%%:*}" LAST="${OPTARG##*:}" ;;
    o) FINDINGS="$OPTARG" ;;
    *) sed -n '2,33p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
BUILD="$(cd "${1:-$ROOT/build}" && pwd)"
TAVO="$BUILD/tavo"
DEMO="$(cd "$BUILD/demo-game" 2> /dev/null && pwd -P || echo "$BUILD/demo-game")"  # copied, never played in place
FINDINGS="${FINDINGS:-$BUILD/bitflip-findings}"
[ -x "$TAVO" ] && [ -f "$DEMO/tv_scr.tvo" ] || { echo "bitflip: build the engine and the demo game first ($BUILD)" >&2; exit 2; }

SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/tavo-bitflip-XXXXXX")"
trap 'rm -rf "$SCRATCH"' EXIT
inputs() { grep -v '^#' "$ROOT/demo/$1" | grep -v ' screenshot ' > "$SCRATCH/$2"; }
inputs play.input input
inputs route-save.input input-save
inputs route-continue.input input-continue
# The pristine game, with its glyph atlas built once so that the atlas file
# is among the targets and runs do not spend their time building it.
cp -r "$DEMO" "$SCRATCH/base"
"$TAVO" --headless --config-dir "$SCRATCH/cfg" --frames 1 "$SCRATCH/base" 2> /dev/null || true
rm -rf "$SCRATCH/base/save" "$SCRATCH/cfg"
mapfile -t TARGETS < <(cd "$SCRATCH/base" && find . -maxdepth 1 -type f -printf '%P\n' | sort)
# The saves and the settings store of a first play: a save through the save
# screen, then back to the title and out.
cp -r "$SCRATCH/base" "$SCRATCH/played"
"$TAVO" --headless --config-dir "$SCRATCH/played-cfg" --frames 1200 --input "$SCRATCH/input-save" \
  "$SCRATCH/played" 2> /dev/null || true
rm -f "$SCRATCH/played-cfg/tavo.lock"
mapfile -t SAVE_TARGETS < <(cd "$SCRATCH/played" && find save -type f -printf '%p\n' | sort
                            cd "$SCRATCH/played-cfg" && find . -maxdepth 1 -type f -printf 'settings/%P\n' | sort)
if (( SAVE_RUNS > 0 )) && [ "${#SAVE_TARGETS[@]}" -lt 2 ]; then
  echo "bitflip: the first play left no save (${SAVE_TARGETS[*]:-nothing})" >&2
  exit 2
fi

# RANDOM is only read in this shell, never in a subshell (bash reseeds
# those), so one seed always gives the same damage; it is drawn for every
# run, played or not.
RANDOM=$SEED
# draw_flips SIZE COUNT: COUNT random bits of a file of SIZE bytes, in FLIPS
# as OFFSET:BIT.
draw_flips() {
  local size="$1" count="$2" i off bit
  FLIPS=""
  [ "$size" -gt 0 ] || return 0
  for ((i = 0; i < count; i++)); do
    off=$(( ((RANDOM << 17) ^ (RANDOM << 2) ^ (RANDOM & 3)) % size ))
    bit=$(( RANDOM % 8 ))
    FLIPS+="$off:$bit "
  done
}
# apply_flips FILE: flips the bits of FLIPS in FILE.
apply_flips() {
  local file="$1" f off bit old
  for f in $FLIPS; do
    off=${f%%:*} bit=${f##*:}
    old=$(od -An -tu1 -j "$off" -N1 "$file" | tr -d ' ')
    printf "\\$(printf '%03o' $(( old ^ (1 << bit) )))" | dd of="$file" bs=1 seek="$off" conv=notrunc status=none
  done
}
# big_random N: a random number below N (up to 2^32).
big_random() { echo $(( ((RANDOM << 17) ^ (RANDOM << 2) ^ (RANDOM & 3)) % $1 )); }

ok=0 crashed=0 hung=0 failed=0 said=0 played=0
peaks=() cpus=()
declare -A file_runs=() file_ok=() file_crashes=() file_hangs=() file_failures=()
start=$(date +%s)

# play RUN TARGET WHAT INPUT GAME CFG: one engine run, counted; DAMAGED is
# the damaged copy of TARGET, WHAT says how it was damaged.
play() {
  local run="$1" target="$2" what="$3" input="$4" game="$5" cfg="$6" dir="$SCRATCH/run" status=0 kind=""
  local rss wall cpu
  mkdir -p "$dir/tmp"
  (
    ulimit -v $((MEMORY_MB * 1024))
    # SIGXCPU at the limit, SIGKILL a little later should that be ignored
    # (the soft limit first: a hard one below it is refused).
    ulimit -S -t "$CPU_SECONDS"
    ulimit -H -t $((CPU_SECONDS + 5))
    export TMPDIR="$dir/tmp"
    exec /usr/bin/time -f '%M %e %U %S' -o "$dir/time" timeout -k 5 "$WALL_SECONDS" \
      "$TAVO" --headless --config-dir "$cfg" --frames "$FRAMES" --input "$input" "$game"
  ) > /dev/null 2> "$dir/err" || status=$?
  read -r rss wall cpu cpu_ms < <(tail -n 1 "$dir/time" 2> /dev/null |
    awk '{ printf "%d %d %d %d\n", $1, $2, $3 + $4, ($3 + $4) * 1000 }') || true
  rss=${rss:-0} wall=${wall:-0} cpu=${cpu:-0} cpu_ms=${cpu_ms:-0}
  played=$((played + 1))
  [ -s "$dir/err" ] && said=$((said + 1))
  peaks+=("$rss $run $target")
  cpus+=("$cpu_ms $run $target")
  file_runs[$target]=$(( ${file_runs[$target]:-0} + 1 ))
  if [ "$status" -eq 0 ]; then
    ok=$((ok + 1)); file_ok[$target]=$(( ${file_ok[$target]:-0} + 1 ))
    return 0
  fi
  if [ "$status" -eq 152 ] || { [ "$status" -eq 137 ] && [ "$cpu" -ge "$CPU_SECONDS" ]; }; then
    kind="hang ($cpu s of CPU time, $wall s in all)"
  elif [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    kind="hang (waited $wall s, $cpu s of CPU time)"
  elif [ "$status" -gt 128 ]; then
    kind="crash (signal $((status - 128)))"
  else
    kind="exit status $status"
  fi
  case "$kind" in
    hang*) hung=$((hung + 1)); file_hangs[$target]=$(( ${file_hangs[$target]:-0} + 1 )) ;;
    crash*) crashed=$((crashed + 1)); file_crashes[$target]=$(( ${file_crashes[$target]:-0} + 1 )) ;;
    *) failed=$((failed + 1)); file_failures[$target]=$(( ${file_failures[$target]:-0} + 1 )) ;;
  esac
  local keep="$FINDINGS/run-$run"
  mkdir -p "$keep"
  cp "$DAMAGED" "$keep/"
  cp "$dir/err" "$keep/stderr.txt"
  printf 'seed %s run %s: %s\nfile %s, %s\n' "$SEED" "$run" "$kind" "$target" "$what" > "$keep/what.txt"
  echo "run $run: $kind: $target, $what" >&2
}
progress() {
  if (( $1 % 50 == 0 )); then echo "bitflip: $1 runs drawn, $played played, $crashed crashes, $hung hangs, $failed failures" >&2; fi
}

for ((run = 1; run <= RUNS; run++)); do
  target="${TARGETS[$(( RANDOM % ${#TARGETS[@]} ))]}"
  draw_flips "$(stat -c %s "$SCRATCH/base/$target")" $(( 1 + RANDOM % 8 ))
  if [[ "$target" == $PATTERN ]] && (( run >= FIRST && run <= LAST )); then
    rm -rf "$SCRATCH/run"
    mkdir -p "$SCRATCH/run"
    cp -r "$SCRATCH/base" "$SCRATCH/run/game"
    DAMAGED="$SCRATCH/run/game/$target"
    apply_flips "$DAMAGED"
    play "$run" "$target" "bits (offset:bit) $FLIPS" "$SCRATCH/input" "$SCRATCH/run/game" "$SCRATCH/run/cfg"
  fi
  progress "$run"
done

for ((n = 1; n <= SAVE_RUNS; n++)); do
  run=$((RUNS + n))
  target="${SAVE_TARGETS[$(( RANDOM % ${#SAVE_TARGETS[@]} ))]}"
  case "$target" in
    settings/*) source_file="$SCRATCH/played-cfg/${target#settings/}" ;;
    *) source_file="$SCRATCH/played/$target" ;;
  esac
  size=$(stat -c %s "$source_file")
  how=$(( RANDOM % 3 ))
  case "$how" in
    0) draw_flips "$size" $(( 1 + RANDOM % 8 )); what="bits (offset:bit) $FLIPS" ;;
    1) cut=$(big_random $(( size > 0 ? size : 1 ))); what="cut to $cut of $size bytes" ;;
    2) at=$(big_random $(( size + 1 ))); long=$(( 4096 << (RANDOM % 9) ))
       what="an unbroken line of $long bytes put in at byte $at" ;;
  esac
  if [[ "$target" == $PATTERN ]] && (( run >= FIRST && run <= LAST )); then
    rm -rf "$SCRATCH/run"
    mkdir -p "$SCRATCH/run"
    cp -r "$SCRATCH/played" "$SCRATCH/run/game"
    cp -r "$SCRATCH/played-cfg" "$SCRATCH/run/cfg"
    case "$target" in
      settings/*) DAMAGED="$SCRATCH/run/cfg/${target#settings/}" ;;
      *) DAMAGED="$SCRATCH/run/game/$target" ;;
    esac
    case "$how" in
      0) apply_flips "$DAMAGED" ;;
      1) truncate -s "$cut" "$DAMAGED" ;;
      2) { head -c "$at" "$source_file"; head -c "$long" /dev/zero | tr '\0' 'A'; tail -c +$((at + 1)) "$source_file"; } > "$DAMAGED" ;;
    esac
    play "$run" "$target" "$what" "$SCRATCH/input-continue" "$SCRATCH/run/game" "$SCRATCH/run/cfg"
  fi
  progress "$run"
done
rm -rf "$SCRATCH/run"

elapsed=$(( $(date +%s) - start ))
echo "bitflip: $played runs played of $RUNS game runs and $SAVE_RUNS save runs (seed $SEED, runs $FIRST to $((LAST < RUNS + SAVE_RUNS ? LAST : RUNS + SAVE_RUNS)), files $PATTERN, $FRAMES frames," \
  "${CPU_SECONDS} s of CPU time, ${WALL_SECONDS} s in all and $MEMORY_MB MB each) in $elapsed s"
echo "  ran through:  $ok"
echo "  crashes:      $crashed"
echo "  hangs:        $hung"
echo "  failures:     $failed (a non-zero exit status)"
echo "  with a message on stderr: $said (something refused, or why the game could not start)"
if (( played > 0 )); then
  sorted=$(printf '%s\n' "${peaks[@]}" | sort -n -k1,1)
  median=$(echo "$sorted" | sed -n "$(( (played + 1) / 2 ))p" | cut -d' ' -f1)
  max_line=$(echo "$sorted" | tail -n 1)
  echo "  peak memory:  median $(( median / 1024 )) MB, largest $(( ${max_line%% *} / 1024 )) MB (run $(echo "$max_line" | cut -d' ' -f2), $(echo "$max_line" | cut -d' ' -f3))"
  sorted=$(printf '%s\n' "${cpus[@]}" | sort -n -k1,1)
  median=$(echo "$sorted" | sed -n "$(( (played + 1) / 2 ))p" | cut -d' ' -f1)
  max_line=$(echo "$sorted" | tail -n 1)
  echo "  CPU time:     median $(( median / 1000 )).$(printf '%03d' $(( median % 1000 ))) s, largest" \
    "$(( ${max_line%% *} / 1000 )).$(printf '%03d' $(( ${max_line%% *} % 1000 ))) s (run $(echo "$max_line" | cut -d' ' -f2), $(echo "$max_line" | cut -d' ' -f3))"
  echo "  by damaged file:           runs  ran through  crashes  hangs  failures"
  for f in $(printf '%s\n' "${!file_runs[@]}" | sort); do
    printf '    %-24s %4d %12d %8d %6d %9d\n' "$f" "${file_runs[$f]}" "${file_ok[$f]:-0}" "${file_crashes[$f]:-0}" \
      "${file_hangs[$f]:-0}" "${file_failures[$f]:-0}"
  done
fi
if (( crashed + hung + failed > 0 )); then
  echo "  findings kept in $FINDINGS"
  exit 1
fi
