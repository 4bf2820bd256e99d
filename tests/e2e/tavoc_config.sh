# tavoc config: the demo's settings record to text and back byte for byte;
# one edited line changes one field, as the engine reads it; messages with
# file and line for values out of range, unknown names and unplayable
# settings.
source "$(dirname "$0")/lib.sh" "$@"
WORK="$(cd "$WORK" && pwd)"
GAME="$BUILD/demo-game"
cd "$WORK"

check "described in --help" bash -c '"$1" --help | grep -q "tavoc config make TEXT -o _CONFIG.TVO"' _ "$TAVOC"
status=0
"$TAVOC" config make demo.toml 2>/dev/null || status=$?
check "make without -o is a usage error" test "$status" = 2

"$TAVOC" config dump "$GAME/_CONFIG.TVO" > demo.toml
check "dump" test -s demo.toml
check "the title as UTF-8" grep -q '^game_title = "ほしぞらの約束 ― tavo demo"' demo.toml
"$TAVOC" config make demo.toml -o same.tvo
check "make" test -f same.tvo
check "round trip byte for byte" cmp "$GAME/_CONFIG.TVO" same.tvo

# One value changed: only its bytes change, and the engine shows it (the
# normal window's text area x lands in S186).
sed 's/^text_area_x = 50 /text_area_x = 70 /' demo.toml > edited.toml
check "the edit took" grep -q '^text_area_x = 70 ' edited.toml
"$TAVOC" config make edited.toml -o edited.tvo
check "only byte 548 differs" test "$(cmp -l "$GAME/_CONFIG.TVO" edited.tvo | awk '{print $1 - 1}')" = 548
for run in same edited; do
  mkdir -p "game-$run"
  cp "$GAME"/*.tvo "game-$run/"
  cp "$run.tvo" "game-$run/_CONFIG.TVO"
  tavo --headless --frames 30 --config-dir "cfg-$run" --dump-state "$WORK/$run.json" "game-$run" 2>/dev/null
done
is same '.S[186]' 50
is edited '.S[186]' 70
is edited '.S[184:186] + .S[187:194]' '[60,500,56,1060,136,34,3,30,42]'

# Errors: nothing is written, exit status 1; every message has its line.
cat > bad.toml <<'EOF'
# a game
base_font_size = 60
screen_size_code = 9
screen_width = 20000
screen_height = 480
text_area_x = [1, 2]
game_titel = "x"
default_name_1 = "ＡＢＣＤＥＦＧＨＩ"
EOF
status=0
"$TAVOC" config make bad.toml -o bad.tvo 2> bad.err || status=$?
check "errors give status 1" test "$status" = 1
check "nothing written" test ! -e bad.tvo
cat > want.err <<'EOF'
bad.toml:2: error: base_font_size: 60 is outside 0 to 48
bad.toml:4: error: screen size 20000 x 480 is outside 64 to 4096 per side and 3840 x 2160 in all (screen_size_code 9 uses screen_width and screen_height)
bad.toml:6: error: text_area_x takes a number
bad.toml:7: error: unknown key game_titel (did you mean game_title?)
bad.toml:8: error: default_name_1: the text takes 18 bytes in Shift-JIS; the field holds 16
EOF
check "error messages" diff want.err <(grep error: bad.err)

# Warnings: the record is written, exit status 0.
cat > quiet.toml <<'EOF'
screen_size_code = 0
base_font_size = 0
char_pitch = 24
row_pitch = 30
line_chars = 20
text_rows = 3
text_area_width = 500
default_g91 = 0
EOF
status=0
"$TAVOC" config make quiet.toml -o quiet.tvo 2> quiet.err || status=$?
check "warnings give status 0" test "$status" = 0
check "written" test -f quiet.tvo
cat > want.err <<'EOF'
quiet.toml:2: warning: base_font_size is 0: the story text is drawn at no size and cannot be read
quiet.toml: warning: no text area: text_area_width x text_area_height is 500 x 0
quiet.toml: warning: all volumes are 0 (default_g90 to default_g94): nothing is heard until the player raises them
EOF
check "warning messages" diff want.err quiet.err

finish
