# Shared helpers for the end-to-end scripts. Usage in a script:
#   source "$(dirname "$0")/lib.sh" "$@"
set -euo pipefail
BUILD="$1"
WORK="$2"
rm -rf "$WORK"
mkdir -p "$WORK"
TAVO="$BUILD/tavo"
MKCONFIG="$BUILD/demo/tavo_mkconfig"
FAILED=0

fail() { echo "FAIL: $*" >&2; FAILED=1; }
check() { local what="$1"; shift; if "$@"; then echo "ok: $what"; else fail "$what"; fi; }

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

finish() {
  if [ "$FAILED" -ne 0 ]; then exit 1; fi
  echo "all checks passed"
}
