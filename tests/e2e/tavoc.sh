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
bad.S(4): Syntax: NOPE
utf.S(2): Shift-JISにない文字" "$(cat err.txt)"
test -f out/bad.CMP && test -f out/utf.CMP; check "output still written" 0 $?

# Numbers too wide for their operand are kept to their low bits, with a
# warning: SHAKE's int16 duration, TRANS_SPR's byte. What fits stays quiet:
# -1 for a byte, a "$" bit pattern.
printf '@SHAKE 0,10,40000\n@TRANS_SPR 0,300\n@SHAKE 0,-5,32767\n@TRANS_SPR -1,$FF\n@FLAGSET V,0,1,$FFFF\n' > src/wide.S
"$T" compile -o out src/wide.S 2>err.txt; check "warnings give status 0" 0 $?
check "warnings" "wide.S(1): 警告: 値がオペランドに収まらない: 40000 (-32768..32767)
wide.S(2): 警告: 値がオペランドに収まらない: 300 (-128..255)" "$(cat err.txt)"
"$T" dump out/wide.CMP | grep -q -- '-25536'; check "the record keeps the low bits" 0 $?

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
