// The program's own open and save dialogs: a modal dialog over a layout ("NavOpen.aui" or
// "NavSave.aui"; the variants show their own groups of it) with the current folder, its
// sub-folders, the files the chosen format lets through, a format pop-up and the file name.
// An open dialog whose option flags carry kNavAllowMultipleFiles lets Shift and Control (or
// Command) clicks choose several files, which the reply holds in the order they were chosen;
// the name field then shows them quoted. The open dialog previews the chosen picture in
// "usgp_preview" (as the system dialogs did); a full path typed as the name is taken as it
// stands; Escape cancels. Main thread only.
//
// Typical use: construct; InitNavDialog; for saving SetDefaultSaveName; ResetNavFormat;
// RunNavDialog; GetNavReply; ReleaseNavDialog.
//
// Element names: "view_folder" (the folder shown), "butn_up" (its parent), "comb_folders"
// (its sub-folders: choosing one enters it), the files listed: "albm_files" with its scroll
// bar "scrl_files" and item layout "cell_file" (text "text_name") when opening, "comb_files"
// when saving; "cedt_name" (the chosen or typed name), "comb_format" (the formats),
// "butn_Ok", "butn_Cancel".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/framework/qim_dialog.h"
#include "app/shell/navdialogs/nav_format.h"

enum NAV_TYPE : int32_t { kNavTypeOpen = 0, kNavTypeSave = 1 };

// The option flag that lets an open dialog choose several files.
inline constexpr unsigned long kNavAllowMultipleFiles = 0x80;

// What the user chose.
struct NavReplyRecord {
  bool validRecord = false;
  bool replacing = false;             // saving over an existing file
  std::string folder;                 // UTF-8, absolute
  std::u16string name;                // the file's name (the first chosen)
  std::vector<std::u16string> names;  // every chosen file's name in the order chosen
};

class CNavDialog : public CQUVQimDialog {
 public:
  CNavDialog() = default;
  ~CNavDialog() override;

  // Parent window, title (none: the dialog's own), option flags. 1.
  virtual int32_t InitNavDialog(qim::Window* parent, const char16_t* title, unsigned long flags);
  void ResetNavFormat(const tagNavFormat* table, unsigned long count, long selected);
  void ClearNavFormat();
  virtual void SetFormatSelection(long index);
  long GetFormatSelection() const { return selected_; }
  // Makes the dialog in `startFolder` (none or a missing folder: the user's home) and runs it
  // until the user acts. False when the dialog could not be made or the type is unknown.
  virtual bool RunNavDialog(NAV_TYPE type, const char* startFolder);
  // The reply of a confirmed dialog; false when there is none.
  bool GetNavReply(NavReplyRecord* reply) const;
  // The chosen file's full path (UTF-8) from a valid reply.
  static bool GetFSRefFromNavReply(const NavReplyRecord* reply, std::string* path);
  // The full paths (UTF-8) of every chosen file, in the order chosen; none without a valid reply.
  static std::vector<std::string> GetFSRefsFromNavReply(const NavReplyRecord* reply);
  // Closes the dialog when it is still open and gives the main window back its state.
  virtual void ReleaseNavDialog();
  virtual void NavDialogCreated() {}
  // A file of the list was chosen (its full path): the open dialog previews it.
  virtual void OnSelectEntry(const std::string& path);
  // The file whose picture the preview shows (empty: none) and how often one was built.
  const std::string& GetPreviewedFile() const { return previewed_; }
  int32_t GetPreviewBuilds() const { return previewBuilds_; }

  // The folder shown and the items listed, for the dialog's users and tests.
  const std::string& GetFolder() const { return folder_; }
  const std::vector<std::u16string>& GetListedFiles() const { return files_; }
  const std::vector<tagNavFormat>& GetFormats() const { return formats_; }
  NAV_TYPE GetNavType() const { return type_; }
  // Shows another folder; false (nothing changes) when it is no folder.
  bool ShowFolder(const std::string& folder);

  void DidCreate() override;
  void OnOK() override;
  int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) override;

 protected:
  std::u16string GetSaveName() const;
  void SetSaveName(const std::u16string& name);
  // The picture preview: off for dialogs that show something else in its place.
  void SetPicturePreview(bool on) { picturePreview_ = on; }
  void ShowPreview(const std::string& path);
  void DisposePreview();
  // A typed full path: its folder is shown and its last part becomes the name.
  void TakeFullPath(std::u16string& name);

 private:
  // --- element handlers ---
  // The parent folder.
  int32_t ButnUpProc(qim::Element* element, int32_t code, void* data);
  // A folder of the folder list is opened.
  int32_t CombFoldersProc(qim::Element* element, int32_t code, void* data);
  // A file of the pop-up becomes the name and is previewed.
  int32_t CombFilesProc(qim::Element* element, int32_t code, void* data);
  int32_t CombFormatProc(qim::Element* element, int32_t code, void* data);
  int32_t AlbmFilesProc(qim::Element* element, int32_t code, void* data);
  void FillFormats();
  void ListFolder();
  // The open dialog's file list: its item layout, the list's events and its linked scroll bar.
  void SetUpFileList();
  void FileListEvent(int32_t code, void* data);
  // The chosen files' names, in the order chosen.
  std::vector<std::u16string> ChosenNames() const;
  bool AllowsMultipleFiles() const { return type_ == kNavTypeOpen && (flags_ & kNavAllowMultipleFiles); }
  // Ends the dialog with a path given ahead by the test driver; false when none waits.
  bool TakeDrivenAnswer();

  std::vector<tagNavFormat> formats_;
  long selected_ = 0;
  std::u16string title_;
  unsigned long flags_ = 0;
  qim::Window* parent_ = nullptr;
  NAV_TYPE type_ = kNavTypeOpen;
  std::string folder_;
  std::vector<std::string> folders_;
  std::vector<std::u16string> files_;
  // Indexes into files_ of the files chosen in the list, in the order chosen.
  std::vector<int32_t> chosen_;
  NavReplyRecord reply_;
  bool running_ = false;
  bool picturePreview_ = true;
  std::string previewed_;
  int32_t previewBuilds_ = 0;
};

// The save dialog: the name follows the chosen format's extension.
class CNavSaveDialog : public CNavDialog {
 public:
  void SetDefaultSaveName(const std::u16string& name) { defaultName_ = name; }
  void NavDialogCreated() override;
  void SetFormatSelection(long index) override;
  long GetNavSaveFormat() const { return GetFormatSelection(); }

 private:
  std::u16string defaultName_;
};

// The save dialog with a JPEG quality group ("usep_quality": slider "scrl_quality" and its
// value "stva_quality"), shown for the JPEG format only.
class CNavSaveImage : public CNavSaveDialog {
 public:
  void NavDialogCreated() override;
  void SetFormatSelection(long index) override;
  int32_t GetQuality() const { return quality_; }
  void SetQuality(int32_t quality) { quality_ = quality; }

 private:
  // The quality follows the slider, its value shown beside it.
  int32_t ScrlQualityProc(qim::Element* element, int32_t code, void* data);
  void ShowQualityGroup();
  void ShowQualityValue();
  int32_t quality_ = 100;
};

// The open dialog whose preview ("usgp_preview" holding the image control "imgc_preview")
// the user switches with "chck_preview".
class CNavOpenImage : public CNavDialog {
 public:
  void NavDialogCreated() override;
  void OnSelectEntry(const std::string& path) override;
  // Turns the preview on or off (command 1003).
  void SetPreview(bool on);

 private:
  bool preview_ = true;
  std::string selected_;
};

// The open dialog for videos: the preview and autoplay switches ("chck_preview",
// "chck_autoplay"). There is no media decoder for a preview yet, so none is shown.
class CNavOpenVideo : public CNavDialog {
 public:
  CNavOpenVideo() { SetPicturePreview(false); }
  void NavDialogCreated() override;
  // Command 1002: the preview switch also enables or disables the autoplay switch.
  void SetPreview(bool on);
  // Command 1001.
  void SetAutoplay(bool on) { autoplay_ = on; }
  bool GetAutoplay() const { return autoplay_; }

 private:
  bool preview_ = true;
  bool autoplay_ = false;
};

// Paths given ahead by the test driver ("answer-file"): the next dialog that runs takes the
// first one. Connects the driver's hooks to the queue.
void ConnectNavDialogDriveHooks();
