// The photo step (workflow step 0, "step1.aui"): a folder tree beside the thumbnail grid of the
// chosen folder, the thumbnail size, the stitch mode, rotation of the selected photos, and Next,
// which loads the selected photos into the stitcher and goes on to the order step, or in the
// automatic mode stitches at once and shows the result. Files dropped on the program are shown,
// selected and sent through Next by themselves. When the media service loads and starts, the
// panel is in the browser mode for its whole life: the media browser takes the place of the
// tree and the grid, and a chosen video goes to the video step. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/intake/photostep/media_service_module.h"
#include "app/intake/thumbs/thumbnail_view.h"
#include "app/shared/geometry_types.h"
#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/option_panel.h"
#include "qim/tree/folder_tree.h"

// Thumbnail sizes of the grid.
inline constexpr int32_t kThumbSmall = 80, kThumbMiddle = 160, kThumbLarge = 350;

// What a stitch mode asks of the photo count, and what a passed check starts.
struct StitchModeRule {
  int32_t message = 0;  // string shown when the count check fails; 0 when it passes
  int32_t style = 0;    // engine style
  int32_t type = 0;     // panorama type
  int32_t panel = 0;    // the next step (for the automatic mode: 0, the view comes later)
  bool automatic = false;
};
// `mode` is the chosen button's name; any name but the four known ones is the 360 mode.
StitchModeRule CheckStitchMode(const std::string& mode, int32_t count, long droppedCount);
// The stitch-mode button dropped files ask for: by the requested mode (1 horizontal, 2 360,
// 3 vertical), overridden by a camera's panorama-assist direction (1, 2 horizontal; 3, 4
// vertical; 0 none). Null leaves the current choice.
const char* DroppedModeButton(long requestedMode, long makerDirection);
// Whether a tile grid can hold that many photos.
bool NumCanBeTileStitch(int32_t count);
// The requested size clamped to the grid's sizes.
int32_t ClampThumbSize(int32_t size);
// Rows of `columns` items exchanged top to bottom (row r with rows - 1 - r).
template <class T>
void MirrorRows(std::vector<T>& items, long rows, long columns) {
  if (rows <= 1 || columns <= 0 || items.size() < static_cast<size_t>(rows * columns)) return;
  for (long r = 0; r < rows / 2; ++r) {
    for (long c = 0; c < columns; ++c) std::swap(items[r * columns + c], items[(rows - 1 - r) * columns + c]);
  }
}

class CStitch;

class CGetPhotoPanel : public CQUVQimCallbackMap, public COptionPanel, public IThumbGridHost {
 public:
  CGetPhotoPanel(qim::Panel* parent, const char* layout);
  ~CGetPhotoPanel() override;

  void RegisterCallBacks() override;
  virtual int32_t ButnNextProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnRotateLProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnRotateRProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ChckHideProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ChckSelectByGroup(qim::Element* element, int32_t code, void* data);
  virtual int32_t TreeControlProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t RadGroupSetting(qim::Element* element, int32_t code, void* data);
  virtual int32_t SplitProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t SwitchPhotoVideoRadg(qim::Element* element, int32_t code, void* data);
  virtual int32_t RadgStitchProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ViewCartProc(qim::Element* element, int32_t code, void* data);

  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override;

  // --- what the grid reports ---
  void EnableNextBtn(int32_t enable) override;
  void EnableRotateBtn(int32_t enable) override;
  void SetAlertNum(int32_t count) override;
  void SetAlertTips(const char16_t* text) override;

  void UpdateBtnsState();
  bool CanSelGroup() const;
  void SetThumbSize(int32_t size);
  void AdjustThumbPos();
  int32_t SetFolderPath(const char* path);
  const char* GetFolderPath() const { return folderPath_; }
  CThumbnailView* GetThumbnailView() const { return thumbView_.get(); }
  qim::FolderTree* GetTree() const { return tree_.get(); }

  // Dropped files: show their folder and select the mode they ask for (then, on the tree's
  // next tick, select them and press Next).
  void SelectCmdLinePath();
  void SelectCmdLinePhotos();
  // --- browser mode ---
  // Loads the media service and starts its browser; non-zero selects the browser mode.
  int32_t LoadGallivo();
  bool IsBrowserMode() const { return browserMode_ != 0; }
  IDRMediaService* GetMediaService() const { return mediaService_.m_pInterface; }
  // Selects in the browser the time group of the clicked photo (nothing for a video, a file
  // outside the browser's folder or one without a taking time).
  void AutoSelectedByGallivo(const char16_t* path);
  // The browser's double click: a selected video goes to the video step.
  static int32_t OnDBClick(void* user);
  // Hands the first selected file to the video step; message 281 without one.
  void ViewVideoProc();
  // The video step with this video; a message when the video plug-in cannot take it.
  void OpenVideo(const std::u16string& path);
  void ClosePreviewTips();
  // 0 photos, 1 videos (all of the first's kind), 2 mixed or other, or without the service.
  int32_t JudgeStitchModeByParseExt(const std::vector<std::u16string>& paths) const;
  std::vector<std::u16string> BrowserSelection() const;
  // Appends the path to the std::vector<std::u16string> that `user` points to.
  static void s_Enum_Proc(const char16_t* path, void* user);

  // Makes the small thumbnails of the selected photos that still wait, here and now (Next
  // takes only photos whose thumbnails are made).
  void MakeSelectedThumbnails();
  // Dropped photos the grid does not show (other folders) join the next Next; those that
  // cannot be read, here or in the grid, are named in a warning first.
  void TakeDroppedElsewhere(const std::vector<std::string>& paths);

 protected:
  // Opens a panorama file into the result view (the menu's Open panorama).
  void OnOpenPanorama();
  void ShowProperties();
  void RotateItem(int32_t angle);

 private:
  // The wheel scrolls the grid or the folder tree under the pointer, the navigation keys the
  // grid; false when they are neither's (no grid shown, a list or a capture open, the pointer
  // elsewhere, a field typed in).
  bool ScrollGrid(uint32_t message, intptr_t word);
  // The grid's own keys: the arrows move the current photo, Space ticks it and Ctrl+A ticks
  // every photo. False when the key is not the grid's (a field or another control has the
  // focus, a list or a capture is open).
  bool GridKey(uint32_t message, intptr_t word, intptr_t modifiers);
  // The folder tree's keys while it has the focus (it moves the selection); false otherwise.
  bool TreeKey(intptr_t word, intptr_t modifiers);
  // The grid (the media browser's in the browser mode) while it is shown and no list or
  // capture is open, else null.
  qim::Album* GridForInput() const;
  // Whether the grid's keys are the grid's: no focus, or the focus in the grid.
  bool FocusInGrid(const qim::Album& grid) const;
  // The media browser's album of folders and files while it is shown, else null.
  qim::Album* BrowserGrid() const;
  // Return in the browser mode: a current folder cell opens; false when Return is Next's.
  bool OpenCurrentBrowserFolder();
  // Backspace and Alt+Up: the browser shows the folder that holds its folder.
  static bool BrowserUpKey(uint8_t character, intptr_t modifiers);
  void OpenBrowserParent();
  // Ctrl+A in the browser mode: every photo or video of the folder, counted in the status bar.
  void SelectAllInBrowser();
  // The status bar counts the browser's selection.
  void ShowBrowserSelectionCount();
  void Initialize();
  void FillOutputSizes();
  void SetUpBrowserMode();
  void SelectCmdLinePathInBrowser();
  // Dropped photos from several folders go to the order step, whose strip shows them all, in
  // place of the automatic mode: either mode's grid shows the first photo's folder only.
  void ArrangeDropFromSeveralFolders();
  void SelectByGroupInBrowser(bool checked);
  // The media service's window messages (9316 toolbar, 9317 file clicked).
  void HandleServiceMessage(uint32_t message, intptr_t word);
  // Next in the browser mode: the browser's selection as the working list; false when Next
  // stops here (a message was shown or the video went to its step).
  bool BrowserWorkingList(std::vector<CThumbnail*>& list);
  // The named element of the layout (nested search) as a T; null when missing or no T.
  template <class T = qim::Element>
  T* Find(const char* name) const {
    return GetPanel() ? GetPanel()->FindAs<T>(name) : nullptr;
  }
  void SelectRadio(const char* group, const char* name);
  std::string ChosenMode() const;
  // The engine output size chosen in "comb_zoom": 0 full, 1 half, 2 quarter width and height.
  int32_t ChosenOutputSize() const;
  void EnableTree(bool enable);
  void PauseCache();
  void ResumeCache(bool resume);
  // The photos of Next's working list as the engine takes them, and the stitcher that has them.
  struct EnginePhotos {
    CStitch& stitch;
    std::vector<std::string> paths;
    std::vector<POINT> sizes;
  };
  // Sets the controller's panorama type, output size and resolution for the mode's rule and
  // starts the stitcher; the photos in the engine's order (a column bottom first), or nullopt
  // when the stitcher cannot start.
  std::optional<EnginePhotos> ReadyStitcher(const std::vector<CThumbnail*>& list, const StitchModeRule& rule);
  // The arranged modes: loads the photos into the stitcher and hands the list, in the engine's
  // order, to the arrangement step the rule names. False when the stitcher refused them.
  bool ArrangePhotos(std::vector<CThumbnail*>& list, const StitchModeRule& rule, const EnginePhotos& photos);
  // The automatic mode: stitches the photos and shows the panorama in the result view. False
  // when the stitch failed or the person went back for unmatched photos.
  bool StitchAtOnce(const EnginePhotos& photos);

  std::unique_ptr<CThumbnailView> thumbView_;
  qim::Ref<qim::FolderTree> tree_;
  char folderPath_[1024] = {};
  int32_t splitBaseStep_ = 0, splitBaseThumb_ = 0;
  // Dropped files wait for the tree's next tick.
  bool dropWaiting_ = false;
  // A dropped video waits for that tick too: the step is not left while it is being built.
  std::u16string droppedVideo_;
  // In the browser mode, dropped photos are Next's working list on that tick.
  std::vector<std::u16string> droppedPhotos_;
  // Working-list entries of dropped photos outside the grid's folder, owned until Next.
  std::vector<CThumbnail*> droppedElsewhere_;
  CDRModule<IDRMediaService> mediaService_;
  int32_t browserMode_ = 0;
};

// A working-list entry for the photo at `path`: its record with the EXIF values and its small
// picture; the picture is missing when the file cannot be read.
CThumbnail* NewPhotoThumbnail(const std::string& path);
// The entries of `paths`, in their order, each read on a thread of its own (up to one a processor).
std::vector<CThumbnail*> NewPhotoThumbnails(const std::vector<std::string>& paths);

// Tells the person which photos cannot be read and were left out; nothing for none.
void WarnUnreadablePhotos(const std::vector<std::string>& paths);
// The entries of the photos that can be read, in their order; the others are named in a warning.
std::vector<CThumbnail*> ReadablePhotoThumbnails(const std::vector<std::string>& paths);

// Registers the photo step's panel for step 0 (and the folder tree's painter).
void RegisterPhotoStep();
