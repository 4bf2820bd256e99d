# Shared helpers for the end-to-end scripts. Usage in a script:
#   source "$(dirname "$0")/lib.sh" "$@"
set -euo pipefail
BUILD="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
TAVO="$BUILD/tavo"
MKCONFIG="$BUILD/demo/tavo_mkconfig"
# The tools games are made with, and where the tests and their goldens lie.
TAVOC="$BUILD/tavoc"
ARCHIVE="$BUILD/tavo-archive"
MKBOX="$BUILD/tests/tavo_mkbox"
HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
GOLDEN="$HERE/golden"
PNG="python3 $HERE/pngtool.py"
# start_xvfb, for tests that open windows.
source "$(dirname "${BASH_SOURCE[0]}")/tools/xvfb.sh"
FAILED=0
# Where each engine run leaves its command and what it wrote on stderr.
RUNS="$(cd "$WORK" && pwd)/runs"
mkdir -p "$RUNS"
# The test's own stderr, for reports from inside redirected calls.
exec {TEST_LOG}>&2
# A temporary folder of the test's own, for the engine and every tool it
# starts; finish checks that they left it empty.
export TMPDIR="$(cd "$WORK" && pwd)/tmp"
mkdir -p "$TMPDIR"
# Seconds one engine run may take before it is stopped as hung.
TAVO_RUN_LIMIT="${TAVO_RUN_LIMIT:-120}"

fail() { echo "FAIL: $*" >&2; FAILED=1; }
check() { local what="$1"; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }

# golden_match NAME GOT WANT: the screenshot GOT is the golden picture WANT
# pixel for pixel; TAVO_UPDATE_GOLDEN=1 copies GOT over WANT instead (look at
# it before committing). Goldens show letters drawn with the IPA fonts, so
# without IPA Mincho the comparison is skipped.
golden_match() {
  if ! fc-list :lang=ja family | grep -q IPAMincho; then
    echo "golden $1 skipped: the IPA Mincho font is not installed (fonts-ipafont-mincho)"
  elif [ "${TAVO_UPDATE_GOLDEN:-0}" = 1 ]; then
    cp "$2" "$3"
    echo "updated: $1"
  else
    check "$1 matches its golden" $PNG same "$2" "$3"
  fi
}
# Width and height of a PNG, from its IHDR chunk.
png_size() {
  local b
  b=($(od -An -tu1 -j16 -N8 "$1"))
  echo "$(( (b[0]<<24) | (b[1]<<16) | (b[2]<<8) | b[3] ))x$(( (b[4]<<24) | (b[5]<<16) | (b[6]<<8) | b[7] ))"
}

# is NAME JQ-EXPRESSION EXPECTED: checks a value of $WORK/NAME.json, the
# engine's --dump-state.
is() {
  local got
  got=$(jq -c "$2" "$WORK/$1.json")
  if [ "$got" = "$3" ]; then echo "ok: $1: $2 = $3"; else fail "$1: $2: expected $3, got $got"; fi
}

# need_japanese_font: ends the test as skipped when no installed font
# covers Japanese (the engine cannot draw its text then).
need_japanese_font() {
  if ! fc-list :lang=ja family | grep -q .; then
    echo "skipped: no installed font covers Japanese"
    exit 0
  fi
}

# pack_scripts DIR: compiles every DIR/src/*.S into DIR/cmp and packs them
# as DIR/tv_scr.tvo.
pack_scripts() {
  "$TAVOC" compile --force -o "$1/cmp" "$1"/src/*.S >/dev/null
  "$TAVOC" pack -o "$1/tv_scr.tvo" "$1"/cmp/*.CMP >/dev/null
}

# pack_start DIR: compiles DIR/src/_start.S into DIR/cmp and packs it as
# DIR/tv_scr.tvo, the game's only script.
pack_start() {
  "$BUILD/tavoc" compile --force -o "$1/cmp" "$1/src/_start.S" >/dev/null
  "$BUILD/tavoc" pack -o "$1/tv_scr.tvo" "$1/cmp/_start.CMP"
}

# tavo ARGS...: runs the engine as "$TAVO" ARGS would, under a time limit.
# Its stderr still goes where the caller sends it; when the run fails or is
# stopped, the command and the end of that stderr go to the test's log too.
# A TERM or INT to a run started with "&" reaches the engine.
tavo() {
  local log pid status=0
  log=$(mktemp --suffix=.err "$RUNS/$(date +%s%N)-XXXX")
  printf '%s\n' "tavo $*" > "${log%.err}.cmd"
  timeout -k 10 "$TAVO_RUN_LIMIT" "$TAVO" "$@" 2> "$log" {TEST_LOG}>&- &
  pid=$!
  trap "kill -TERM $pid 2>/dev/null" TERM INT
  wait "$pid" || status=$?
  # A trapped signal ends the first wait early.
  if kill -0 "$pid" 2>/dev/null; then status=0; wait "$pid" || status=$?; fi
  trap - TERM INT
  cat "$log" >&2
  if [ "$status" -ne 0 ]; then
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      echo "tavo was stopped after $TAVO_RUN_LIMIT s: $(cat "${log%.err}.cmd")" >&$TEST_LOG
    else
      echo "tavo exited with status $status: $(cat "${log%.err}.cmd")" >&$TEST_LOG
    fi
    tail -n 40 "$log" >&$TEST_LOG
  fi
  return "$status"
}

# What every engine run wrote on stderr, for a test that failed.
show_runs() {
  local log
  for log in "$RUNS"/*.err; do
    [ -s "$log" ] || continue
    echo "--- stderr of $(cat "${log%.err}.cmd")"
    tail -n 40 "$log"
  done >&2
}

finish() {
  local left
  left=$(ls -A "$TMPDIR")
  if [ -n "$left" ]; then fail "left in the temporary folder: $(echo $left)"; fi
  if [ "$FAILED" -ne 0 ]; then show_runs; exit 1; fi
  echo "all checks passed"
}
