// The video step's player: playback of one video drawn into the panel's view, and the only
// driver of the video mosaic engine (frame selection, ordering, stitching).
//
// Playback: positions are milliseconds; states 0 stopped, 1 paused, 2 playing. Without an
// open player every operation does nothing and every query gives 0.
//
// Engine: every selection run (GetRenderData, DoStitchWithoutGenerate) gets a new engine
// instance; DoStitch uses the one the last selection made. The mosaic stays the engine's
// until FreeStitch. Kept frames are BMP files in "QUV_Tmp5" of the temporary-items folder.
// Main thread only; long runs show the plug-in's progress window and pump events.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "murella/murella.h"
#include "platform/media/movie.h"
#include "platform/media/player.h"
#include "qim/strings/qim_string.h"
#include "progress_dlg.h"
#include "qim/window/window.h"

class CThumbnail;

namespace sprocka {

// A frame in the bin is a 1024-byte UTF-8 path slot when it crosses to the engine.
using FramePathSlots = std::vector<std::array<char, 1024>>;
FramePathSlots ToPathSlots(const std::vector<CQimStringW>& paths);

class CEditModePlayer {
 public:
  CEditModePlayer() = default;
  virtual ~CEditModePlayer();
  CEditModePlayer(const CEditModePlayer&) = delete;
  CEditModePlayer& operator=(const CEditModePlayer&) = delete;

  // Releases any open player first; 1 when the file plays, else 0 with the reason in error.
  virtual int OpenFile(const char16_t* path, void* bundle, long* error);
  void Clear();
  void UninitPlayer() { Clear(); }
  void SetWindow(void* view, void* /*secondView*/) { m_hPlayView = view; }
  void SetParentWindow(qim::Window* window) { m_hParentWnd = window; }

  // Starts a stopped video at normal speed or resumes a paused one, then applies the
  // sound level again (mute included).
  virtual void Play();
  virtual void Pause();
  virtual int GetPlayState();
  virtual void SetPlayPosition(long ms);
  virtual long GetCurrentPlayPosition();
  virtual long GetTotalTime();
  int GetVideoDescription(unsigned char (&description)[platform::media::kVideoDescriptionBytes]);
  // How many frames of the open video the decoder has found damaged so far; 0 without one.
  virtual long GetDamagedFrameCount();
  // Stored only with a player open; a muted player takes the level but stays silent.
  virtual void SetVolume(int volume);
  virtual void Mute(int mute);

  platform::media::Player* GetPlayer() const { return m_hPlayer; }
  int IsMuted() const { return m_bMute; }
  int GetVolume() const { return m_lVolume; }

  // --- engine side ---
  // 1 when an engine exists or was made with this progress callback.
  int InitSprockaEngine(ShowProgressCallback progress);
  void FreeSprockaEngine();
  void FreeStitch() { FreeSprockaEngine(); }

  // Samples the whole video, keeps the frames the engine picks (BMP files and, for the
  // bin, thumbnails) and orders them along the pan. 0 done, 1 cancelled (what was kept
  // stays), 2 failed.
  virtual int GetRenderData(std::vector<CQimStringW>& paths, std::vector<CThumbnail*>* thumbnails, int superResolution);
  // 1 ordered (both lists follow the engine's order), 0 engine failure (lists unchanged).
  int DoAotoOrder(std::vector<CQimStringW>& paths, std::vector<CThumbnail*>* thumbnails, int count);
  // The mosaic of the frame files, or null (a message said why, unless cancelled).
  virtual DIBHandle DoStitch(char paths[][1024], int count);
  // Selects every second frame above 10 fps and stitches them; null on failure.
  virtual DIBHandle DoStitchWithoutGenerate(int superResolution);

  long GetDirection() const { return m_lDirection; }
  const tagRECT& GetCropRect() const { return m_rcCrop; }
  DIBHandle GetResultDIB() const { return m_hResultDIB; }
  long GetLastProgress() const { return m_lLastProgress; }
  void SetLastProgress(long progress) { m_lLastProgress = progress; }
  CProgressDlg* GetProgressDlg() { return m_pProgressDlg ? &*m_pProgressDlg : nullptr; }

 protected:
  // Shows `percent` in the running progress window; non-zero when the user cancelled.
  virtual int StepProgress(int percent);
  // Null when the movie has no frame at that time.
  virtual DIBHandle DecodeFrame(long timeMs);
  // The duration (ms) and frame rate of the open movie; false without one.
  virtual bool GetSampling(long* durationMs, double* rate);

 private:
  bool ShowRunProgress(int textId);
  void HideRunProgress();
  // Stitches the slots with the engine made by the last selection (steps after the frames).
  DIBHandle RunStitch(char paths[][1024], int count);

  long m_lDirection = 0;
  // Held in place: a toolkit window made with new deletes itself when it closes.
  std::optional<CProgressDlg> m_pProgressDlg;
  long m_lLastProgress = 0;
  platform::media::Player* m_hPlayer = nullptr;
  int m_bMute = 0;
  int m_lVolume = 100;
  qim::Window* m_hParentWnd = nullptr;
  void* m_hPlayView = nullptr;
  DIBHandle m_hResultDIB = nullptr;
  long m_lKeptCount = 0;
  StitchHandle m_hEngine = nullptr;
  tagRECT m_rcCrop{};
};

// How many samples a video of `durationMs` at `rate` frames per second gives and how far
// apart they are; the one-step stitch takes every second frame above 10 fps.
struct VideoSampling {
  long count = 0;
  double stepMs = 0;
};
VideoSampling SampleVideo(long durationMs, double rate, bool everySecondAbove10);

// Maps an engine stage's percentage onto one bar: the selection-and-stitch run's stages to
// 0-10, 10-90, 90-100; the one-step run's to 50-60, 60-90, 90-100 after its selection half.
struct ProgressMapping {
  long base = 0;
  double ratio = 0.1;
  long Map(long last, long engine, bool oneStep);
};

// The crop rectangle of a bottom-up mosaic `height` rows high, in top-down coordinates.
tagRECT CropTopDown(const tagRECT& crop, long height);

// Engine callbacks; the user data is the player.
void g_fnShowProgress(long percent, int* cancel, void* user);
void g_fnShowProgress2Step(long percent, int* cancel, void* user);
long g_fnGetImage(unsigned char (*path)[1024], DIBHandle* out, void* user);
void g_fnDeleteImage(DIBHandle* handle, void* user);

}  // namespace sprocka
