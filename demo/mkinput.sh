#!/usr/bin/env bash
# Writes the input scripts that play the demo headless (frames are 60 Hz
# frames from the start of the run):
#   demo/play.input            the whole game as scripts/dev demo shows it:
#                              start, a name typed at Hina's question, a
#                              save through the save screen, the popup
#                              menu, the backlog and the configuration
#                              screen (cancelled), then the park and
#                              "好きだと伝える": ending 1
#   demo/play-end2.input       start, the default name, the hill and
#                              "黙って星を見上げる": ending 2
#   demo/route-save.input      the first half of the test's route: as
#                              play.input up to the configuration screen,
#                              whose "タイトルへ" goes back to the title, then
#                              "おわる" and yes: the engine ends
#   demo/route-continue.input  the second half: "つづきから", the save of the
#                              first half, a quick save and a quick load
#                              (quick buttons), then on to ending 1
# Screenshots are named by what they show and land where the engine was
# started (scripts/dev demo: build/demo-shots; tests/e2e/demo.sh compares
# some with its goldens).
#
# The story is read by clicks every 40 frames, alternately at two points:
# one lies in a region of the town map, the other in a button of the last
# choice list, and neither in anything else that takes a click. A click
# that only ends a transition is made up for by the next one at the same
# point two clicks later. So the same clicks advance the text and pick the
# route, and after the ending the title waits, since the clicks miss its
# buttons. Run this again when the layout of the title, the screens, the map
# or the choices changes, or when the story's timing does (the frame
# numbers below are the one place for it).
set -euo pipefail
cd "$(dirname "$0")"

# Places on the screen (1280 x 720).
START="400 530" CONTINUE="640 530" QUIT="880 606"        # title menu
GALLERY="880 530" TREE="640 606"
QB_SAVE="540 524" QB_QSAVE="712 524" QB_QLOAD="798 524"  # quick buttons
QB_LOG="884 524" QB_CONFIG="1142 524"
PANEL1="340 195"                                          # first slot panel
CFG_CANCEL="420 624" CFG_TITLE="860 624"                  # configuration screen
YES="480 440"                                             # confirmation panel
NEUTRAL="640 300"                                         # takes no click but the page's

# How many story clicks each route takes to leave its ending's last page
# (the click that starts the credits), and how long the credits then roll
# before the title is back.
ENDING1_CLICKS=55 ENDING2_CLICKS=44
ROLL_FRAMES=2160

ev() { echo "$*"; }
# press FRAME X Y: the pointer moves there, and clicks 4 frames later.
press() { ev "$1 move $2 $3"; ev "$(($1 + 4)) click $2 $3"; }
shot() { ev "$1 screenshot $2"; }

# The title, start, and Hina's question: with a name, it is typed and
# confirmed; without, Enter keeps the default.
opening() {
  ev "110 move $START"
  shot 119 title.png
  ev "130 click $START"
  ev "200 click $NEUTRAL"
  ev "240 click $NEUTRAL"
  ev "280 click $NEUTRAL"
  if [ -n "${1:-}" ]; then ev "300 text $1"; fi
  shot 319 name-entry.png
  ev "330 key 28"
}

# Each screen once, from the quick buttons and the right button: the save
# screen (a save into the first panel), the popup, the backlog and the
# configuration screen, left open at frame 640.
screens() {
  press 396 $QB_SAVE
  ev "430 move $PANEL1"
  shot 439 save-screen.png
  ev "440 click $PANEL1"
  shot 469 saved.png
  ev "470 rclick $NEUTRAL"
  ev "496 move $NEUTRAL"
  ev "500 rclick $NEUTRAL"
  shot 509 popup.png
  ev "520 rclick $NEUTRAL"
  press 540 $QB_LOG
  shot 579 backlog.png
  ev "580 rclick $NEUTRAL"
  press 600 $QB_CONFIG
  shot 639 config.png
}

# story FIRST X1 Y1 X2 Y2 CLICKS [more]: CLICKS clicks from frame FIRST on,
# a screenshot a frame before each, named by frame; then no click while the
# credits roll (a click would hurry them), a screenshot of them half-way and
# of the title after them, and the end of the run, unless "more" follows:
# then CLEARED_AT is the frame where the cleared title waits.
story() {
  local first="$1" x1="$2" y1="$3" x2="$4" y2="$5" clicks="$6" more="${7:-}" n fr x y
  for ((n = 0; n < clicks; n++)); do
    fr=$((first + 40 * n))
    if ((n % 2 == 0)); then x=$x1 y=$y1; else x=$x2 y=$y2; fi
    shot $((fr + 3)) "$(printf 'story-%04d.png' $((fr + 3)))"
    ev "$fr move $x $y"
    ev "$((fr + 4)) click $x $y"
  done
  fr=$((first + 40 * (clicks - 1) + 4))
  ev "# the credits roll from the click at frame $fr"
  shot $((fr + 800)) credits.png
  shot $((fr + ROLL_FRAMES - 1)) title-cleared.png
  CLEARED_AT=$((fr + ROLL_FRAMES))
  if [ -z "$more" ]; then ev "$CLEARED_AT quit"; fi
}

# cleared: from the cleared title at CLEARED_AT, the gallery (its picture
# page, closed by the right button) and the story tree (the chapter, the
# wish; three right clicks climb out), then the end of the run.
cleared() {
  local t=$CLEARED_AT
  press $t $GALLERY
  ev "$((t + 80)) move 400 350"
  shot $((t + 100)) gallery.png
  ev "$((t + 110)) rclick 640 300"
  press $((t + 200)) $TREE
  press $((t + 240)) 640 340
  press $((t + 280)) 640 440
  ev "$((t + 320)) move 400 260"
  shot $((t + 340)) tree.png
  for k in 0 10 20; do ev "$((t + 350 + k)) rclick 400 260"; done
  ev "$((t + 480)) quit"
}

write() {  # FILE WHAT, the events on stdin
  { echo "# Generated by demo/mkinput.sh: $2."; sort -s -n -k1,1; } > "$1"
}

{ opening はると; screens; press 640 $CFG_CANCEL; story 700 700 470 640 60 $ENDING1_CLICKS more; cleared; } |
  write play.input "the whole game to ending 1 and its credits, every screen once, then the gallery and the tree"
{ opening; story 400 1030 220 640 140 $ENDING2_CLICKS; } |
  write play-end2.input "the default name, the hill, silence: ending 2"
{
  opening はると; screens
  press 640 $CFG_TITLE
  shot 669 title-question.png
  press 680 $YES
  ev "800 move $QUIT"
  ev "804 click $QUIT"
  shot 839 quit-question.png
  press 840 $YES
  # Only a running engine would take this: "つづきから" opens the load screen.
  press 940 $CONTINUE
  ev "1040 quit"
} | write route-save.input "name, save, the screens, back to the title and quit"
{
  press 110 $CONTINUE
  ev "160 move $PANEL1"
  shot 169 load-screen.png
  ev "170 click $PANEL1"
  press 200 $YES
  shot 259 loaded.png
  press 276 $QB_QSAVE
  shot 299 quick-saved.png
  press 336 $QB_QLOAD
  story 400 700 470 640 60 $ENDING1_CLICKS more
  cleared
} | write route-continue.input "continue from the save to ending 1, its credits, the gallery and the tree"
