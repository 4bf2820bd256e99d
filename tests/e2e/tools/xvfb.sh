# A virtual X display for tests. Sourced, it offers start_xvfb; run as
#   bash xvfb.sh COMMAND [ARGS...]
# it runs the command on a display of its own and exits with its status.

# start_xvfb [WxHxD]: starts Xvfb on a free display that the server picks
# itself (-displayfd), so tests that run side by side never race for a
# number; exports DISPLAY and stops the server when the shell exits. The
# screen is 1600x1000x24 unless given.
start_xvfb() {
  local n="" screen="${1:-1600x1000x24}"
  coproc XVFB { exec Xvfb -displayfd 1 -screen 0 "$screen" -nolisten tcp -noreset 2>/dev/null; }
  local pid=$XVFB_PID
  trap "kill $pid 2>/dev/null || true" EXIT
  # The number comes once the server takes connections.
  read -r -t 60 -u "${XVFB[0]}" n || true
  if [ -z "$n" ]; then
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$n"
  unset WAYLAND_DISPLAY
}

# keep_gl_driver: the engine runs of an e2e script ("$TAVO") keep Mesa's
# software GL driver (dri/swrast_dri.so, what a window on Xvfb draws with)
# loaded until they end. The driver keeps two 56-byte blocks listed from its
# own static data; SDL closing the display unloads it, and LeakSanitizer,
# no longer seeing that data, would report the blocks as leaked from a
# module it cannot name. Loaded first, the driver stays mapped: nothing is
# hidden but those blocks, and any leak of ours is still reported.
keep_gl_driver() {
  local driver
  driver=$(ls /usr/lib/*/dri/swrast_dri.so /usr/lib/dri/swrast_dri.so 2>/dev/null | head -1 || true)
  [ -n "$driver" ] || return 0
  # The sanitizer wants its runtime first; the driver brings no allocator.
  printf '#!/bin/sh\nLD_PRELOAD="%s${LD_PRELOAD:+ $LD_PRELOAD}" ASAN_OPTIONS="verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" exec "%s" "$@"\n' \
    "$driver" "$TAVO" > "$WORK/tavo-gl"
  chmod +x "$WORK/tavo-gl"
  TAVO="$WORK/tavo-gl"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  start_xvfb || exit 1
  status=0
  "$@" || status=$?
  exit "$status"
fi
