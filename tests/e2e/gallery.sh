# The gallery and the selection tree through the whole engine, headless:
# gallery flags marked by the story and kept in save00.sav, the CG viewer
# (plates, grey and colour thumbnails, the picture show), a scene entry
# replayed as a recollection and back to its viewer, SELTREE FULL, and a
# scene chosen in the tree replayed and the tree back. Judged by
# --dump-state, the bytes of save00.sav, pixels, and goldens.
#
# TAVO_UPDATE_GOLDEN=1 writes the screenshots over the goldens instead (look
# at them before committing).
source "$(dirname "$0")/lib.sh" "$@"
P="$WORK/pics"
mkdir -p "$P" "$WORK/data"

need_japanese_font

# --- Pictures of a 640 x 480 game ------------------------------------------------
# Viewer pages: plain and highlighted; the plate over unseen entries; the
# CG pictures (each a colour of its own) and their thumbnails.
"$MKBOX" 640 480 ff101830 "$P/VPAGE.png" 0 440 640 40 ff303050
"$MKBOX" 640 480 ff4060c0 "$P/VPAGEH.png" 0 440 640 40 ff6080e0
"$MKBOX" 100 75 ff802020 "$P/VPLATE.png" 10 10 80 55 ff401010
"$MKBOX" 100 75 ff20c020 "$P/THA.png"
"$MKBOX" 100 75 ff2020c0 "$P/THB.png"
"$MKBOX" 100 75 ffc0c020 "$P/THS.png"
# A digit strip: band i (20 x 20) is blue i x 16.
"$MKBOX" 20 200 ff000000 "$P/DIGITS.png" $(for i in 0 1 2 3 4 5 6 7 8 9; do printf '0 %d 20 20 ff0000%x0 ' $((20 * i)) $i; done)
"$MKBOX" 640 480 ffff0000 "$P/CGA1.png"
"$MKBOX" 640 480 ff00ff00 "$P/CGA2.png"
"$MKBOX" 640 960 ff0000ff "$P/CGA3.png" 0 0 640 100 ffffffff
"$MKBOX" 640 480 ffffff00 "$P/CGB1.png"
"$MKBOX" 40 20 ff00ffff "$P/TT1.png"
"$MKBOX" 40 20 ffff00ff "$P/TT2.png"
"$MKBOX" 40 20 ffffff80 "$P/TT3.png"
"$MKBOX" 1280 480 ffff8000 "$P/CGW.png"
# A variant-counter strip: band i (10 x 10) is ff10XX20, XX = 20 x i; ":" is band 10.
"$MKBOX" 10 110 ff000000 "$P/SABUND.png" $(for i in 0 1 2 3 4 5 6 7 8 9 10; do printf '0 %d 10 10 ff10%02x20 ' $((10 * i)) $((20 * i)); done)
# A frame with a clear middle for the name list's entries.
"$MKBOX" 100 75 ffff80ff "$P/VPLATE2.png" 10 10 80 55 00000000
# Quick button 13 (return to the title, or end a replay): 40 x 30.
"$MKBOX" 40 30 ffe02080 "$P/SYS_QB13A.png"
# The tree: level pages, node marker and mask (a node's area is 200 x 40).
"$MKBOX" 640 480 ff202020 "$P/CP01.png"
"$MKBOX" 640 480 ff203020 "$P/CH1P.png"
"$MKBOX" 640 480 ff302020 "$P/CH1C1.png"
for b in CP01 CH1P CH1C1; do
  "$MKBOX" 200 40 ff808080 "$P/${b}_MASK.png"
  "$MKBOX" 200 40 80ffffff "$P/${b}_ONM.png"
done
"$MKBOX" 80 30 ff406080 "$P/ST_EXIT.png"
"$MKBOX" 80 30 ff80c0ff "$P/ST_EXIT_ONM.png"
"$MKBOX" 30 30 ff604020 "$P/PG_L.png"
"$MKBOX" 30 30 ff604020 "$P/PG_R.png"
for k in 1 2 3; do
  "$MKBOX" 30 30 ff206040 "$P/PG_P$k.png"
  "$MKBOX" 30 30 ff40c080 "$P/PG_P${k}_ONM.png"
done
"$MKBOX" 60 40 ffe0a000 "$P/SCPIC.png"
# The character viewer: two backgrounds, the figures (CH_A_C2 missing), its
# panel, rows, arrows and buttons.
"$MKBOX" 640 480 ff304050 "$P/BGROOM.png"
"$MKBOX" 640 480 ff5080c0 "$P/BGSKY.png"
"$MKBOX" 200 400 ffc04040 "$P/CH_A_U1.png" 60 60 80 40 ffffffff
"$MKBOX" 200 400 ffc04040 "$P/CH_A_U2.png" 60 60 80 40 ff000000
"$MKBOX" 200 400 ff40c040 "$P/CH_A_C1.png" 60 60 80 40 ffffffff
"$MKBOX" 240 200 c0202020 "$P/charview_panel.png"
"$MKBOX" 160 30 ff404060 "$P/charview_item.png"
"$MKBOX" 30 30 ff8080ff "$P/charview_left.png"
"$MKBOX" 30 30 ffc0c0ff "$P/charview_left_on.png"
"$MKBOX" 30 30 ff8080ff "$P/charview_right.png"
"$MKBOX" 30 30 ffc0c0ff "$P/charview_right_on.png"
"$MKBOX" 80 40 ff806040 "$P/charview_hide.png"
"$MKBOX" 80 40 ffc09060 "$P/charview_hide_on.png"
"$MKBOX" 80 40 ff608040 "$P/charview_back.png"
"$MKBOX" 80 40 ff90c060 "$P/charview_back_on.png"
"$ARCHIVE" create --kind picture -o "$WORK/tv_gra.tvo" "$P"/*.png >/dev/null

# --- Data scripts ------------------------------------------------------------------
# Viewer 1: CG with thumbnails; entry 1 has three pictures, entry 2 one.
# Viewer 2: scenes; entry 1 replays SCENE from its start (E10), entry 2
# its label PART2 (E11, unseen).
cat > "$WORK/data/_view.S" <<'EOF'
#RULE_VIEWER
:VIEW_0
{
M1,0,440,100,480
M2,100,440,200,480
TRACKS,450,400,TT1,TT2,TT3
TR_LIMITED,2,30
TR_PREV,400,440,440,480
TR_NEXT,440,440,480,480
}
:VIEW_1
{
TYPE,0
GRA,VPAGE,VPAGEH
PLATE,VPLATE
THM_SIZE,100,75
1,50,50
2,200,50
SET,1
CAPTION,300,10,300,40
CAP_FONTSIZE,24
PER_NUM,DIGITS
PER_POS,500,10
EXIT,540,440,640,480
P1,300,440,340,480
{
1:THA,CGA1,CGA2,↓CGA3
2:THB,CGB1
}
}
:VIEW_2
{
TYPE,1
GRA,VPAGE,VPAGEH
PLATE,VPLATE
THM_SIZE,100,75
1,50,50
2,200,50
3,350,50
4,500,50
{
1:10,SCENE,FIRST,THS
2:11,SCENE.PART2,SECOND,THS
3:12,SCENE.PART3,THIRD,THS
4:13,SCENE.PART4,FOURTH,THS
}
}
:VIEW_4
{
TYPE,0
GRA,VPAGE,VPAGEH
THM_SIZE,100,75
FADETYPE,1
1,50,50
{
1:THA,◎CGW
}
}
:VIEW_5
{
TYPE,2
PLATE2,VPLATE2
THM_SIZE,100,75
1,50,50
2,200,50
3,350,50
{
GRA,VPAGE,VPAGEH
01:ALICE
01:BOB
}
}
:VIEW_6
{
TYPE,0
GRA,VPAGE,VPAGEH
PLATE2,VPLATE2
THM_SIZE,100,75
SABUN_TYPE,2
SABUN_FONT,SABUND
SABUN_POS,100,0
1,50,50
2,200,50
{
1:THA,TT1,TT2
2:THB,TT3
}
}
:VIEW_3
{
TYPE,4
GRA,ROOM,BGROOM,SKY,BGSKY
CHARA,HERO,CH_A,RIVAL,CH_B
CHR_PANEL,390,20
CHR_TXT_OFS,2
SEL_X,395,430,595,30
SEL_Y,30,45
EXIT,550,430,630,470
HIDE,460,430,540,470
{
BODY,UNIFORM,_U,CASUAL,_C
FACE,SMILE,1,ANGRY,2
}
{
CONDITION,20
BODY,ANY,_U
FACE,ANY,1
}
}
EOF
# The tree: chapter 1 with two sub-pages (one divider); sub-page 0 holds
# choice 1 with three scenes, sub-page 1 choice 2 with one.
cat > "$WORK/data/seltree.S" <<'EOF'
#RULE_ETC
EXIT:540,440,620,470
PAGE:400,10,560,10,440,10,480,10,520,10
DESC1:10,5,20,10,22,16
DESC2:10,5,18
DESC3:70,5,18
●100,50,50,CHAPTER ONE\NTHE START,CH1P
○110,50,60,CHOICE A,CH1C1
・120,50,60,SCENE A1,SCENE,SCPIC,400,300
・121,50,110,SCENE A2,SCENE.PART2
・122,50,160,SCENE A3,SCENE
▲0,0,0,DIVIDER
○111,50,60,CHOICE B,CH1C1
・123,50,60,SCENE B1,SCENE
●101,50,100,CHAPTER TWO,CH1P
EOF
# The replayed scene: sets V5 and ends (END at one call level); from PART2
# it sets V6 and jumps away, which ends a replay too; from PART3 it ends by
# EXIT_KAISO. PART4 opens the window and waits for the player.
cat > "$WORK/data/SCENE.S" <<'EOF'
!V5=V5+1
@SLEEP 1000
@END
:PART2
!V6=1
@JMP _start
:PART3
!V7=1
@EXIT_KAISO
!V7=2
@END
:PART4
@WIN_OPEN 0
:WAIT4
!V8=V8+1
@SLEEP 1000
@GO WAIT4
EOF

# game NAME: _start.S from stdin (UTF-8), with the data scripts.
game() {
  local dir="$WORK/$1"
  rm -rf "$dir"
  mkdir -p "$dir/src" "$dir/cmp"
  printf '_DEF\n' > "$dir/src/_DEF.S"
  iconv -f UTF-8 -t CP932 > "$dir/src/_start.S"
  for f in "$WORK/data/"*.S; do iconv -f UTF-8 -t CP932 "$f" > "$dir/src/$(basename "$f")"; done
  pack_scripts "$dir"
  # The window at (0, 400); quick button 13 at (10, 10) in it.
  "$MKCONFIG" --width 640 --height 480 --set 516=0 --set 518=24 --set16 540=0 --set16 542=400 \
    --set16 672=10 --set16 674=10 -o "$dir/_CONFIG.TVO"
  cp "$WORK/tv_gra.tvo" "$dir/"
}
# play GAME FRAMES INPUT [NAME]: $WORK/NAME.json and NAME.png (the last frame).
play() {
  local game="$1" frames="$2" input="$3" name="${4:-$1}"
  printf '%s\n' "$input" > "$WORK/$name.input"
  tavo --headless --debug --config-dir "$WORK/cfg-$name" --frames "$frames" --dump-state "$WORK/$name.json" \
    --screenshot "$WORK/$name.png" --input "$WORK/$name.input" "$WORK/$game" 2> "$WORK/$name.err" \
    || fail "$name: tavo exited $?"
}
pixel() { local name="$1"; shift; $PNG pixel "$WORK/$name.png" "$@"; }
shots() { local name="$1"; shift; for f in "$@"; do printf '%s screenshot %s/%s_%s.png\n' "$f" "$WORK" "$name" "$f"; done; }
golden() { golden_match "$1" "$2" "$GOLDEN/$1.png"; }
# gallery_byte GAME N: byte N of the gallery flag area of the game's save00.sav.
gallery_byte() { od -An -tu1 -j $((65540 + $2)) -N1 "$WORK/$1/save/save00.sav" | tr -d ' '; }
eflags_byte() { od -An -tu1 -j $((68100 + $2)) -N1 "$WORK/$1/save/save00.sav" | tr -d ' '; }
IDLE=':idle
@SLEEP 1000
@GO idle'

# --- Gallery flags: the story shows CGA2; the viewer unlocks its entry ------------
game cg <<EOF
@BG CGA2,0
@VIEWER 1
!V1=1
$IDLE
EOF
play cg 40 "$(shots cg 30 38)
32 click 250 80"
is cg '[.GameState,.E[]]' '[5,998]'
check "PLATE covers the unseen entry, the seen one shows grey" test "$(pixel cg_30 205 55 250 90 100 80)" = "7f1f1f 3f0f0f 555555"
check "the completion 3 of 4 is 075 from the digit strip" test "$(pixel cg_30 510 20 530 20 550 20)" = "000000 000070 000050"
check "the unseen entry cannot be chosen" $PNG same "$WORK/cg_30.png" "$WORK/cg_38.png"
golden gallery_cg_page "$WORK/cg_30.png"
# Entry 1 is pictures 0..2, entry 2 picture 3: bits 0, 1, 2 set, 3 not.
check "save00.sav holds the whole first entry seen" test "$(gallery_byte cg 0)" = 7
check "and E998" test "$(eflags_byte cg 124)" = 64

# --- The viewer: colour where pointed at, the picture show, the right button ------
# Slot 1 pointed at shows its thumbnail in colour and "3 / 3"; a click shows
# the seen pictures in order (the first grows from the slot over 16
# frames); CGA3 ("↓") starts at the top and pans down while the pointer
# stands below the middle; after the last the show ends; the right button
# closes the viewer and the story goes on.
play cg 200 "$(shots show 33 42 60 64 70 68 120 140)
30 move 100 80
34 click 100 80
62 click 320 240
66 click 320 240
130 click 320 240
140 move 100 80
144 rclick 100 80" show
is show '[.GameState,.V[1],.S[1]]' '[1,1,0]'
check "a pointed-at slot shows its thumbnail in colour" test "$(pixel show_33 100 80)" = 1fbf1f
check "the show begins with the first picture" test "$(pixel show_60 320 240)" = ff0000
check "a click shows the second" test "$(pixel show_64 320 240)" = 00ff00
check "the third starts at its top" test "$(pixel show_68 320 50)" = ffffff
check "and pans down" test "$(pixel show_120 320 50)" = 0000ff
check "after the last the page is back" test "$(pixel show_140 320 240)" = 101830
golden gallery_show_grow "$WORK/show_42.png"

# --- The name list ----------------------------------------------------------------
# Its page is the set's own GRA; every name takes the next slot (slots 1 and 2,
# not 3) with status 2: PLATE2 framed in the page and the highlighted page,
# pointable, lit from the highlighted page; a click on a name does nothing.
game names <<EOF
@VIEWER 5
!V1=1
$IDLE
EOF
play names 60 "$(shots names 30 40)
36 move 250 80
38 click 250 80" names
check "the names' slots are framed by PLATE2, the third slot is empty" \
  test "$(pixel names_30 52 52 100 80 202 52 352 52)" = "fe7ffe 101830 fe7ffe 101830"
check "a pointed-at name is lit from the highlighted page" test "$(pixel names_40 250 80 202 52 100 80)" = "4060c0 fe7ffe 101830"
is names '[.GameState,.V[1]]' '[5,0]'

# --- Variant counters from a strip ---------------------------------------------------
# The story saw TT1: entry 1 (PLATE2 given, so not unlocked whole) has seen
# 1 of 2, entry 2 none of 1. Each counter "seen:total" ends at slot x + 100,
# glyph by glyph from the strip.
game sabun <<EOF
@GRA_ENTRY TT1
@VIEWER 6
$IDLE
EOF
play sabun 30 "$(shots sabun 25)" sabun
# (Pasted with alpha 255, a channel c comes out as c x 255 >> 8.)
check "entry 1 counts 1:2 ending at its slot x + 100" test "$(pixel sabun_25 125 55 135 55 145 55 150 55)" = "0f131f 0fc71f 0f271f 101830"
check "entry 2 counts 0:1" test "$(pixel sabun_25 275 55 285 55 295 55)" = "0f001f 0fc71f 0f131f"

# --- A highlight the pointer leaves fades out over 16 frames ----------------------
# Slot 1's thumbnail is grey 55 when not pointed at and colour bf pointed at
# (green channel); the pointer leaves it at frame 40. Viewer 4 gives FADETYPE:
# there the colour goes at once.
play cg 70 "$(shots fade 41 48 60)
30 move 100 80
40 move 320 240" fade
g41=$(pixel fade_41 100 80 | cut -c3-4) g48=$(pixel fade_48 100 80 | cut -c3-4)
check "just after leaving, the highlight is nearly whole" test $((16#$g41)) -gt $((16#b0))
check "halfway it is half faded" test $((16#$g48)) -gt $((16#60)) -a $((16#$g48)) -lt $((16#b0))
check "after 16 frames it is gone" test "$(pixel fade_60 100 80)" = 555555
game fadetype <<EOF
@GRA_ENTRY CGW
@VIEWER 4
$IDLE
EOF
play fadetype 50 "$(shots fadetype 35 41)
30 move 100 80
40 move 320 240" fadetype
check "with FADETYPE the highlight is there while pointed at" test "$(pixel fadetype_35 100 80)" = 1fbf1f
check "and gone the frame the pointer leaves" test "$(pixel fadetype_41 100 80)" = 555555

# --- A scene entry replays and comes back to its viewer ----------------------------
game scene <<EOF
!E10=1
@VIEWER 2
!V1=1
$IDLE
EOF
# Entry 2 (E11 not set) cannot be chosen; entry 1 replays SCENE one call
# level deep with S1 = 2 and saving off (S0 = 2) while its SLEEP runs.
play scene 110 "30 click 250 80
34 click 100 80" replaying
is replaying '[.GameState,.S[1],.S[0],.Script,.CallStackDepth,.V[5]]' '[1,2,2,"SCENE",1,1]'
# Its END at one call level ends the replay: the viewer is back (GameState
# 5) with S1 = 0; the right button then closes it and the story goes on.
play scene 330 "$(shots back 200)
30 click 100 80
250 rclick 100 80" replayed
check "the scene viewer's page is back after the replay" test "$(pixel back_200 320 240 100 80)" = "101830 bfbf1f"
is replayed '[.GameState,.S[1],.V[5],.V[1],.Script,.CallStackDepth]' '[1,0,1,1,"_START",0]'
play scene 200 "30 click 100 80" backinviewer
is backinviewer '[.GameState,.S[1],.V[5],.V[1]]' '[5,0,1,0]'
# Quick button 13 during a replay asks "Do you want to exit?"; no goes on
# with the scene, yes ends the replay and the viewer comes back.
game quick <<EOF
!E13=1
@VIEWER 2
!V1=1
$IDLE
EOF
play quick 200 "30 click 520 80
60 click 30 420
70 click 460 296
100 click 30 420
110 click 180 296" quickend
is quickend '[.GameState,.S[1],.V[8],.V[1],.CallStackDepth]' '[5,0,2,0,0]'
# The window menu's "回想終了" (under "Exit") asks the same question; yes
# ends the replay, and the item is gone with it.
play quick 200 "30 click 520 80
60 menu 回想終了
70 click 180 296
100 menu 回想終了" menuend
is menuend '[.GameState,.S[1],.V[1],.CallStackDepth]' '[5,0,0,0]'

# --- The selection tree ------------------------------------------------------------
# FULL marks every node (the divider's E0 too) and opens nothing.
game full <<EOF
@SELTREE FULL
!V1=1
$IDLE
EOF
play full 20 "" full
is full '[.GameState,.V[1],.E]' '[1,1,[0,100,101,110,111,120,121,122,123]]'

# Chapter 1, choice A and its scene A1 reached. Level 0 lists the chapters
# (chapter 2 masked); level 1 the choices of sub-page 0 with the counter
# [01/03] and the sub-page arrows and buttons; level 2 the scenes (A2 and A3
# masked, A1 with its picture). A1 replays and the tree comes back at level
# 2; the right button climbs a level at a time, EXIT closes the tree.
game tree <<EOF
!E100=1
!E110=1
!E120=1
@SELTREE
!V1=1
$IDLE
EOF
play tree 440 "$(shots tree 60 80 100 130 320 335 345)
70 click 60 60
90 click 60 70
110 click 60 70
330 rclick 60 70
340 rclick 60 70
342 move 300 300
350 click 560 450" tree
check "the replayed scene's tree page comes back as it was" $PNG same "$WORK/tree_100.png" "$WORK/tree_320.png"
check "the right button climbs to level 1 with its sub-page" $PNG same "$WORK/tree_80.png" "$WORK/tree_335.png"
check "and to level 0" $PNG same "$WORK/tree_60.png" "$WORK/tree_345.png"
check "the replay shows S000 while the scene runs" test "$(pixel tree_130 300 300)" = 000000
check "an unreached chapter is masked" test "$(pixel tree_60 150 120)" = 808080
golden tree_level0 "$WORK/tree_60.png"
golden tree_level1 "$WORK/tree_80.png"
golden tree_level2 "$WORK/tree_100.png"
is tree '[.GameState,.V[1],.V[5],.S[1],.Script,.CallStackDepth]' '[1,1,1,0,"_START",0]'

# --- Sizes of 0 take the system screens' font size (528) ----------------------
# With 528 = 16 and a text font of 24, a first DESC1 line of size 0 and a
# caption of CAP_FONTSIZE 0 are drawn as those of size 16.
for size in 0 16; do
  for what in tree cap; do
    if [ $what = tree ]; then body='!E100=1
@SELTREE'; else body='@BG CGA2,0
@VIEWER 1'; fi
    game "$what$size" <<EOF
$body
$IDLE
EOF
    sed -i "s/^DESC1:10,5,20,/DESC1:10,5,$size,/" "$WORK/$what$size/src/seltree.S"
    sed -i "s/^CAP_FONTSIZE,24/CAP_FONTSIZE,$size/" "$WORK/$what$size/src/_view.S"
    pack_scripts "$WORK/$what$size"
    "$MKCONFIG" --width 640 --height 480 --set 516=0 --set 518=24 --set16 528=16 -o "$WORK/$what$size/_CONFIG.TVO"
  done
  play "tree$size" 40 "" "tree$size"
  play "cap$size" 40 "30 move 100 80" "cap$size"
done
check "a DESC line of size 0 is drawn at 528's size" $PNG same "$WORK/tree0.png" "$WORK/tree16.png"
check "a caption of CAP_FONTSIZE 0 is drawn at 528's size" $PNG same "$WORK/cap0.png" "$WORK/cap16.png"
# The white letters within a rectangle (inclusive): at least one pixel.
white_in() {
  python3 -c "import sys; sys.path.insert(0, '$HERE'); import pngtool
w, h, bpp, px = pngtool.read_pixels('$1')
print(sum(1 for y in range($3, $5 + 1) for x in range($2, $4 + 1) if min(px[(y * w + x) * bpp:(y * w + x) * bpp + 3]) > 0xc0))"
}
check "the chapter's first line is drawn" test "$(white_in "$WORK/tree16.png" 60 55 300 75)" -gt 0
check "the caption is drawn" test "$(white_in "$WORK/cap16.png" 300 10 599 49)" -gt 0

# JMP and EXIT_KAISO in a replay end it as END does; outside a replay
# EXIT_KAISO does nothing.
game ends <<EOF
!E11=1
!E12=1
@EXIT_KAISO
!V2=1
@VIEWER 2
!V1=1
$IDLE
EOF
play ends 300 "30 click 250 80
150 click 400 80" ends
is ends '[.GameState,.S[1],.V[1],.V[2],.V[6],.V[7],.CallStackDepth]' '[5,0,0,1,1,1,0]'

# --- GRA_ENTRY, SEENFLAG and FULLOPEN in save00.sav -----------------------------
# The list: CGA1 0, CGA2 1, CGA3 2 (its marker removed), CGB1 3.
game flags <<EOF
@GRA_ENTRY CGB1
@SEENFLAG 1,CGA2,CGA3
@SEENFLAG 1,CGA3,CGA1
@SEENFLAG 0,CGA3,CGA3
!V1=1
$IDLE
EOF
play flags 10 "" flags
check "GRA_ENTRY and SEENFLAG set their gallery flags (a reversed range nothing)" test "$(gallery_byte flags 0)" = 10
is flags '[.V[1],.E]' '[1,[998]]'
game open <<EOF
@FULLOPEN
!V1=1
$IDLE
EOF
play open 10 "" open
check "FULLOPEN sees every CG picture" test "$(gallery_byte open 0)" = 255
is open '[.V[1],.E]' '[1,[10,11,12,13,998]]'

# --- The track player of the common block ----------------------------------------
# Its title image shows the current track; track 2 waits for E30, so TR_NEXT
# goes 1, 3 and TR_PREV from 3 back to 1.
play cg 80 "$(shots tracks 45 55 65)
40 click 460 460
50 click 460 460
60 click 420 460" tracks
check "the track player goes 1, 3 and back to 1, past the locked 2" \
  test "$(pixel tracks_45 460 410) $(pixel tracks_55 460 410) $(pixel tracks_65 460 410)" = "00ffff ffff80 00ffff"

# --- A picture fitted to the screen's width ("◎") and the wheel ---------------
# CGW is 1280 x 480: fitted it is 640 x 240 in the middle; each notch
# towards the player enlarges it by a tenth of its size, up to its own;
# each notch away from the player shrinks it, down to the screen's width.
game zoom <<EOF
@GRA_ENTRY CGW
@VIEWER 4
$IDLE
EOF
play zoom 130 "$(shots zoom 70 95 125)
40 click 100 80
72 wheel -1
75 wheel -1
78 wheel -1
81 wheel -1
84 wheel -1
87 wheel -1
100 wheel 1
103 wheel 1
106 wheel 1
109 wheel 1
112 wheel 1
115 wheel 1
118 wheel 1" zoom
check "fitted to the width it leaves the top free" test "$(pixel zoom_70 320 100 320 240)" = "101830 ff8000"
check "the wheel towards the player enlarges it to its own size" test "$(pixel zoom_95 320 20 0 240)" = "ff8000 ff8000"
check "the wheel away from the player shrinks it back to the screen's width" $PNG same "$WORK/zoom_70.png" "$WORK/zoom_125.png"

# --- The character viewer -------------------------------------------------------------
# HERO in uniform smiling over the room. The body's right arrow gives the
# casual clothes; their angry face does not exist, so the face's right arrow
# passes over it back to smiling; back in uniform the face's arrow gives the
# angry face; RIVAL is locked ("？？？"), so the character's right arrow
# passes over it to HERO again (body and face from the first); the
# background's left arrow wraps to the sky; EXIT closes the viewer.
game chara <<EOF
@BG BGROOM,0
@VIEWER 3
!V1=1
$IDLE
EOF
play chara 200 "$(shots cv 48 58 68 78 88 98 108)
50 click 610 75
60 click 610 120
70 click 610 75
80 click 610 120
90 click 610 30
100 click 410 165
104 move 300 300
170 click 590 450" chara
is chara '[.GameState,.V[1]]' '[1,1]'
# The figure stands in the middle, 220..420 x 80..480; 280..360 x 140..180
# is its face.
cv() { pixel "cv_$1" 320 160 320 400 20 300; }
check "the first figure is HERO in uniform, smiling, in the room" test "$(cv 48)" = "ffffff c04040 304050"
check "the body's arrow gives the casual clothes" test "$(cv 58)" = "ffffff 40c040 304050"
check "a missing face is passed over" test "$(cv 68)" = "ffffff 40c040 304050"
check "the face's arrow gives the angry face" test "$(cv 88)" = "000000 c04040 304050"
check "a locked character is passed over" test "$(cv 98)" = "ffffff c04040 304050"
check "the background wraps to the sky" test "$(cv 108)" = "ffffff c04040 5080c0"
golden character_viewer "$WORK/cv_108.png"

finish
