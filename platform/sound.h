// The kit's sound output: a software mixer with a fixed output format
// (44100 Hz, stereo, 16-bit), sounds decoded from Ogg Vorbis, WAV or MP3
// files (by game path, so folder archives work) or from memory, and
// streaming buffers that the engine fills itself (the WADY music player).
//
// The mixer runs on SDL audio in a window, and on the virtual clock in a
// headless run: each presented frame renders exactly 44100 / 60 sample
// frames into a null sink, optionally captured to a WAV file.
//
// Handles are 32-bit integers, -1 for none. Results: 0 success, -1 failure.
// Volumes are in hundredths of a decibel: 0 full, -10000 silent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kit {

constexpr int kMixRate = 44100;
constexpr int kMixChannels = 2;
// Samples per channel mixed for one presented frame in a headless run.
constexpr int kHeadlessFramesPerPresent = kMixRate / 60;
constexpr int kSilentCentibels = -10000;

// ---------------------------------------------------------------------------
// The output. Headless: always succeeds (null sink, plus the WAV capture of
// KitOptions::audioOut when set). Window: opens SDL audio; -1 when no device
// answers, and the engine then runs silent. Sounds can be loaded and played
// without an open output; they are simply never heard.
int OpenSoundOutput();
void CloseSoundOutput();      // also finishes the WAV capture
bool SoundOutputOpen();

// ---------------------------------------------------------------------------
// Sounds: one handle is one playable instance.

// Loads a whole file through the file layer and prepares its decoder.
// The play type and the last argument exist for the engine's call shape
// (LoadSound (path, 3, -1)) and are not used.
int LoadSound(const std::string& gamePath, int bufferCount = 3, int unused = -1);
// Keeps its own copy of the bytes. Format by content: "OggS", "RIFF....WAVE",
// else MP3.
int LoadSoundFromMemory(const uint8_t* data, size_t size);
int DeleteSound(int sound, int unused = 0);
void DeleteAllSounds();

enum PlayType { kPlayNormal = 0, kPlayBack = 1, kPlayLoop = 3 };
// kPlayLoop repeats forever (from the loop start after the first pass);
// anything else plays once. fromStart 0 resumes where it stopped.
int PlaySoundHandle(int sound, int playType, int fromStart = 1);
int StopSoundHandle(int sound);
int IsSoundPlaying(int sound);            // 1 playing, 0 not, -1 bad handle
// Level 0..255, linear in amplitude: 255 full, 0 silent.
int SetSoundVolume(int level, int sound);
// The level last set by SetSoundVolume; 255 for a new sound, -1 after
// SetSoundVolumeCentibels, -2 for a bad handle.
int GetSoundVolume(int sound);
int SetSoundVolumeCentibels(int sound, int centibels);
int GetSoundVolumeCentibels(int sound);   // kSilentCentibels - 1 for a bad handle
// -10000 (left only) .. 0 (centre) .. 10000 (right only), in hundredths of
// a decibel taken from the other side.
int SetSoundPan(int sound, int pan);
// A looping sound restarts here instead of at its beginning; -1 clears.
int SetSoundLoopStartMs(int milliseconds, int sound);
int SetSoundLoopStartFrame(int64_t frame, int sound);
// Sample frames of the source at its own rate, and that rate (-1 bad handle).
int64_t SoundLengthFrames(int sound);
int SoundSampleRate(int sound);

// ---------------------------------------------------------------------------
// Streaming buffers: a ring of 16-bit PCM the caller fills, played once or
// looping, with a byte play position (what is being heard now).

int CreateStreamBuffer(int channels, int sampleRate, int bytes);
int ReleaseStreamBuffer(int stream);
// Lock, copy, unlock in one call. The range must lie inside the buffer.
int WriteStreamBuffer(int stream, int offset, const void* data, int bytes);
int SetStreamPosition(int stream, int byteOffset);
int GetStreamPosition(int stream);        // -1 bad handle
int PlayStreamBuffer(int stream, int looping);
int StopStreamBuffer(int stream);
int IsStreamPlaying(int stream);          // 1, 0, -1 bad handle
int SetStreamVolume(int stream, int centibels);

// ---------------------------------------------------------------------------
// Queued sounds: stereo frames at kMixRate that the caller appends as it
// decodes them (a movie's sound). They play in order; a queue that runs dry
// plays silence and stays playing. PlaySoundHandle resumes a queue where it
// stopped (it has no start to go back to); StopSoundHandle pauses it;
// volume and DeleteSound as for any sound.

int CreateQueuedSound();
int QueueSoundFrames(int sound, const int16_t* frames, int count);
// Appended but not yet mixed; -1 bad handle.
int64_t QueuedSoundFrames(int sound);
// Forgets everything queued (a seek).
int ClearQueuedSound(int sound);

// ---------------------------------------------------------------------------
// The mixer itself. Renders `frames` stereo frames of everything playing
// into out (interleaved L R) and advances it. The backends call it; tests
// call it to hear exactly what would be played.
void MixAudio(int16_t* out, int frames);
// Headless: mix one presented frame into the sink (the kit calls this from
// FlipScreen while the output is open).
void MixHeadlessFrame();
// Sample frames mixed so far since the output opened (tests).
int64_t MixedFrames();

// Blocking waits of the sound fades (1 ms steps): in a window the device
// mixes meanwhile, so the fade is heard. A headless run has no device time
// to wait for, so these return at once and the run stays deterministic.
void WaitSoundMs(int milliseconds);

// Centibels to a Q16 amplitude factor (65536 = full, 0 at -10000 or less).
int32_t CentibelsToGain(int centibels);

// Forgets every sound and stream and closes the output (tests).
void ResetSound();

}  // namespace kit
