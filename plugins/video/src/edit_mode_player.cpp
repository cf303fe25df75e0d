/*
 * Plays one video through the platform's media player and answers questions about it. OpenFile
 * puts the player handle in place, the transport and query methods pass it on, and Clear stops and
 * releases it. Mute state and volume belong to this object rather than to the handle, so they
 * carry over from one opened file to the next.
 */
#include "edit_mode_player.h"

#include "progress_dlg.h"

namespace sprocka {

namespace media = platform::media;

namespace {
constexpr long kPlayFlags = 0x2081;
}

// The engine holds a pointer to this object as its callback data, so it must not outlive it.
CEditModePlayer::~CEditModePlayer() {
  FreeSprockaEngine();
  UninitPlayer();
}

int CEditModePlayer::OpenFile(const char16_t* path, void* bundle, long* error) {
  Clear();
  m_hPlayer = media::MPPlayFile(path, m_hPlayView, bundle, m_hParentWnd, kPlayFlags, error, 0);
  if (!m_hPlayer) return 0;
  media::MPPlaySetPosition(m_hPlayer, 0);
  return 1;
}

// Clearing the handle lets this run repeatedly, as when the destructor follows an explicit Clear.
void CEditModePlayer::Clear() {
  if (!m_hPlayer) return;
  media::MPPlayStop(m_hPlayer);
  media::MPPlayRelease(m_hPlayer);
  m_hPlayer = nullptr;
}

void CEditModePlayer::Play() {
  if (!m_hPlayer) return;
  switch (GetPlayState()) {
    case media::kPlayStopped:
      media::MPSetPlaySpeed(m_hPlayer, 1.0);
      media::MPPlayStart(m_hPlayer);
      break;
    case media::kPlayPaused:
      media::MPPlayResume(m_hPlayer);
      break;
    default:
      break;
  }
  Mute(m_bMute);
}

void CEditModePlayer::Pause() {
  media::MPPlayPause(m_hPlayer);
}

int CEditModePlayer::GetPlayState() {
  unsigned long state = 0;
  media::MPPlayGetState(m_hPlayer, &state);
  return int(state);
}

void CEditModePlayer::SetPlayPosition(long ms) {
  media::MPPlaySetPosition(m_hPlayer, ms < 0 ? 0 : ms);
}

long CEditModePlayer::GetCurrentPlayPosition() {
  unsigned long ms = 0;
  media::MPPlayGetCurrPosition(m_hPlayer, &ms);
  return long(ms);
}

long CEditModePlayer::GetTotalTime() {
  // The query is told the size of its buffer, so the value is read as exactly 32 bits and widened
  // on return.
  int32_t duration = 0;
  if (media::MM_GetMovieInfo(media::MPGetMovie(m_hPlayer), media::kInfoDuration, &duration, sizeof duration) != 0)
    return 0;
  return duration;
}

int CEditModePlayer::GetVideoDescription(unsigned char (&description)[media::kVideoDescriptionBytes]) {
  return media::MM_GetMovieInfo(media::MPGetMovie(m_hPlayer), media::kInfoVideoDescription, description,
                                sizeof description) == 0;
}

long CEditModePlayer::GetDamagedFrameCount() {
  return media::MM_DamagedFrameCount(media::MPGetMovie(m_hPlayer));
}

void CEditModePlayer::SetVolume(int volume) {
  if (!m_hPlayer) return;
  media::MPPlaySetVolume(m_hPlayer, volume < 0 ? 0 : static_cast<unsigned long>(volume));
  m_lVolume = volume;
}

// Muting sends level 0 but leaves m_lVolume alone, so after a volume of 60, Mute(0) brings 60
// back. Without a player only the flag is kept, and Play applies it later.
void CEditModePlayer::Mute(int mute) {
  m_bMute = mute;
  if (m_hPlayer) media::MPPlaySetVolume(m_hPlayer, mute ? 0 : static_cast<unsigned long>(m_lVolume));
}

}  // namespace sprocka
