#!/usr/bin/env bash
# tavoc from the command line: exit statuses, messages, files written.
set -u
BUILD="$1"
WORK="$2"
T="$BUILD/tavoc"
rm -rf "$WORK" && mkdir -p "$WORK/src" "$WORK/out" && cd "$WORK"
fail=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" != "$3" ]; then echo "FAIL: $1: expected [$2], got [$3]"; fail=1; fi
}

"$T" >/dev/null 2>&1; check "no arguments" 2 $?
"$T" compile >/dev/null 2>&1; check "compile without files" 2 $?
"$T" compile --text-wait-mode x a.S >/dev/null 2>&1; check "bad mode" 2 $?
"$T" --help | grep -q "tavoc compile"; check "help" 0 $?

printf '_DEF\n#WHO\tTaro\n' > src/_DEF.S
printf 'Hello #WHO\n@BG room\n' > src/_start.S
printf 'ok\\\n:a\n:a\n@NOPE\n' > src/bad.S
# UTF-8 with a BOM: 日本 and an emoji that Shift-JIS lacks, on line 2.
printf '\xEF\xBB\xBF\xE6\x97\xA5\xE6\x9C\xAC\\\n\xF0\x9F\x98\x80\n' > src/utf.S

"$T" compile -o out src/_start.S 2>err.txt; check "clean compile" 0 $?
check "no messages" "" "$(cat err.txt)"
test -f out/_start.CMP; check "compiled file written" 0 $?
"$T" dump out/_start.CMP > dump.txt; check "dump" 0 $?
grep -q 'TEXT *#0 "Hello Taro"' dump.txt; check "dump shows the substituted text" 0 $?
grep -q 'BG *effect 1, #1 "ROOM"' dump.txt; check "dump shows BG operands" 0 $?

"$T" compile -o out src/bad.S src/utf.S 2>err.txt; check "errors give status 1" 1 $?
check "messages" "bad.S(3): 重複定義a
bad.S(3): label a is defined twice; jumps go to the first
bad.S(4): Syntax: NOPE
bad.S(4): unknown command NOPE (nearest known command: SPR)
utf.S(2): Shift-JISにない文字
utf.S(2): a character on this line has no Shift-JIS form" "$(cat err.txt)"
test -f out/bad.CMP && test -f out/utf.CMP; check "output still written" 0 $?

# Numbers too wide for their operand are kept to their low bits, with a
# warning: SHAKE's int16 duration, TRANS_SPR's byte. What fits stays quiet:
# -1 for a byte, a "$" bit pattern.
printf '@SHAKE 0,10,40000\n@TRANS_SPR 0,300\n@SHAKE 0,-5,32767\n@TRANS_SPR -1,$FF\n@FLAGSET V,0,1,$FFFF\n' > src/wide.S
"$T" compile -o out src/wide.S 2>err.txt; check "warnings give status 0" 0 $?
check "warnings" "wide.S(1): 警告: 値がオペランドに収まらない: 40000 (-32768..32767)
wide.S(1): warning: the number 40000 does not fit this operand; only its low bits are kept
wide.S(2): 警告: 値がオペランドに収まらない: 300 (-128..255)
wide.S(2): warning: the number 300 does not fit this operand; only its low bits are kept" "$(cat err.txt)"
"$T" dump out/wide.CMP | grep -q -- '-25536'; check "the record keeps the low bits" 0 $?

# The common mistakes, each at its line: a misspelt command, jumps to labels
# no script defines (checked across the sources given), a missing "}" told
# once at its "{", an expression with an unknown variable or a parenthesis
# left open (warnings: the reader passes over both), a UTF-8 source read as
# Shift-JIS.
printf ':top\n@BGG BG_ROOM,2\n@GO nolabel\n@JMP two:gone\n@CALL two:there\n!X1=5\n@IF (V1=1\n{\nx\n' > src/one.S
printf ':there\n@GO TOP\n@JMP one:TOP\n' > src/two.S
printf 'ok\\\n\xE6\x97\xA5\xE6\x9C\xAC\\\n' > src/u8.S
"$T" compile -o out src/one.S src/two.S src/u8.S 2>err.txt; check "mistakes give status 1" 1 $?
check "mistakes" "one.S(2): Syntax: BGG BG_ROOM,2
one.S(2): unknown command BGG (nearest known command: BG)
one.S(6): 警告: 'X1' is not a variable: a variable is one of the letters V B F E D R S L G Q and a number
one.S(7): 警告: unbalanced parentheses in the expression (V1=1
one.S(8): ブロック { } がおかしい。
one.S(8): this { is never closed by a }
u8.S(2): this source is UTF-8 but is read as Shift-JIS: compile it with --utf8
one.S(3): GO NOLABEL: no label NOLABEL in this script
one.S(4): JMP TWO:GONE: no label GONE in TWO
two.S(2): GO TOP: no label TOP in this script" "$(cat err.txt)"
"$T" compile --utf8 -o out src/u8.S 2>err.txt; check "with --utf8 it compiles" 0 $?
check "and says nothing" "" "$(cat err.txt)"
# pack checks the same across the archive: the archive is still written.
"$T" pack -o jumps.tvo out/one.CMP out/two.CMP 2>err.txt; check "pack: missing labels give status 1" 1 $?
check "pack: messages" "tavoc: ONE(3): GO NOLABEL: no label NOLABEL in this script
tavoc: ONE(4): JMP TWO:GONE: no label GONE in TWO
tavoc: TWO(2): GO TOP: no label TOP in this script" "$(cat err.txt)"
test -f jumps.tvo; check "pack: archive written" 0 $?
"$T" pack -o jumps2.tvo out/one.CMP 2>err.txt; check "pack: one script alone" 1 $?
grep -qxF "tavoc: ONE(4): warning: JMP TWO: no script TWO found" err.txt; check "pack: names the missing script" 0 $?

# Mode 1 leaves an up-to-date compiled file alone; --force rewrites it.
touch -d '2000-01-01' src/_start.S
before=$(stat -c %Y out/_start.CMP)
sleep 1
"$T" compile -o out src/_start.S; check "up to date" 0 $?
check "not rewritten" "$before" "$(stat -c %Y out/_start.CMP)"
"$T" compile --force -o out src/_start.S; check "forced" 0 $?
test "$(stat -c %Y out/_start.CMP)" != "$before"; check "rewritten" 0 $?

# Settings from a _CONFIG.TVO: byte 524 TextWaitMode 1 makes the wait inert.
head -c 600 /dev/zero > cfg.tvo
printf '\x01' | dd of=cfg.tvo bs=1 seek=524 conv=notrunc 2>/dev/null
"$T" compile --force --config cfg.tvo -o out src/_start.S; check "compile with config" 0 $?
"$T" dump out/_start.CMP | grep -q "WAIT_INERT"; check "config read" 0 $?

"$T" pack -o tv_scr.tvo out/_start.CMP out/bad.CMP; check "pack" 0 $?
check "plain magic" "TVN0" "$(head -c 4 tv_scr.tvo)"
"$T" pack --scramble -o tv_scr2.tvo out/_start.CMP out/bad.CMP; check "pack scrambled" 0 $?
check "scrambled magic" "TVE0" "$(head -c 4 tv_scr2.tvo)"
"$T" dump tv_scr2.tvo:bad | grep -q "line base 2"; check "dump entry with its line base" 0 $?
"$T" dump tv_scr2.tvo:_START | grep -q '"Hello Taro"'; check "dump unscrambles" 0 $?
head -c 20 out/bad.CMP > cut.CMP
"$T" dump cut.CMP >/dev/null; check "damaged file" 1 $?
"$T" pack -o x.tvo cut.CMP 2>/dev/null; check "pack refuses damaged" 1 $?

exit $fail
