// Budgets for what a game folder may make the engine take. Game folders come
// from anywhere; a few damaged bytes can claim pictures of billions of pixels
// or entries of gigabytes. Every decoded picture, movie frame and entry read
// whole is checked here before memory is taken. Real games stay far below
// these limits (their screens are at most a few thousand pixels wide).
#pragma once

#include <cstdint>
#include <string>

namespace kit {

// One picture budget for every decoder: PackedPicture, JPEG, PNG, BMP,
// movie frames, and every soft or kit image the engine makes.
constexpr int kMaxPictureSide = 16384;
constexpr uint64_t kMaxPictureBytes = uint64_t{256} << 20;  // 4 bytes a pixel: 64 Mi pixels
constexpr uint64_t kMaxPicturePixels = kMaxPictureBytes / 4;

// A file or archive entry read whole into memory (pictures, sounds, scripts,
// folder-archive entries). Movies and WADY music are streamed, not read whole.
constexpr uint64_t kMaxEntryBytes = uint64_t{256} << 20;

// Decoders answer this (instead of -1 for damaged data) when a picture
// claims more than the budget; callers treat both as a damaged picture.
constexpr int kOverBudget = -2;

// True when a picture of width x height, 4 bytes a pixel, fits the budget.
// Sides of 0 or less never fit.
bool PictureFitsBudget(int64_t width, int64_t height);
// Why a picture does not fit, for messages: "W x H pixels, beyond the
// limit of 16384 per side and 256 MiB".
std::string PictureBudgetText(int64_t width, int64_t height);

}  // namespace kit
