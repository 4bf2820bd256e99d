// tavo demo: placeholder start script until the real demo game lands.
:top
@BG title
‚Ü‚¾ƒfƒ‚‚Í€”õ’†‚Å‚·B
@SLEEP 1000
@GO top
