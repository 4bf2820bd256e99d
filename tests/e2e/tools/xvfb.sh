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

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -u
  start_xvfb || exit 1
  status=0
  "$@" || status=$?
  exit "$status"
fi
