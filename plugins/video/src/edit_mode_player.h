// The playback side of the video step's player: one media player at a time, drawn into the
// panel's view. Positions are milliseconds; states 0 stopped, 1 paused, 2 playing. Without an
// open player every operation does nothing and every query gives 0.
#pragma once

#include "platform/media/movie.h"
#include "platform/media/player.h"

namespace sprocka {

class CEditModePlayer {
public:
    CEditModePlayer() = default;
    ~CEditModePlayer();
    CEditModePlayer(const CEditModePlayer&) = delete;
    CEditModePlayer& operator=(const CEditModePlayer&) = delete;

    // Releases any open player first; 1 when the file plays, else 0 with the reason in error.
    int OpenFile(const char16_t* path, void* bundle, long* error);
    void Clear();
    void UninitPlayer() { Clear(); }
    void SetWindow(void* view, void* /*secondView*/) { m_hPlayView = view; }
    void SetParentWindow(void* window) { m_hParentWnd = window; }

    // Starts a stopped video at normal speed or resumes a paused one, then applies the
    // sound level again (mute included).
    void Play();
    void Pause();
    int GetPlayState();
    void SetPlayPosition(long ms);
    long GetCurrentPlayPosition();
    long GetTotalTime();
    int GetVideoDescription(unsigned char (&description)[platform::media::kVideoDescriptionBytes]);
    // Stored only with a player open; a muted player takes the level but stays silent.
    void SetVolume(int volume);
    void Mute(int mute);

    platform::media::Player* GetPlayer() const { return m_hPlayer; }
    int IsMuted() const { return m_bMute; }
    int GetVolume() const { return m_lVolume; }

private:
    platform::media::Player* m_hPlayer = nullptr;
    int m_bMute = 0;
    int m_lVolume = 100;
    void* m_hParentWnd = nullptr;
    void* m_hPlayView = nullptr;
};

}  // namespace sprocka
