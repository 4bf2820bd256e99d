# Scripts written in UTF-8 and compiled by tavoc: what the compiler writes
# (its messages, dump listings) and what the engine then does with it.
source "$(dirname "$0")/lib.sh" "$@"
CFG="$WORK/cfg"
mkdir -p "$CFG"

# game NAME: a game folder with src/ for the sources.
game() { rm -rf "$WORK/$1"; mkdir -p "$WORK/$1/src" "$WORK/$1/cmp"; }
# build NAME: compiles src/*.S (UTF-8) into cmp/, stderr to NAME.compile,
# the status to NAME.status; packs tv_scr.tvo and adds a settings file.
build() {
  local dir="$WORK/$1" status=0
  [ -f "$dir/src/_DEF.S" ] || printf '_DEF\n' > "$dir/src/_DEF.S"
  "$TAVOC" compile --utf8 --force -o "$dir/cmp" "$dir"/src/*.S 2> "$WORK/$1.compile" || status=$?
  echo "$status" > "$WORK/$1.status"
  "$TAVOC" pack -o "$dir/tv_scr.tvo" "$dir"/cmp/*.CMP
  "$MKCONFIG" --size-code 1 -o "$dir/_CONFIG.TVO"
  printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$dir/tv_gra.tvo"
}
# run NAME [INPUT [JSON]]: 30 headless frames with --debug and the input
# lines given; JSON.json (default NAME) and NAME.err.
run() {
  local args=(--headless --debug --config-dir "$CFG" --frames 30 --dump-state "$WORK/${3:-$1}.json")
  if [ -n "${2:-}" ]; then printf '%s\n' "$2" > "$WORK/$1.input"; args+=(--input "$WORK/$1.input"); fi
  tavo "${args[@]}" "$WORK/$1" 2> "$WORK/$1.err"
}

# --- Script names in Japanese: packed in Shift-JIS, reached by CALL and JMP --
game names
cat > "$WORK/names/src/_start.S" <<'EOF'
@CALL シーン
!V2=V1+1
@JMP シーン:終わり
EOF
cat > "$WORK/names/src/シーン.S" <<'EOF'
!V1=V1+1
@RETURN
:終わり
!V3=7
着いた
EOF
build names
check "names compile cleanly" test "$(cat "$WORK/names.status")" = 0
check "names: no compile messages" test ! -s "$WORK/names.compile"
"$TAVOC" dump "$WORK/names/tv_scr.tvo" > "$WORK/names.list" || true
check "archive listing shows the name" grep -q ' シーン$' "$WORK/names.list"
"$TAVOC" dump "$WORK/names/tv_scr.tvo:シーン" > "$WORK/names.entry" || true
check "dump finds the entry by its name" grep -q 'TEXT *#0 "着いた"' "$WORK/names.entry"
run names
is names '.Script' '"シーン"'
is names '[.V[1],.V[2],.V[3]]' '[1,2,7]'
is names '[.GameState,.WaitKind,.MessageText]' '[1,1,"着いた"]'

# Messages name the script readably; a name Shift-JIS cannot hold is refused.
mkdir -p "$WORK/msg"
printf '@NOPE\n' > "$WORK/msg/エラー.S"
printf '_DEF\n' > "$WORK/msg/_DEF.S"
st=0; "$TAVOC" compile --force "$WORK/msg/エラー.S" 2> "$WORK/msg.err" || st=$?
check "message exit status" test $st -eq 1
check "message names the script" grep -qx 'エラー.S(1): Syntax: NOPE' "$WORK/msg.err"
printf 'x\n' > "$WORK/msg/😀.S"
st=0; "$TAVOC" compile --force "$WORK/msg/😀.S" 2> "$WORK/msg2.err" || st=$?
check "name without Shift-JIS: compile refuses" test $st -eq 1
check "name without Shift-JIS: compile says so" grep -q 'the name has no Shift-JIS form' "$WORK/msg2.err"
cp "$WORK/msg/エラー.CMP" "$WORK/msg/😀.CMP"
st=0; "$TAVOC" pack -o "$WORK/msg/x.tvo" "$WORK/msg/😀.CMP" 2> "$WORK/msg3.err" || st=$?
check "name without Shift-JIS: pack refuses" test $st -eq 1
check "name without Shift-JIS: pack says so" grep -q 'the name has no Shift-JIS form' "$WORK/msg3.err"

# --- BG, GRA and BGKEEP without a picture name -------------------------------
game nobg
cat > "$WORK/nobg/src/_start.S" <<'EOF'
!V1=1
@BG 
!V2=5
@BGKEEP ,3
@GRA :1
!V3=6
still running
EOF
build nobg
check "nameless BG: compile status 1" test "$(cat "$WORK/nobg.status")" = 1
check "nameless BG: compile messages" test "$(cat "$WORK/nobg.compile")" = "_start.S(2): パラメータ不正
_start.S(2): bad operand for this command
_start.S(4): パラメータ不正
_start.S(4): bad operand for this command
_start.S(5): パラメータ不正
_start.S(5): bad operand for this command"
run nobg
is nobg '[.GameState,.WaitKind,.MessageText]' '[1,1,"still running"]'
is nobg '[.V[1],.V[2],.V[3]]' '[1,5,6]'
check "nameless BG: reported at run time with its line" grep -qx '_START(4): パラメータ不正' "$WORK/nobg.err"

# --- Message texts keep their case; defines keep their blanks -----------------
game texts
printf '_DEF\n#WHO\tTaro  Yamada\n' > "$WORK/texts/src/_DEF.S"
cat > "$WORK/texts/src/_start.S" <<'EOF'
#WHERE	the old  house
>Taro
Taro
#WHO at #WHERE
EOF
build texts
check "texts compile cleanly" test "$(cat "$WORK/texts.status")" = 0
"$TAVOC" dump "$WORK/texts/cmp/_start.CMP" > "$WORK/texts.dump"
check "the speaker name and the text line are two strings" \
  test "$(grep -c -e '^  #[0-9]* "TARO"$' -e '^  #[0-9]* "Taro"$' "$WORK/texts.dump")" = 2
run texts
is texts '[.WaitKind,.MessageText]' '[1,"Taro"]'
run texts "10 click 100 100" texts2
is texts2 '[.WaitKind,.MessageText]' '[1,"Taro  Yamada at the old  house"]'

# --- WEB addresses, and expressions cut short by ")" --------------------------
game web
cat > "$WORK/web/src/_start.S" <<'EOF'
@WEB http://Example.com/Path // the home page
@IF V1=0 @WEB file:///home/Docs/A.html
@SE hit // a comment still ends here
!V1=(V2+3)*2
@IF (V1=1) & (V2=2) @GO x
@IF (V1=1) @GO x
!V4=(V5+1)
:x
EOF
build web
"$TAVOC" dump "$WORK/web/cmp/_start.CMP" > "$WORK/web.dump"
check "WEB keeps the whole address" grep -q '^  #[0-9]* "http://Example.com/Path"$' "$WORK/web.dump"
check "WEB after IF keeps the whole address" grep -q '^  #[0-9]* "file:///home/Docs/A.html"$' "$WORK/web.dump"
check "other commands still end at //" grep -q '^  #[0-9]* "HIT"$' "$WORK/web.dump"
check "a warning leaves the status 0" test "$(cat "$WORK/web.status")" = 0
check "warnings for expressions cut short by )" test "$(cat "$WORK/web.compile")" = \
"_start.S(4): 警告: 式が ) で終わる。読まれない部分: )*2
_start.S(4): warning: the expression ends at its first ')'; what follows is not read
_start.S(5): 警告: 式が ) で終わる。読まれない部分: )&(V2=2)
_start.S(5): warning: the expression ends at its first ')'; what follows is not read"

finish
