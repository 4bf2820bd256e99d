/*
 * Drives every sound channel from script commands and the per-frame update. Each Play function
 * finds a file through OpenVoiceFile or OpenEffectFile, keeps the kit handle in the shared gSound
 * state and sets its volume through AudibleLevel and RoleLevel. Levels and mute switches come from
 * G registers, read through one of two layouts that the ten-channel setting chooses; track numbers
 * and play flags live in S registers. UpdateSound runs once per frame after InitSound has set
 * started: it follows window focus, steps the Ogg music fade and the looping fades, re-applies
 * volumes and frees finished extra sounds. ReapplyMutes restarts or stops channels after a switch
 * changes.
 */
#include "sound/sound.h"

#include <cstdio>

#include "archive/file.h"
#include "interpreter/script.h"
#include "platform/kit.h"
#include "platform/sound.h"
#include "state/gamemain.h"
#include "state/global.h"
#include "util/sub.h"
#include "sound/wady.h"

// Shared by every function here. A handle of -1 means the slot holds no sound, and ResetSound
// replaces the whole struct.
SoundState gSound;

namespace {

// " がない" in Shift-JIS.
const std::string kMissing = " \x82\xaa\x82\xc8\x82\xa2";

// S and G numbers used here.
constexpr int kSLoopLowering = 2;   // looping effects lowered while a voice plays
constexpr int kSNamesChanged = 6;
constexpr int kSRefreshRate = 16;
constexpr int kSPlayOnce = 17;
constexpr int kSTrackPlaying = 808;
constexpr int kSTrackAsked = 851;

// With this setting on, roles map through roleChannel to the ten levels G(71)..G(80) and the mute
// bits of G(81); otherwise levels sit in G(90)..G(94) and switches in G(53) and G(95)..G(98).
bool TenChannel() { return gGlobal.config.tenChannelVolumes != 0; }
bool FiveChannelSwap() { return gGlobal.config.fiveChannelLayout != 0; }

// A channel index outside 0..9 falls back to channel 0, so G(71 + channel) stays within 71..80.
int RoleChannel(int role) {
  const int c = gSound.roleChannel[role];
  return c >= 0 && c < kVolumeChannels ? c : 0;
}

// Bit n of G(81) mutes channel n; e.g. G(81) = 5 mutes channels 0 and 2.
bool ChannelMuted(int channel) { return (static_cast<uint32_t>(G(81)) >> channel) & 1u; }

// Ten-channel layout: the master's channel or the role's own is muted.
bool TenMuted(int role) { return ChannelMuted(RoleChannel(kRoleMaster)) || ChannelMuted(RoleChannel(role)); }

bool GOn(int n) { return G(n) != 0; }

// In the five-channel layout G(53) mutes everything, and looping effects have no switch of their
// own. In the ten-channel layout voice, system and background voice also count as muted at level
// 0.
bool MusicMuted() { return TenChannel() ? TenMuted(kRoleMusic) : (GOn(95) || GOn(53)); }
bool VoiceMuted() { return TenChannel() ? (TenMuted(kRoleVoice) || RoleLevel(kRoleVoice) == 0) : (GOn(96) || GOn(53)); }
bool EffectMuted() { return TenChannel() ? TenMuted(kRoleEffect) : (GOn(97) || GOn(53)); }
bool SystemMuted() { return TenChannel() ? (TenMuted(kRoleSystem) || RoleLevel(kRoleSystem) == 0) : (GOn(98) || GOn(53)); }
bool LoopMuted() { return TenChannel() ? TenMuted(kRoleLoopEffect) : GOn(53); }
// In the five-channel layout cross-fades follow the system switch G(98), while LoopMuted follows
// only G(53).
bool CrossFadeMuted() { return TenChannel() ? TenMuted(kRoleLoopEffect) : (GOn(98) || GOn(53)); }
bool BackgroundVoiceMuted() {
  return TenChannel() ? (TenMuted(kRoleBackgroundVoice) || RoleLevel(kRoleBackgroundVoice) == 0) : (GOn(96) || GOn(53));
}

bool ConfigScreenOpen() { return gGamemain.systemScreen == sysscreen::kConfig; }

// An empty pattern matches nothing, so unset voice names and patterns never mute a name or set its
// level.
bool Contains(const std::string& name, const std::string& part) {
  return !part.empty() && name.find(part) != std::string::npos;
}

// Refresh rate for fades in frames; a rate of 0 would divide by zero, so
// it counts as 60.
int RefreshRate() {
  const int r = S(kSRefreshRate);
  return r > 0 ? r : 60;
}

// kind is "CV: " or "SE: ". Its first letter picks the resource kind passed to
// ReportMissingResource.
void Report(const char* kind, const std::string& name) {
  SoundReportError(std::string(kind) + name + kMissing);
  ReportMissingResource(kind[0] == 'C' ? "voice" : "sound", name);
}

// Negative handles are ignored, so callers may set levels on empty channels.
void SetLevel(int handle, int level) {
  if (handle >= 0) kit::SetSoundVolume(level, handle);
}

// The handle always ends at -1, even when it was already empty.
void Delete(int* handle) {
  if (*handle >= 0) kit::DeleteSound(*handle);
  *handle = -1;
}

// Lowers the volume in 33 steps of 1 ms, then stops and deletes.
void FadeOutAndDelete(int* handle, int level) {
  if (*handle < 0) return;
  // Starts from the audible level, so a sound silenced by focus or the panic screen stays silent;
  // e.g. from = 200 steps 200, 193, ... 6, 0. The loop blocks for about 33 ms.
  const int from = AudibleLevel(level);
  for (int n = 32; n >= 0; --n) {
    kit::SetSoundVolume(n * from / 32, *handle);
    kit::WaitSoundMs(1);
  }
  kit::StopSoundHandle(*handle);
  Delete(handle);
}

// Only a result of 1 from the kit counts as playing.
bool Playing(int handle) { return handle >= 0 && kit::IsSoundPlaying(handle) == 1; }

// fromSet is the archive set's prefix for this slot; e.g. with no set, index 0 of "tv_se" gives
// "tv_se\\" and index 2 gives "tv_se3\\".
std::string FolderPrefix(const std::string& fromSet, const char* base, int index) {
  if (!fromSet.empty()) return fromSet;
  // Before the archive set is opened the default folder names apply.
  return index == 0 ? std::string(base) + "\\" : std::string(base) + std::to_string(index + 1) + "\\";
}

// Track 7 becomes tv_ogm\\BGM07.OGG; the result is a kit handle, negative when the file is
// missing.
int LoadMusicFile(int track) {
  char path[32];
  std::snprintf(path, sizeof path, "tv_ogm\\BGM%02d.OGG", track);
  return kit::LoadSound(path, 3, -1);
}

void StopOggMusic() {
  if (gSound.music >= 0) kit::StopSoundHandle(gSound.music);
  Delete(&gSound.music);
}

bool MusicPlaying() {
  // With Wady music the stream state counts, 0 being stopped; otherwise the Ogg handle is asked.
  if (ArchiveSet().UseWadyMusic) return gWady.musicState != 0;
  return Playing(gSound.music);
}

// Stops the looping effects but keeps the name, so they can come back.
void StopLoopsKeepingName() {
  // StopLoopEffect clears loopEffectName, so the name is saved and restored around it for
  // ResumeMusic and ReapplyMutes to restart later.
  const std::string name = gSound.loopEffectName;
  StopLoopEffect(0);
  gSound.loopEffectName = name;
}

void RestartTrack() {
  // S(808) is cleared first because PlayMusic ignores a request for the track already marked as
  // playing.
  const int track = S(kSTrackPlaying);
  if (track == 0) return;
  S(kSTrackPlaying) = 0;
  PlayMusic(track);
}

// The G number holding the master level of the layout in use.
int MasterLevelVariable() { return TenChannel() ? 71 + RoleChannel(kRoleMaster) : 90; }

// Lengths are in ms, with 0 meaning 2000; e.g. 1000 ms at rate 60 gives 16 frames, and a length
// below one frame gives 0 steps.
int FadeSteps(int length) { return (length != 0 ? length : 2000) / RefreshRate(); }

bool LoopChecksFail(const std::string& name) {
  // True when a looping effect must not start: its name matches a muted character, the loop switch
  // is on, or the loop level is 0.
  return CharacterVoiceMuted(name) || LoopMuted() || RoleLevel(kRoleLoopEffect) == 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Levels

int RoleLevel(int role) {
  // Any role outside the known ones gives 0 in both layouts. In the five-channel layout the swap
  // setting exchanges which of G(93) and G(94) serves looping effects and system sounds.
  if (TenChannel()) {
    if (role < 0 || role >= kSoundRoles) return 0;
    return G(71 + RoleChannel(role));
  }
  switch (role) {
    case kRoleMaster: return G(90);
    case kRoleMusic: return G(91);
    case kRoleVoice: return G(92);
    case kRoleEffect: return G(93);
    case kRoleBackgroundVoice: return G(94);
    case kRoleLoopEffect: return G(FiveChannelSwap() ? 93 : 94);
    case kRoleSystem: return G(FiveChannelSwap() ? 94 : 93);
    default: return 0;
  }
}

// soundActive falls to 0 when the window loses focus, unless G(57) keeps sound on.
bool SoundAudible() { return gSound.soundActive == 1 && gGamemain.systemScreen != sysscreen::kPanic; }

// Scales by the master level over 256; e.g. level 200 with master 128 gives 100, and 0 whenever
// nothing may be heard.
int AudibleLevel(int level) { return SoundAudible() ? level * RoleLevel(kRoleMaster) / 256 : 0; }

int CharacterVoiceMuted(const std::string& name) {
  // Returns 1 when the name contains a character voice name whose bit is set in G(70), or a voice
  // pattern whose bit is set in G(45); e.g. G(70) = 2 checks only voiceNames[1].
  const uint32_t characters = static_cast<uint32_t>(G(70));
  for (int i = 0; i < kVoiceCharacters; ++i) {
    if (((characters >> i) & 1u) && Contains(name, gGlobal.config.voiceNames[i])) return 1;
  }
  const uint32_t patterns = static_cast<uint32_t>(G(45));
  for (int i = 0; i < kVoicePatterns; ++i) {
    if (((patterns >> i) & 1u) && Contains(name, gSound.voicePatterns[i])) return 1;
  }
  return 0;
}

int CharacterLevel(const std::string& name) {
  // The first pattern contained in the name gives its level from G(10 + index); with no match 256
  // leaves the role level unchanged after the callers' division by 256.
  for (int i = 0; i < kVoicePatterns; ++i) {
    if (Contains(name, gSound.voicePatterns[i])) return G(10 + i);
  }
  return 256;
}

// ---------------------------------------------------------------------------
// File lookup

int OpenVoiceFile(const std::string& name) {
  // Media appended for the name come before the folders. Folders are tried from the last slot down
  // to slot 0, so a later set overrides an earlier one; slot 1 is skipped while G(59) is set.
  const std::string appended = ExtractAppendMedia(name, 0);
  if (!appended.empty()) return kit::LoadSound(appended, 3, -1);
  for (int i = kFolderArchiveCount - 1; i >= 0; --i) {
    if (i == 1 && G(59) != 0) continue;
    const int h = kit::LoadSound(FolderPrefix(ArchiveSet().VoicePrefix[i], "tv_cv", i) + name + ".ogg", 3, -1);
    if (h >= 0) return h;
  }
  return -1;
}

int OpenEffectFile(const std::string& name) {
  // A name containing .MP3 in any case is used as it stands, others get .ogg; effect folders 2, 1
  // and 0 are tried in that order.
  const bool mp3 = UpperAscii(name).find(".MP3") != std::string::npos;
  for (int i = 2; i >= 0; --i) {
    const int h = kit::LoadSound(FolderPrefix(ArchiveSet().EffectPrefix[i], "tv_se", i) + name + (mp3 ? "" : ".ogg"), 3, -1);
    if (h >= 0) return h;
  }
  return -1;
}

// ---------------------------------------------------------------------------
// Music

void PlayMusic(int track) {
  // The asked track is stored even before sound starts, so ResumeMusic can play it later. Track 0
  // stops the music, and asking again for the playing track does not restart it.
  S(kSTrackAsked) = track;
  if (!gSound.started) return;
  if (track == 0) {
    if (ArchiveSet().UseWadyMusic) StopWady();
    else StopOggMusic();
    S(kSTrackPlaying) = 0;
    return;
  }
  if (track == S(kSTrackPlaying)) return;
  if (ArchiveSet().UseWadyMusic) {
    StopWady();
    S(kSTrackPlaying) = track;
    // The track stays marked as playing even when muted; a nonzero result from PlayArchivedMusic
    // is reported as a missing track.
    if (!MusicMuted() && PlayArchivedMusic(track) != 0) ReportMissingResource("music track", std::to_string(track));
    return;
  }
  StopOggMusic();
  S(kSTrackPlaying) = track;
  // Muted music still records the track in S(808), from which RestartTrack starts it when unmuted.
  if (MusicMuted() || (TenChannel() && RoleLevel(kRoleMusic) == 0)) return;
  gSound.music = LoadMusicFile(track);
  if (gSound.music < 0) {
    ReportMissingResource("music track", std::to_string(track));
    return;
  }
  // Loop start points exist only for tracks 1..32; other tracks loop from 0 ms.
  const int loopMs = track >= 1 && track <= 32 ? gGlobal.config.oggLoopStartMs[track - 1] : 0;
  kit::SetSoundLoopStartMs(loopMs, gSound.music);
  SetLevel(gSound.music, AudibleLevel(RoleLevel(kRoleMusic)));
  // With S(17) set the track plays once instead of looping. A new track cancels any running fade.
  kit::PlaySoundHandle(gSound.music, S(kSPlayOnce) != 0 ? kit::kPlayBack : kit::kPlayLoop);
  gSound.musicFade = 0;
}

void FadeOutMusic(int step) {
  // The playing mark is cleared at once, so asking for the same track restarts it. For Ogg, step
  // is how much the 3000 counter drops per frame; e.g. step 100 fades over 30 frames in
  // UpdateSound. Step 0 or a stopped handle starts no fade.
  S(kSTrackPlaying) = 0;
  if (ArchiveSet().UseWadyMusic) {
    FadeOutWady(step);
    return;
  }
  if (Playing(gSound.music) && step != 0) {
    gSound.musicFade = kMusicFadeCounter;
    gSound.musicFadeStep = step;
  }
}

void PauseMusic() {
  // Only a Wady stream can pause; without one nothing happens, loops included. StopLoopEffect(0)
  // stops every loop channel.
  if (gWady.stream < 0) return;
  PauseWady();
  StopLoopEffect(0);
}

int MusicPlayState() {
  if (ArchiveSet().UseWadyMusic) return gWady.musicState;
  return MusicPlaying() ? 1 : 0;
}

void ResumeMusic() {
  // Replays the asked track when nothing plays, resumes a paused Wady stream and restarts the
  // remembered looping effect on channel 0.
  if (!MusicPlaying()) PlayMusic(S(kSTrackAsked));
  if (gWady.musicState == 2) ResumeWady();
  if (!gSound.loopEffectName.empty()) PlayLoopEffect(gSound.loopEffectName, 0);
}

// ---------------------------------------------------------------------------
// Voice and effects

void PlayVoice(const std::string& name) {
  // An empty name stops the current voice and plays nothing.
  if (CharacterVoiceMuted(name) || VoiceMuted()) return;
  gSound.voiceLevel = CharacterLevel(name);
  if (gSound.voice >= 0) kit::StopSoundHandle(gSound.voice);
  Delete(&gSound.voice);
  if (name.empty()) return;
  int h = -1;
  // While S(6) is set the name with X appended is tried first, then the plain name.
  if (S(kSNamesChanged) != 0) h = OpenVoiceFile(name + "X");
  if (h < 0) h = OpenVoiceFile(name);
  if (h < 0) {
    Report("CV: ", name);
    return;
  }
  gSound.voice = h;
  // The background voice is silenced while the voice plays; UpdateSound and StopVoice bring it
  // back.
  SetLevel(gSound.backgroundVoice, 0);
  SetLevel(h, AudibleLevel(RoleLevel(kRoleVoice) * gSound.voiceLevel / 256));
  kit::PlaySoundHandle(h, kit::kPlayBack);
}

void StopVoice() {
  // The fade blocks about 33 ms, after which the background voice returns to its level.
  if (gSound.voice >= 0) FadeOutAndDelete(&gSound.voice, RoleLevel(kRoleVoice) * gSound.voiceLevel / 256);
  gSound.voice = -1;
  SetLevel(gSound.backgroundVoice, AudibleLevel(RoleLevel(kRoleBackgroundVoice) * gSound.backgroundVoiceLevel / 256));
}

int IsVoicePlaying() { return Playing(gSound.voice) ? 1 : 0; }

void PlayEffect(const std::string& name) {
  // A new effect replaces the previous one without a fade; an empty name only stops it.
  if (CharacterVoiceMuted(name) || EffectMuted() || RoleLevel(kRoleEffect) == 0) return;
  Delete(&gSound.effect);
  if (name.empty()) return;
  const int h = OpenEffectFile(name);
  if (h < 0) {
    Report("SE: ", name);
    return;
  }
  gSound.effect = h;
  SetLevel(h, AudibleLevel(RoleLevel(kRoleEffect)));
  kit::PlaySoundHandle(h, kit::kPlayBack);
}

void StopEffect() {
  if (gSound.effect < 0) return;
  SetLevel(gSound.effect, 0);
  kit::WaitSoundMs(1);
  Delete(&gSound.effect);
}

void FadeOutEffect() {
  FadeOutAndDelete(&gSound.effect, RoleLevel(kRoleEffect));
  gSound.effect = -1;
}

int IsEffectPlaying() { return Playing(gSound.effect) ? 1 : 0; }

// System sounds rotate through four slots, so up to four overlap and a fifth replaces the oldest;
// n = 3 opens SSE03 from the effect folders. A missing file leaves the ring index unchanged, so
// that slot is reused next.
void PlaySystemSound(int n) {
  if (SystemMuted()) return;
  int& slot = gSound.systemSounds[gSound.systemRing];
  if (Playing(slot)) kit::StopSoundHandle(slot);
  Delete(&slot);
  char name[16];
  std::snprintf(name, sizeof name, "SSE%02d", n);
  slot = OpenEffectFile(name);
  if (slot < 0) return;
  SetLevel(slot, AudibleLevel(RoleLevel(kRoleSystem)));
  kit::PlaySoundHandle(slot, kit::kPlayBack);
  gSound.systemRing = (gSound.systemRing + 1) % kSystemSoundSlots;
}

// ---------------------------------------------------------------------------
// Looping effects

namespace {

// Opens a looping effect into a channel at its role and character level;
// reports a missing file. Returns false when nothing was opened.
bool OpenLoopChannel(LoopEffectChannel& ch, const std::string& name) {
  const int h = OpenEffectFile(name);
  if (h < 0) {
    Report("SE: ", name);
    return false;
  }
  ch.handle = h;
  // The base level combines the loop role level and the character level; e.g. role 200 with
  // character 128 gives 100.
  ch.baseLevel = RoleLevel(kRoleLoopEffect) * CharacterLevel(name) / 256;
  return true;
}

// Starts an opened channel silent and fading in over the given steps.
void StartLoopFadeIn(LoopEffectChannel& ch, int steps) {
  ch.fadeLevel = 0;
  // fadeStep is per frame; e.g. 16 steps gives 4096, reaching 65536 in 16 frames, and 0 steps
  // reaches full in one frame.
  ch.fadeStep = steps != 0 ? kFadeFull / steps : kFadeFull;
  SetLevel(ch.handle, 0);
  kit::PlaySoundHandle(ch.handle, kit::kPlayLoop);
}

}  // namespace

void PlayLoopEffect(const std::string& name, int channel) {
  // The name is remembered before the mute checks, so a muted loop can come back through
  // ResumeMusic or ReapplyMutes; the configuration screen's test leaves it untouched. The old
  // sound fades out, blocking about 33 ms, before the new one opens at full fade level.
  if (channel < 0 || channel >= kLoopChannels) return;
  if (!ConfigScreenOpen()) gSound.loopEffectName = name;
  if (LoopChecksFail(name)) return;
  if (name.empty()) {
    StopLoopEffect(channel);
    return;
  }
  LoopEffectChannel& ch = gSound.loops[channel];
  FadeOutAndDelete(&ch.handle, RoleLevel(kRoleLoopEffect));
  ch = LoopEffectChannel{};
  if (!OpenLoopChannel(ch, name)) return;
  ch.fadeLevel = kFadeFull;
  ch.fadeStep = 0;
  SetLevel(ch.handle, AudibleLevel(ch.baseLevel));
  // The configuration screen's sound test plays it once.
  kit::PlaySoundHandle(ch.handle, ConfigScreenOpen() ? kit::kPlayBack : kit::kPlayLoop);
}

void FadeInLoopEffect(const std::string& name, int channel, int length) {
  if (channel < 0 || channel >= kLoopChannels) return;
  if (LoopChecksFail(name)) return;
  LoopEffectChannel& ch = gSound.loops[channel];
  FadeOutAndDelete(&ch.handle, RoleLevel(kRoleLoopEffect));
  ch = LoopEffectChannel{};
  if (!OpenLoopChannel(ch, name)) return;
  StartLoopFadeIn(ch, FadeSteps(length));
  // Unlike PlayLoopEffect, the name is remembered only when a file was opened.
  gSound.loopEffectName = name;
}

void FadeOutLoopEffect(int channel, int length) {
  if (channel < 0 || channel >= kLoopChannels) return;
  // Channel 0 means every channel. Playing channels get a negative step that brings the level to 0
  // over the fade steps; e.g. full level over 16 steps drops 4096 per frame. A step of 0 zeroes
  // the level at once, silencing the channel while it keeps its handle.
  const int first = channel == 0 ? 0 : channel;
  const int last = channel == 0 ? kLoopChannels - 1 : channel;
  for (int c = first; c <= last; ++c) {
    LoopEffectChannel& ch = gSound.loops[c];
    if (ch.handle < 0) {
      ch = LoopEffectChannel{};
      continue;
    }
    const int steps = FadeSteps(length);
    ch.fadeStep = steps != 0 ? -ch.fadeLevel / steps : 0;
    if (ch.fadeStep == 0) ch.fadeLevel = 0;
  }
}

// Alternates between channels 0 and 1: the current one fades out over the steps while the other
// opens the new name and fades in.
void CrossFadeLoopEffect(const std::string& name, int length) {
  if (CharacterVoiceMuted(name) || CrossFadeMuted()) return;
  const int steps = FadeSteps(length);
  LoopEffectChannel& old = gSound.loops[gSound.crossFadeChannel];
  if (Playing(old.handle)) {
    old.fadeStep = steps != 0 ? -old.fadeLevel / steps : 0;
    if (old.fadeStep == 0) old.fadeLevel = 0;
  }
  gSound.crossFadeChannel = 1 - gSound.crossFadeChannel;
  LoopEffectChannel& ch = gSound.loops[gSound.crossFadeChannel];
  // What still fades out on this channel from an earlier cross-fade is
  // replaced; left alone its handle would be lost.
  if (ch.handle >= 0) kit::StopSoundHandle(ch.handle);
  Delete(&ch.handle);
  ch = LoopEffectChannel{};
  gSound.loopEffectName = name;
  if (!OpenLoopChannel(ch, name)) return;
  StartLoopFadeIn(ch, steps);
}

void StopLoopEffect(int channel) {
  // Channel 0 stops every channel, each fading out in turn for about 33 ms, and the remembered
  // name is cleared whichever channel was asked.
  if (channel < 0 || channel >= kLoopChannels) return;
  const int first = channel == 0 ? 0 : channel;
  const int last = channel == 0 ? kLoopChannels - 1 : channel;
  for (int c = first; c <= last; ++c) {
    LoopEffectChannel& ch = gSound.loops[c];
    if (ch.handle >= 0) FadeOutAndDelete(&ch.handle, RoleLevel(kRoleLoopEffect));
    ch = LoopEffectChannel{};
  }
  gSound.loopEffectName.clear();
}

// ---------------------------------------------------------------------------
// Background voice and extra sounds

void PlayBackgroundVoice(const std::string& name) {
  // The old background voice stops before the mute checks, so even a muted call silences it. An
  // empty name or exactly "OFF" only stops. It starts at level 0 while a voice handle exists and
  // loops except in the configuration screen's test.
  if (gSound.backgroundVoice >= 0) kit::StopSoundHandle(gSound.backgroundVoice);
  Delete(&gSound.backgroundVoice);
  if (CharacterVoiceMuted(name) || BackgroundVoiceMuted()) return;
  gSound.backgroundVoiceLevel = CharacterLevel(name);
  if (name.empty() || name == "OFF") return;
  const int h = OpenVoiceFile(name);
  if (h < 0) {
    Report("CV: ", name);
    return;
  }
  gSound.backgroundVoice = h;
  const int level = AudibleLevel(RoleLevel(kRoleBackgroundVoice) * gSound.backgroundVoiceLevel / 256);
  SetLevel(h, gSound.voice >= 0 ? 0 : level);
  kit::PlaySoundHandle(h, ConfigScreenOpen() ? kit::kPlayBack : kit::kPlayLoop);
}

void StopExtraSounds() {
  for (int i = 0; i < kExtraSounds; ++i) {
    Delete(&gSound.extra[i]);
    gSound.extraNames[i].clear();
    gSound.extraFromEffects[i] = 0;
  }
}

void PlayExtraSound(const std::string& name) {
  if (name == "OFF") {
    StopExtraSounds();
    return;
  }
  int fromEffects = 0;
  // The voice folders are tried before the effect folders, and the source decides the level:
  // effect role, or voice role times character level.
  int h = OpenVoiceFile(name);
  if (h < 0) {
    h = OpenEffectFile(name);
    fromEffects = 1;
  }
  if (h < 0) {
    Report("SE: ", name);
    return;
  }
  // The first free slot is used; when all are taken slot 0 is deleted and reused.
  int slot = 0;
  while (slot < kExtraSounds && gSound.extra[slot] >= 0) ++slot;
  if (slot == kExtraSounds) {
    slot = 0;
    Delete(&gSound.extra[0]);
  }
  gSound.extra[slot] = h;
  gSound.extraNames[slot] = UpperAscii(name);
  gSound.extraFromEffects[slot] = fromEffects;
  SetLevel(h, fromEffects ? AudibleLevel(RoleLevel(kRoleEffect))
                          : AudibleLevel(CharacterLevel(name) * RoleLevel(kRoleVoice) / 256));
  kit::PlaySoundHandle(h, kit::kPlayBack);
}

// ---------------------------------------------------------------------------
// Every frame

void ApplyVolumes() {
  // Runs every frame so setting changes apply at once. Loops take the loop role level lowered by
  // S(2) tenths while a voice plays, e.g. S(2) = 3 and level 200 give 140, then scaled by
  // fadeLevel over 65536, computed in 64 bits.
  if (ArchiveSet().UseWadyMusic) ApplyWadyVolume();
  else SetLevel(gSound.music, AudibleLevel(RoleLevel(kRoleMusic)));
  SetLevel(gSound.voice, AudibleLevel(RoleLevel(kRoleVoice) * gSound.voiceLevel / 256));
  SetLevel(gSound.effect, AudibleLevel(RoleLevel(kRoleEffect)));
  if (gSound.voice < 0) SetLevel(gSound.backgroundVoice, AudibleLevel(RoleLevel(kRoleBackgroundVoice)));
  const int lowering = S(kSLoopLowering);
  for (LoopEffectChannel& ch : gSound.loops) {
    if (ch.handle < 0) continue;
    int d = RoleLevel(kRoleLoopEffect);
    if (lowering != 0 && IsVoicePlaying()) d = (10 - lowering) * d / 10;
    SetLevel(ch.handle, static_cast<int>(static_cast<int64_t>(AudibleLevel(d)) * ch.fadeLevel / kFadeFull));
  }
}

void UpdateSound() {
  if (!gSound.started) return;

  // 1. Focus.
  if (G(57) != 0) {
    gSound.soundActive = 1;
  } else {
    const int active = kit::IsWindowActive() ? 1 : 0;
    if (active != gSound.windowActive) {
      gSound.windowActive = active;
      gSound.soundActive = active;
      if (active) {
        // The master level rises from 0 to its value, one step per ms.
        const int var = MasterLevelVariable();
        const int stored = G(var);
        for (int v = 0; v <= stored; ++v) {
          G(var) = v;
          ApplyVolumes();
          kit::WaitSoundMs(1);
        }
        G(var) = stored;
      } else {
        ApplyVolumes();
      }
    }
  }

  // 2. The Ogg music fade takes over the frame while it runs.
  if (gSound.musicFade != 0) {
    // E.g. step 100 takes 3000 to 2900, setting the music to 29/30 of its level; at 0 or below the
    // music stops through PlayMusic(0). While the fade runs the rest of the frame is skipped, loop
    // fades and extra-sound cleanup included.
    gSound.musicFade -= gSound.musicFadeStep;
    if (gSound.musicFade > 0) {
      SetLevel(gSound.music, AudibleLevel(RoleLevel(kRoleMusic) * gSound.musicFade / kMusicFadeCounter));
      return;
    }
    gSound.musicFade = 0;
    PlayMusic(0);
  }

  // 3. The background voice is silent while a voice plays.
  if (gSound.backgroundVoice >= 0 && gSound.voice >= 0) {
    if (IsVoicePlaying()) {
      SetLevel(gSound.backgroundVoice, 0);
    } else {
      SetLevel(gSound.backgroundVoice,
               AudibleLevel(RoleLevel(kRoleBackgroundVoice) * gSound.backgroundVoiceLevel / 256));
    }
  }

  // 4. Looping fades.
  for (LoopEffectChannel& ch : gSound.loops) {
    // Channels with step 0 are settled. A fade-out reaching 0 stops and frees the channel; a
    // fade-in stops at 65536.
    if (ch.fadeStep == 0 || ch.handle < 0) continue;
    ch.fadeLevel += ch.fadeStep;
    if (ch.fadeStep < 0 && ch.fadeLevel <= 0) {
      kit::StopSoundHandle(ch.handle);
      Delete(&ch.handle);
      ch = LoopEffectChannel{};
    } else if (ch.fadeStep > 0 && ch.fadeLevel >= kFadeFull) {
      ch.fadeLevel = kFadeFull;
      ch.fadeStep = 0;
    }
  }

  // 5.
  ApplyVolumes();
  // Finished extra sounds are freed so their slots can be reused; extraFromEffects keeps its
  // value.
  for (int i = 0; i < kExtraSounds; ++i) {
    if (gSound.extra[i] >= 0 && !Playing(gSound.extra[i])) {
      Delete(&gSound.extra[i]);
      gSound.extraNames[i].clear();
    }
  }
  RefillWady();
}

void ReapplyMutes() {
  // wady is whether a Wady stream exists at entry; state 1 is playing and 2 paused.
  const bool wady = gWady.musicState != 0;
  // Returns whether the loop switch should still be looked at: muted music pauses a playing
  // stream; unmuted Ogg music restarts the recorded track and ends the call; unmuted Wady resumes
  // a paused stream.
  auto musicSwitch = [&](bool muted) {
    if (muted) {
      if (wady && gWady.musicState == 1) PauseWady();
      return wady;  // without a stream nothing more
    }
    if (!wady) {
      RestartTrack();
      return false;
    }
    if (gWady.musicState == 2) ResumeWady();
    return true;
  };
  auto loopSwitch = [&](bool muted) {
    if (muted) StopLoopsKeepingName();
    else if (!gSound.loopEffectName.empty()) PlayLoopEffect(gSound.loopEffectName, 0);
  };

  // In the five-channel layout G(53) pauses the stream and stops loops; the loop switch is G(97)
  // with the swap setting and G(98) without.
  if (!TenChannel()) {
    if (GOn(53)) {
      if (gWady.musicState == 1) PauseWady();
      StopLoopsKeepingName();
      return;
    }
    if (!musicSwitch(GOn(95))) return;
    loopSwitch(FiveChannelSwap() ? GOn(97) : GOn(98));
    return;
  }
  // In the ten-channel layout the master channel mutes music, loops and background voice together;
  // otherwise each is applied in turn, and an unmuted background voice restarts from the name BGCV
  // stored.
  if (ChannelMuted(RoleChannel(kRoleMaster))) {
    if (gWady.musicState == 1) PauseWady();
    StopLoopsKeepingName();
    PlayBackgroundVoice("");
    return;
  }
  if (!musicSwitch(ChannelMuted(RoleChannel(kRoleMusic)))) return;
  loopSwitch(ChannelMuted(RoleChannel(kRoleLoopEffect)));
  if (ChannelMuted(RoleChannel(kRoleBackgroundVoice))) {
    PlayBackgroundVoice("");
  } else if (!gSound.backgroundVoiceName.empty()) {
    PlayBackgroundVoice(gSound.backgroundVoiceName);
  }
}

// ---------------------------------------------------------------------------

void InitSound() {
  for (int& h : gSound.systemSounds) h = -1;
  for (int& h : gSound.extra) h = -1;
  for (LoopEffectChannel& ch : gSound.loops) ch = LoopEffectChannel{};
  gSound.music = gSound.voice = gSound.effect = gSound.backgroundVoice = -1;
  gSound.systemRing = 0;
  gSound.crossFadeChannel = 0;
  auto allZero = [](int from, int to) {
    for (int n = from; n <= to; ++n) {
      if (G(n) != 0) return false;
    }
    return true;
  };
  const uint8_t* block = gGlobal.config.block;
  // Level banks that are still all zero are filled from the configuration block or the channel
  // defaults; any bank with a nonzero value is kept.
  if (allZero(90, 94)) {
    for (int i = 0; i < 5; ++i) G(90 + i) = block[1545 + i];
  }
  if (allZero(10, 41)) {
    for (int i = 0; i < 32; ++i) G(10 + i) = block[2016 + i];
  }
  if (allZero(71, 80)) {
    for (int c = 0; c < kVolumeChannels; ++c) G(71 + c) = gSound.channelDefault[c];
  }
  S(kSTrackPlaying) = 0;
  // When CreateMusicOutput returns 0, started stays 0 and PlayMusic and UpdateSound then do
  // nothing.
  if (CreateMusicOutput() == 0) return;
  gSound.windowActive = kit::IsWindowActive() ? 1 : 0;
  gSound.soundActive = 1;
  gSound.started = 1;
}

void ResetSound() {
  // The kit handles are freed before the state forgets them.
  kit::DeleteAllSounds();
  ResetWady();
  gSound = SoundState{};
}
