// The export dialog ("Export.aui", window "Export"): format, JPEG quality, output size (the
// picture's aspect kept), file name and folder, checked in a fixed order on confirmation and
// returned in the caller's tagSaveParam. Nothing is written to disk but the access probe,
// which is removed at once. Main thread only.
//
// Checks on OK, in order; the first that fails shows its message and the dialog stays open:
//   typed size changed and a side below 1 or not all digits  0x10F  focus: width edit
//   size changed, viewer format, width below height          0x110
//   empty name                                               0x117  focus: name edit
//   name starts with ".", is all blanks, holds ":" "/" or NUL 0x111  focus: name edit
//   name and folder 1015 units or more, or the name with its
//   extension more than 255 units                            0x16   focus: name edit
//   folder missing, not a folder, or not writable            5
//   the target exists (the full path in "%s")                0x113
#pragma once

#include <cstdint>
#include <string>

#include "app/shell/framework/qim_dialog.h"
#include "app/shell/saveflow/save_flow.h"
#include "qim/combo_box.h"
#include "qim/picture/picture.h"

// The extension each ExportFormat appends, upper case.
extern const char16_t* const sFileExtMap[7];
// The qualities of the quality list, in list order.
extern const int32_t s_Quality[5];

enum ExportMessage : int32_t {
  kMsgExportBadSize = 0x10F,
  kMsgExportViewerPortrait = 0x110,
  kMsgExportBadName = 0x111,
  kMsgExportExists = 0x113,
  kMsgExportNoName = 0x117,
  kMsgExportTooLong = 0x16,
  kMsgExportNoAccess = 5,
};

class CExportDlg : public CQUVQimDialog {
 public:
  CExportDlg() = default;

  // 0 when the user confirmed and every check passed, 1 when cancelled.
  virtual int32_t ShowDialog(qim::Window* parent, int32_t noViewerFormats, qim::Picture* picture, tagSaveParam* param);
  virtual void InitUI();
  virtual void UnInitUI() {}

  void PreCreateWind(CREATESTRUCT& cs) override { cs.windowClass = qim::kWindowClassMovableModal; }
  void RegisterCallBacks() override;
  void DidCreate() override;
  void WillClose() override;
  int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) override;
  void OnOK() override;

  // 1 when every check passed (param then holds the size and the file name).
  int32_t ProcessOK();

  // The size-edit rules, as a text change of the edit that has the focus.
  void OnEditSize(qim::Element* edit);
  void OnFormatChange();
  void OnQualityChange();
  void OnBtnBrowser();

  // 1 when a probe file can be made (exclusively, under a name of its own) and removed in
  // the folder; 0 for a null or empty path; -1 otherwise, errno telling why.
  static int32_t PathAccessRight(const char* folder);
  // 1 when every character is a digit (also for an empty text).
  static int32_t IsAllDigital(const std::u16string& text);
  // 0 for an empty name, one starting with ".", all blanks, or holding ":", "/" or NUL.
  static int32_t IsValidName(const std::u16string& name);
  // Fills the list from a resource text whose items each end with the two characters "\0";
  // an item holds at most 99 characters; the first is selected.
  static void AddExtStr(qim::ComboBox* list, const std::u16string& text);

 private:
  // --- element handlers: the event, then the handler above ---
  int32_t CombFormatProc(qim::Element* element, int32_t code, void* data);
  int32_t CombQualityProc(qim::Element* element, int32_t code, void* data);
  // The width and the height edit.
  int32_t CedtSizeProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnBrowseProc(qim::Element* element, int32_t code, void* data);
  void KeepUnchosenItem(qim::Element* element, int32_t code);
  void ShowQuality(bool show);
  void Warn(int32_t id, uint32_t icon, qim::Element* focus);
  std::u16string Text(qim::Element* element) const;

  qim::ComboBox* format_ = nullptr;       // comb_size1
  qim::ComboBox* quality_ = nullptr;      // comb_size11
  qim::Element* qualityLabel_ = nullptr;  // view121
  qim::Element* qualityRow_ = nullptr;    // hcata14
  qim::Element* folder_ = nullptr;        // cedt_text1
  qim::Element* name_ = nullptr;          // cedt_text
  qim::Element* width_ = nullptr;         // cedt_text2
  qim::Element* height_ = nullptr;        // cedt_text3
  qim::Picture* picture_ = nullptr;       // borrowed
  int32_t noViewerFormats_ = 0;
  tagSaveParam* param_ = nullptr;
  std::u16string lastWidth_, lastHeight_;
  int32_t rememberedIndex_ = -1;
  bool settingText_ = false;  // our own text changes are not typing
};
