// Sound: the channels (music, voice, one-shot effect, system sounds,
// looping effects, background voice, extra sounds), the volume roles of
// both volume layouts, mute switches, window focus, fades in frames and the
// per-frame UpdateSound. Volumes are re-applied every frame.
//
// Names are Shift-JIS texts as the scripts give them.
#pragma once

#include <string>

constexpr int kLoopChannels = 8;
constexpr int kSystemSoundSlots = 4;
constexpr int kExtraSounds = 8;
constexpr int kVoicePatterns = 32;
constexpr int kVolumeChannels = 10;
constexpr int kFadeFull = 65536;
constexpr int kMusicFadeCounter = 3000;

enum SoundRole {
  kRoleMaster = 0,
  kRoleMusic = 1,
  kRoleVoice = 2,
  kRoleEffect = 3,
  kRoleLoopEffect = 4,
  kRoleSystem = 5,
  kRoleBackgroundVoice = 6,
  kSoundRoles = 7,
};

struct LoopEffectChannel {
  int handle = -1;
  int fadeLevel = kFadeFull;  // 0..65536
  int fadeStep = 0;           // per frame
  int baseLevel = 0;
};

struct SoundState {
  int started = 0;            // InitSound brought the output up
  int soundActive = 1;
  int windowActive = 1;       // the activity seen last frame

  int music = -1;             // Ogg music handle
  int musicFade = 0;          // Ogg fade counter, 3000 down to 0
  int musicFadeStep = 0;

  int voice = -1;
  int voiceLevel = 256;       // CharacterLevel of the voice
  int effect = -1;
  int systemSounds[kSystemSoundSlots] = {-1, -1, -1, -1};
  int systemRing = 0;
  LoopEffectChannel loops[kLoopChannels];
  std::string loopEffectName; // the last looping effect started (saves)
  int crossFadeChannel = 0;
  int backgroundVoice = -1;
  int backgroundVoiceLevel = 256;
  std::string backgroundVoiceName;  // set by the BGCV command, kept for saves
  int extra[kExtraSounds] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::string extraNames[kExtraSounds];
  int extraFromEffects[kExtraSounds] = {};

  // From the layout settings ("_system"): the ten-channel layout's channel
  // of each role and channel defaults, and the voice-name patterns.
  int roleChannel[kSoundRoles] = {};
  int channelDefault[kVolumeChannels] = {};
  std::string voicePatterns[kVoicePatterns];

  std::string lastReport;     // the last "CV:"/"SE:" report, Shift-JIS
};
extern SoundState gSound;

// ---- Levels and switches ---------------------------------------------------
int RoleLevel(int role);
int AudibleLevel(int level);
// SoundActive and no panic picture: whether anything may be heard.
bool SoundAudible();
int CharacterVoiceMuted(const std::string& name);
int CharacterLevel(const std::string& name);

// ---- Start-up and the frame ------------------------------------------------
void InitSound();
void UpdateSound();
void ApplyVolumes();
void ReapplyMutes();

// ---- Channels -----------------------------------------------------------------
void PlayMusic(int track);
void FadeOutMusic(int step);
void PauseMusic();
void ResumeMusic();
// The music as a player shows it: 0 stopped, 1 playing, 2 paused.
int MusicPlayState();
void PlayVoice(const std::string& name);
void StopVoice();
int IsVoicePlaying();
void PlayEffect(const std::string& name);
void StopEffect();
void FadeOutEffect();
int IsEffectPlaying();
void PlaySystemSound(int n);
void PlayLoopEffect(const std::string& name, int channel);
void FadeInLoopEffect(const std::string& name, int channel, int length);
void FadeOutLoopEffect(int channel, int length);
void CrossFadeLoopEffect(const std::string& name, int length);
void StopLoopEffect(int channel);
void PlayBackgroundVoice(const std::string& name);
void PlayExtraSound(const std::string& name);
void StopExtraSounds();

// File lookup: a kit sound handle, or -1. fromEffects tells which archives
// an extra sound came from.
int OpenVoiceFile(const std::string& name);
int OpenEffectFile(const std::string& name);

// Frees every handle and clears the state (tests).
void ResetSound();

// ---- Script variables ----------------------------------------------------------
// The S and G registers are the interpreter's (S and G in script.h); the
// script error report goes through here.
void SoundReportError(const std::string& sjisMessage);
// Clears the S and G banks (tests).
void ResetSoundVariables();
