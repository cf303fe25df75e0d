// The video step panel: the movie preview with play, stop, mute, volume and the play-progress
// bar with its trim handles, the frame bin, and the buttons that open a video, pick frames,
// stitch, export and delete frames and go back. Shown in the host's display area while the
// video step is current. Main thread only.
//
// The frame paths, the frame thumbnails (owned, each with its image record) and the bin's
// items describe the same frames in the same order from a frame selection on; a removal
// takes index i from all three.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/intake/thumbs/thumbnail.h"
#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/plugin_contracts.h"
#include "edit_mode_player.h"
#include "option_panel.h"
#include "picture_bin.h"
#include "progress_dlg.h"
#include "qim/button.h"
#include "qim/scroll_bar.h"
#include "qim/strings/qim_string.h"
#include "qim/window/window.h"
#include "qim_trim_scroll.h"
#include "save_img_dlg.h"
#include "video_edit_play_wnd.h"

namespace sprocka {

inline constexpr uint32_t kMenuStateMask = 0xE7C201FF;
inline constexpr uint64_t kPlayTimerId = 2009;
inline constexpr int32_t kVideoPathChars = 1024;

// "hh:mm:ss:cc" of a time in milliseconds (cc hundredths), into at least 16 characters.
void GetLongTimeString(unsigned long ms, char16_t* out);

class CVideoPanel : public CQUVQimCallbackMap, public COptionPanel, public CPictureBinOwner {
 public:
  // `player` stands in for the movie player (tests); null makes the real one.
  CVideoPanel(qim::Panel* displayLayer, const char16_t* layout, VideoPanelCallback panelProc,
              VideoMenuCallback menuProc, VideoResultCallback resultProc,
              std::unique_ptr<CEditModePlayer> player = nullptr);
  ~CVideoPanel() override;

  int32_t Initialize();
  void RegisterCallBacks() override;
  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override;
  virtual void SetThumbInitVec(std::vector<CThumbnail*>& thumbnails);

  // Keeps a path longer than 3 characters and opens the kept video on the next tick.
  void SetVideoFile(const char16_t* path);
  int32_t LoadVideo();
  int32_t CheckPrepareEditMode(const char16_t* path);
  DIBHandle DoStitchWithoutGenerate();
  void ExportImages();
  // Writes every frame under the path's name (made unique); the number of files written.
  int32_t SaveImages(const char16_t* path, int32_t type, int32_t quality);
  void DeleteImagesforStitch();
  void DeleteThumbnailforstitch(int32_t index);
  void FreeThumbnail();

  void UpdateVideoBtn();
  void UpdateGeneNtn();
  void UpdateStitchBtnState() override;
  void UpdateExportAndDeleteBtn();
  void StopButtonPushed();
  void OnPlayTimer();

  // Element handlers, bound through panel_support::Trampoline.
  int32_t ButnLoadProc(qim::Element* element, int32_t code, void* data);
  int32_t SeletcFramesProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnStitchProc(qim::Element* element, int32_t code, void* data);
  int32_t ExportsProc(qim::Element* element, int32_t code, void* data);
  int32_t BinDeleteProc(qim::Element* element, int32_t code, void* data);
  int32_t BackBrowsProc(qim::Element* element, int32_t code, void* data);
  int32_t PlayProc(qim::Element* element, int32_t code, void* data);
  int32_t StopProc(qim::Element* element, int32_t code, void* data);
  int32_t MutexProc(qim::Element* element, int32_t code, void* data);
  int32_t VolumebarChanged(qim::Element* element, int32_t code, void* data);
  int32_t PlayProgressProc(qim::Element* element, int32_t code, void* data);
  int32_t PlayWndProc(qim::Element* element, int32_t code, void* data);
  int32_t BackPlayProc(qim::Element* element, int32_t code, void* data);
  int32_t NextFrameProc(qim::Element* element, int32_t code, void* data);

  // The save callbacks of an export.
  static void ShowProgressFunc(long percent, void* data);
  static bool AbortProc(void* data);

  // For tests and the host's drive.
  CEditModePlayer* GetPlayer() const { return player_.get(); }
  CPictureBin* GetBin() const { return bin_.get(); }
  const std::vector<CQimStringW>& GetFramePaths() const { return framePaths_; }
  const std::vector<CThumbnail*>& GetFrameThumbnails() const { return frameThumbs_; }
  int32_t IsOpened() const { return opened_; }
  const char16_t* GetVideoPath() const { return videoPath_; }
  bool IsPlayTimerRunning() const { return playTimer_ != 0; }

 protected:
  // The files the user chose in the open dialog, in order; false when none.
  virtual bool ChooseVideoFiles(const char* startFolder, std::vector<std::u16string>* files);
  // Saves one frame's picture; 0 when it was written.
  virtual int32_t SaveFrame(qim::Picture* picture, const std::string& target, int32_t type, int32_t quality,
                            int32_t progressStart, int32_t progressEnd);

 private:
  qim::Element* FindElement(const char* name) const;
  bool IsChecked(qim::Element* check) const;
  void SetChecked(qim::Element* check, bool checked);
  void SetTip(qim::Element* element, int32_t id);
  void SetStatusText(int32_t id, int32_t pump);
  void SetTimeText(qim::Element* text, long ms);
  void InitPlayScrl();
  void InitPlayBtnState();
  void SetVolumMute();
  void ApplyMute();
  void DoPlay();
  void StartPlayTimer();
  void StopPlayTimer();
  void OnDeferredOpen();
  void SeletcFrames();
  void Stitch();
  // The picked frames' files enlarged in place, for a box ticked after they were picked; false
  // (the person told how many failed) when one could not be.
  bool EnlargePickedFrames();
  // A warning box when the decoder found frames of the open video damaged.
  void WarnOfDamagedFrames();
  void RemoveCurrentFrame();
  void SetProgressPos(int32_t pos);
  // The play window over the preview area, drawing for the player.
  void PlacePreview();
  // The mouse on the trim handles: true when they took the message.
  bool TrimMouse(uint32_t message, intptr_t lparam);

  std::unique_ptr<CPictureBin> bin_;
  VideoPanelCallback panelProc_ = nullptr;
  VideoMenuCallback menuProc_ = nullptr;
  VideoResultCallback resultProc_ = nullptr;
  qim::Element* butnLoad_ = nullptr;
  qim::Element* butnGenerate_ = nullptr;
  qim::Element* butnStitch_ = nullptr;
  qim::Element* butnExport_ = nullptr;
  qim::Element* butnDelete_ = nullptr;
  qim::Element* chckPlay_ = nullptr;
  qim::Element* butnStop_ = nullptr;
  qim::Element* chckMute_ = nullptr;
  qim::Element* chckSuper_ = nullptr;
  qim::Element* viewCurrentTime_ = nullptr;
  qim::Element* viewTotalTime_ = nullptr;
  qim::Ref<qim::ScrollBar> volume_;
  qim::Ref<qim::ScrollBar> progress_;
  qim::Ref<qim::Element> preview_;
  std::unique_ptr<QimTrimScroll> trim_;
  std::unique_ptr<CVideoEditPlayWnd> playWnd_;
  std::unique_ptr<CEditModePlayer> player_;
  long totalTime_ = 0;
  int32_t timeDisplay_ = 0;
  int32_t dragging_ = 0;
  int32_t volumeLevel_ = 50;
  char16_t videoPath_[kVideoPathChars] = {};
  double trimStart_ = 0;
  double trimEnd_ = 0;
  qim::Window* window_ = nullptr;
  int32_t opened_ = 0;
  std::vector<CQimStringW> framePaths_;
  // Whether the frames in the bin were enlarged when they were picked.
  bool framesEnlarged_ = false;
  std::vector<CThumbnail*> frameThumbs_;
  uint64_t playTimer_ = 0;

  // Held in place: a toolkit window made with new deletes itself when it closes.
  static std::optional<CProgressDlg> m_pProgDlg;
  static int32_t s_bCancel;
};

// The host's root panel, kept from the first InitVideoPanel (its status line is below it).
extern qim::Panel* g_MFramePanel;

}  // namespace sprocka
