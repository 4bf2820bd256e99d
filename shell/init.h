// Start-up sequence and the game-state reset shared with GAMEINIT.
#pragma once

// Clears the per-play state: banks, text colours, sprite placement presets,
// window geometry registers.
void ResetGameState();
// S55..S84 and S170..S174 back to the values ResetGameState gives them.
void RestoreSpritePresets();
