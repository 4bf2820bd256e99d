# CDDir names a second place for the archives, kept only on an optical
# disc: a CDDir on the ordinary disk is ignored (said under --debug), so the
# game's own script runs and not the one of the archive put there.
source "$(dirname "$0")/lib.sh" "$@"
G="$WORK/game"
CD="$WORK/disc copy"
mkdir -p "$G/src" "$G/cmp" "$CD/src" "$CD/cmp" "$WORK/cfg"
printf '_DEF\n' > "$G/src/_DEF.S"
printf '!V1=1\n:idle\n@SLEEP 1000\n@GO idle\n' > "$G/src/_start.S"
pack_start "$G"
# Were CDDir used, this _start (in the second script archive, which is
# searched before the first) would run instead.
printf '_DEF\n' > "$CD/src/_DEF.S"
printf '!V1=2\n:idle\n@SLEEP 1000\n@GO idle\n' > "$CD/src/_start.S"
"$BUILD/tavoc" compile --force -o "$CD/cmp" "$CD/src/_start.S" >/dev/null
"$BUILD/tavoc" pack -o "$CD/tv_scr2.tvo" "$CD/cmp/_start.CMP"
"$MKCONFIG" --width 640 --height 480 --title cddir -o "$G/_CONFIG.TVO"
printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$G/tv_gra.tvo"
printf '[Software\\\\cddir]\nCDDir=%s\n' "$CD" > "$WORK/cfg/registry.ini"

tavo --headless --debug --config-dir "$WORK/cfg" --frames 5 --dump-state "$WORK/run.json" "$G" 2> "$WORK/run.err"
is run '.V[1]' 1
check "--debug says why CDDir is ignored" grep -qxF "tavo: CDDir $CD is ignored: it is not on an optical disc" "$WORK/run.err"
check "said once" test "$(grep -c CDDir "$WORK/run.err")" = 1
finish
