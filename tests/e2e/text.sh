# The message window as the player sees it, against golden screenshots: a
# page of Japanese text in window modes 0, 1 and 2 with the speaker's name
# plate, names put in, the line-start rule, read text in its own colour, and
# the seven appearance effects part-way through a page.
#
# TAVO_UPDATE_GOLDEN=1 writes the screenshots over the goldens instead (look
# at them before committing).
source "$(dirname "$0")/lib.sh" "$@"
CFG="$WORK/cfg"
mkdir -p "$CFG"

# The goldens were made with the IPA fonts; other fonts draw other pixels.
if ! fc-list :lang=ja family | grep -q IPAMincho; then
  echo "skipped: the IPA Mincho font is not installed (fonts-ipafont-mincho)"
  exit 0
fi

set16() { echo "--set $1=$(( $2 & 255 )) --set $(( $1 + 1 ))=$(( ($2 >> 8) & 255 ))"; }

# A 480 x 320 game: mincho at 16 (cells 28 x 38), a 20-character grid with
# continuation indent, the window at (10, 180), a name plate above it, a
# four-cell click-wait mark, the default second name 太郎, read text coloured.
make_config() {
  local args=(--width 480 --height 320 -o "$1/_CONFIG.TVO")
  args+=(--set 516=0 --set 518=16 --set 522=1 --set 1571=1)
  args+=($(set16 528 20) $(set16 530 26) $(set16 532 20) $(set16 534 3))
  args+=($(set16 540 10) $(set16 542 180) $(set16 544 420) $(set16 546 100) $(set16 548 20) $(set16 550 16))
  args+=($(set16 560 20) $(set16 562 28) $(set16 564 20) $(set16 566 9))
  args+=($(set16 576 440) $(set16 578 280) $(set16 580 20) $(set16 582 20))
  args+=(--set 589=4 --set 590=6 $(set16 616 430) $(set16 618 108))
  args+=($(set16 596 12) $(set16 598 -30) $(set16 600 140) $(set16 602 36) $(set16 604 8) $(set16 606 -4))
  args+=(--set 1544=220)
  # 太郎 in Shift-JIS as the default of NAME2.
  args+=(--set 208=0x91 --set 209=0xBE --set 210=0x98 --set 211=0x59)
  "$MKCONFIG" "${args[@]}"
}

make_pictures() {
  local dir="$1" pics="$WORK/pics"
  mkdir -p "$pics"
  $PNG box "$pics/sys_tw.png" 460 130 203050c8 a0b4ffff
  $PNG box "$pics/sys_np.png" 150 30 502048d8 ffc0e0ff
  $PNG box "$pics/sys_clickw.png" 48 12 00000000 00000000 4
  $PNG box "$pics/tw_custom.png" 300 120 104020d0 80ff80ff
  "$ARCHIVE" create --kind picture -o "$dir/tv_gra.tvo" "$pics"/*.png
}

# game NAME: an empty game folder with config and pictures; scripts follow.
game() {
  local dir="$WORK/$1"
  rm -rf "$dir"
  mkdir -p "$dir/src" "$dir/cmp"
  make_config "$dir"
  make_pictures "$dir"
}
# script NAME: _start.S from stdin (UTF-8), compiled and packed.
script() {
  local dir="$WORK/$1"
  rm -f "$dir"/cmp/*.CMP
  printf '_DEF\n' > "$dir/src/_DEF.S"
  iconv -f UTF-8 -t CP932 > "$dir/src/_start.S"
  pack_scripts "$dir"
}
# shot NAME FRAMES [INPUT]: runs the game headless, the last frame to $WORK/NAME.png.
shot() {
  local name="$1" frames="$2" input="${3:-}" out="$WORK/$1.png" dir="${GAMEDIR:-$WORK/$1}"
  local args=(--headless --config-dir "$CFG" --frames "$frames" --screenshot "$out")
  if [ -n "$input" ]; then printf '%s\n' "$input" > "$WORK/$name.input"; args+=(--input "$WORK/$name.input"); fi
  tavo "${args[@]}" "$dir" 2> "$WORK/$name.err" || fail "$name: tavo exited $?"
}
# golden NAME [SHOT]: the screenshot against tests/e2e/golden/NAME.png.
golden() {
  local name="$1" got="${2:-$WORK/$1.png}"
  if [ "${TAVO_UPDATE_GOLDEN:-0}" = 1 ]; then
    cp "$got" "$GOLDEN/$name.png"
    echo "updated: $name"
  elif [ ! -e "$GOLDEN/$name.png" ]; then
    fail "$name: no golden"
  else
    check "$name matches its golden" $PNG same "$got" "$GOLDEN/$name.png"
  fi
}

# --- Window mode 0: speaker, names, the line-start rule, read text ------------
# Line 3 puts あ in the row's last place with 。 after it: both go down.
game page
script page <<'EOF'
:top
>＄１
＄１は窓の外を見た。\
「今日はいい天気ですね、$1さん。」\
いろはにほへとちりぬるをわかよたれそあ。と続く。
@GO top
EOF
# Frame 60: the page unread and fully shown, the click mark turning. The
# click at 70 closes it; the same page comes back as read text.
shot page 140 "$(printf '60 screenshot %s\n70 click 240 160' "$WORK/page_unread.png")"
golden text_mode0_unread "$WORK/page_unread.png"
golden text_mode0_read "$WORK/page.png"
check "the atlas file was written in the game folder" test -s "$WORK/page/_FONTSET.TVO"

# --- Window mode 1: full-screen text, no window picture ----------------------
# The plate sits where S194, S195 put it from the screen's corner; ASCII and
# a bracketed word are drawn as they stand, one column a letter.
game full
script full <<'EOF'
@TW_MODE 1
!S194=300
!S195=10
>花子
＄１、こっちへ来て。\
ABCと[タグ]もそのまま見える。
EOF
shot full 60
golden text_mode1 "$WORK/full.png"

# --- Window mode 2: the custom window of CHG_TW ------------------------------
game custom
script custom <<'EOF'
@CHG_TW tw_custom,90,30,16,14,260,90,20,-30,240,96
>$1
小さな窓に文字が並ぶ。
EOF
shot custom 60
golden text_mode2 "$WORK/custom.png"

# --- The appearance effects, at the same frame of the same page --------------
game fx
for effect in 0 1 2 3 4 5 6; do
  script fx <<EOF
!S23=$effect
漢字とかなが一字ずつ現れる様子。
EOF
  # Each run starts unread: the read-text flags of the run before live in
  # the game's save folder.
  rm -rf "$WORK/fx/save"
  GAMEDIR="$WORK/fx" shot "fx$effect" 7
  golden "text_effect$effect" "$WORK/fx$effect.png"
done
# One font, one atlas: the later runs read _FONTSET.TVO rather than build it.
check "effect runs share one atlas" test -s "$WORK/fx/_FONTSET.TVO"

finish
