// The dialog that names and places the exported frames ("SaveProcessedPic.aui"): folder,
// file name, file type (JPEG or TIFF) and JPEG quality. OK is refused, with a message box,
// for an empty, invalid or too long name, a folder that is no folder or cannot be written,
// and a file that already exists. Remembers the folder and the type in the preferences of
// "com.zovanta.Sprocka" ("LastSaveFolder", "LastSaveType"). Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "custom_dlg.h"
#include "qim/combo_box.h"

namespace sprocka {

inline constexpr char kPreferenceDomain[] = "com.zovanta.Sprocka";

class CSaveImgDlg : public CCustomDlg {
 public:
  static constexpr int32_t kNameChars = 1024;  // with the terminator
  // The JPEG quality of each item of the quality list, and the string naming it.
  static constexpr int32_t kQualities[] = {100, 90, 80, 75, 70};
  static constexpr int32_t kQualityStringIds[] = {17, 25, 26, 27, 28};

  // `path` has no lasting effect: the proposed name is always the default one.
  explicit CSaveImgDlg(const char16_t* path = nullptr);
  ~CSaveImgDlg() override;

  // path = folder + "/" + file name; type 3 for TIFF, else 1; the JPEG quality.
  void GetSaveParam(std::u16string* path, int32_t* type, int32_t* quality) const;
  // What follows the last "\" or "/" of path into name; nothing when there is none.
  static void SplitPathName(const char16_t* path, char16_t* name);
  // "LastSaveFolder" when it names an existing item, else the user's Pictures folder; null
  // for a null buffer (kNameChars characters).
  static char16_t* GetLastSaveDir(char16_t* out);

  virtual int32_t OnBtnBrowser(qim::Element* element, int32_t code, void* data);
  virtual int32_t OnComboType(qim::Element* element, int32_t code, void* data);
  virtual int32_t OnComboQuality(qim::Element* element, int32_t code, void* data);

  void RegisterCallBacks() override;
  void OnOK() override;
  void InitUI() override;
  void UnInitUI() override;

  int32_t GetTypeIndex() const { return typeIndex_; }
  int32_t GetQuality() const { return quality_; }
  const std::u16string& GetFolder() const { return folder_; }
  const std::u16string& GetFileName() const { return fileName_; }

 protected:
  // Asks the user for a folder, starting in `start`; false when none was chosen.
  virtual bool ChooseFolder(const std::u16string& start, std::u16string* chosen);

 private:
  // The file name proposed for the type: the current name's base, made unique in folder
  // with the type's extension (or the name's own when it already is one of the type's).
  std::u16string BuildDefaultSaveName(const std::u16string& folder) const;
  std::u16string NameFieldText() const;
  void ShowNameWithoutExtension(const std::u16string& name);
  void FocusName();

  qim::Ref<qim::ComboBox> typeCombo_, qualityCombo_;
  qim::Element* pathField_ = nullptr;
  qim::Element* nameField_ = nullptr;
  std::u16string folder_;
  std::u16string fileName_;
  int32_t typeIndex_ = 0;
  int32_t quality_ = 100;
  static int32_t s_qualityIndex;  // the quality item while its list is open
};

}  // namespace sprocka
