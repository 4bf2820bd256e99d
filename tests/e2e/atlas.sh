# The glyph atlas file _FONTSET.TVO through the whole engine, headless: a
# start with the same font settings reads it; changing any setting that
# changes the glyphs (boldness, the heart, the Y adjustment, plain
# rendering, the installed face the font name resolves to) rebuilds it and
# changes the text on the screen. With no font covering Japanese the engine
# says which package to install instead of showing blank text, unless an
# atlas made before still serves. A game folder that cannot be written keeps
# its atlas in the user's cache.
source "$(dirname "$0")/lib.sh" "$@"
G="$WORK/game"
CFG="$WORK/cfg"
mkdir -p "$G/src" "$G/cmp" "$CFG"

if ! fc-list :lang=ja family | grep -q IPAMincho || ! fc-list :lang=ja family | grep -q IPAGothic; then
  echo "skipped: the IPA fonts are not installed (fonts-ipafont-mincho, fonts-ipafont-gothic)"
  exit 0
fi
GOTHIC_DIR=$(dirname "$(fc-list :family=IPAGothic file | head -1 | cut -d: -f1)")

# A 320 x 120 game in full-screen text mode, mincho at 16, showing kanji,
# kana and the diamond that the heart option replaces.
# config [--set OFFSET=BYTE...]
config() {
  "$MKCONFIG" --width 320 --height 120 --set 516=0 --set 518=16 --set16 560=24 --set16 562=28 \
    --set16 564=12 --set16 566=3 --set16 576=300 --set16 578=100 --set16 580=10 --set16 582=0 \
    "$@" -o "$G/_CONFIG.TVO"
}
config
printf 'TVN1\x10\x00\x00\x00\0\0\0\0\0\0\0\0' > "$G/tv_gra.tvo"
printf '_DEF\n' > "$G/src/_DEF.S"
iconv -f UTF-8 -t CP932 > "$G/src/_start.S" <<'SRC'
@TW_MODE 1
漢字とかな◆カナ
SRC
pack_start "$G"

# run NAME [ENV...]: 20 frames, the last one to NAME.png (only "nofont"
# may end, with status 1, as a start-up that cannot show text); the atlas file's
# inode to NAME.inode (a rebuilt file is a new file, renamed into place).
run() {
  local name="$1" expect=0 status=0
  shift
  if [ "$name" = nofont ]; then expect=1; fi
  (if [ $# -gt 0 ]; then export "$@"; fi; tavo --headless --config-dir "$CFG" --frames 20 --screenshot "$WORK/$name.png" "$G" \
    >"$WORK/$name.out" 2>"$WORK/$name.err") || status=$?
  [ "$status" -eq "$expect" ] || fail "$name: tavo exited $status, expected $expect"
  stat -c %i "$G/_FONTSET.TVO" >"$WORK/$name.inode" 2>/dev/null || echo none >"$WORK/$name.inode"
}
same_file() { [ "$(cat "$WORK/$1.inode")" = "$(cat "$WORK/$2.inode")" ]; }
# setting NAME VALUE: one value of the game's key in the settings store
# (the store's only section: the atlas build wrote the font settings there).
setting() {
  local ini="$CFG/registry.ini"
  if grep -q "^$1=" "$ini"; then sed -i "s/^$1=.*/$1=$2/" "$ini"; else echo "$1=$2" >>"$ini"; fi
}

run base
check "the first start builds the atlas" test -s "$G/_FONTSET.TVO"
check "the first start runs quietly" test ! -s "$WORK/base.err"
run again
check "a start with the same settings reads the file" same_file base again
check "and shows the same text" $PNG same "$WORK/base.png" "$WORK/again.png"

# Each step changes one setting more; each must rebuild and show other glyphs.
prev=again
step() {  # NAME [ENV...]
  local name="$1"
  shift
  run "$name" "$@"
  check "$name: the atlas is rebuilt" test "$(cat "$WORK/$prev.inode")" != "$(cat "$WORK/$name.inode")"
  check "$name: the text looks different" sh -c "! $PNG same '$WORK/$prev.png' '$WORK/$name.png'"
  prev="$name"
}
setting FONT_BOLD 1
step bold
setting FONT_Y_ADJ 3
step yadj
config --set 612=1
step heart
# The same name, "ＭＳ 明朝", but only the gothic face is installed.
cat > "$WORK/gothic.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>$GOTHIC_DIR</dir><cachedir>$WORK/fc-cache</cachedir></fontconfig>
CONF
step face FONTCONFIG_FILE="$WORK/gothic.conf"
setting FONT_PRIMITIVE 1
step primitive FONTCONFIG_FILE="$WORK/gothic.conf"

# No font covering Japanese at all.
cat > "$WORK/empty.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><cachedir>$WORK/fc-cache</cachedir></fontconfig>
CONF
# The atlas made before still serves: nothing is rebuilt, the text is there.
run nofont_kept FONTCONFIG_FILE="$WORK/empty.conf"
check "no font, but an atlas made before: it is read" same_file primitive nofont_kept
check "no font, but an atlas made before: the same text" $PNG same "$WORK/primitive.png" "$WORK/nofont_kept.png"
check "no font, but an atlas made before: nothing to say" test ! -s "$WORK/nofont_kept.err"
# Without an atlas the engine names the package to install and stops.
rm "$G/_FONTSET.TVO"
run nofont FONTCONFIG_FILE="$WORK/empty.conf"
check "no font: the player is told which package to install" grep -q "apt install fonts-ipafont" "$WORK/nofont.err"
check "no font: no blank atlas is written" test "$(cat "$WORK/nofont.inode")" = none

# An installed game: its folder cannot be written, so the atlas is kept in
# the user's cache (a folder of its own per game folder) and read from there
# at the next start; the game folder's own atlas still wins when it matches.
# ro_run DIR NAME: 20 frames of the game in DIR, the folder read-only.
ro_run() {
  local dir="$1" name="$2"
  # The cache, and the saves that go to the user's data, stay in $WORK.
  local cmd=(env XDG_CACHE_HOME="$WORK/cache" XDG_DATA_HOME="$WORK/data" timeout -k 10 "$TAVO_RUN_LIMIT" "$TAVO"
    --headless --debug --config-dir "$WORK/rocfg" --frames 20 --screenshot "$WORK/$name.png" "$dir")
  if [ "$(id -u)" != 0 ]; then
    chmod a-w "$dir"
    "${cmd[@]}" 2>"$WORK/$name.err" || fail "$name: tavo failed"
    chmod u+w "$dir"
  else
    # As root a mode does not stop writing: a read-only mount does.
    unshare --mount sh -c 'mount --bind -o ro "$0" "$0" && exec "$@"' "$dir" "${cmd[@]}" 2>"$WORK/$name.err" ||
      fail "$name: tavo failed"
  fi
}
if [ "$(id -u)" != 0 ] || unshare --mount true 2>/dev/null; then
  for d in "$WORK/installed" "$WORK/elsewhere/installed"; do
    mkdir -p "$d"
    cp "$G/_CONFIG.TVO" "$G/tv_gra.tvo" "$G/tv_scr.tvo" "$d/"
  done
  ro_run "$WORK/installed" ro1
  cached=$(ls "$WORK"/cache/tavo/installed-*/_FONTSET.TVO 2>/dev/null || true)
  check "read-only: nothing is written in the game folder" test ! -e "$WORK/installed/_FONTSET.TVO"
  check "read-only: the atlas is in the user's cache, named after the game folder" test -s "$cached"
  check "read-only: --debug says where the atlas is kept" grep -q "glyph atlas is kept in $cached" "$WORK/ro1.err"
  stamp=$(stat -c %i.%Y.%Z "$cached")
  ro_run "$WORK/installed" ro2
  check "read-only: the next start reads the cached atlas" test "$(stat -c %i.%Y.%Z "$cached")" = "$stamp"
  check "read-only: and shows the same text" $PNG same "$WORK/ro1.png" "$WORK/ro2.png"
  ro_run "$WORK/elsewhere/installed" ro3
  check "read-only: a game folder of the same name elsewhere has an atlas of its own" \
    test "$(ls "$WORK"/cache/tavo/installed-*/_FONTSET.TVO | wc -l)" = 2
  # The game brings its own matching atlas: it is taken, nothing is cached.
  mv "$cached" "$WORK/installed/_FONTSET.TVO"
  ro_run "$WORK/installed" ro4
  check "read-only: the game folder's own atlas wins" test ! -e "$cached"
  check "read-only: and shows the same text" $PNG same "$WORK/ro1.png" "$WORK/ro4.png"
else
  echo "skipped: no way to make a game folder read-only here (root without mount namespaces)"
fi

finish
