/*
 * Lets the user settle the folder, name, type and quality for a picture to be saved; it writes no
 * picture itself. The constructor takes its starting values from the preferences and defaults,
 * InitUI shows them, and the combo and browse callbacks change them while the dialog runs. The
 * name field shows the base without its extension; OnOK looks for a free name with the extension
 * of the chosen type, then stores folder and type. GetSaveParam hands out the result, which is
 * settled only once OnOK has accepted it.
 */
#include "save_img_dlg.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "app/shell/navdialogs/nav_dialog.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/framework/string_res.h"
#include "file_help.h"
#include "platform/mac/folders.h"
#include "platform/mac/preferences.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/pc/utf.h"
#include "sprocka_message_box.h"
#include "sprocka_res.h"

namespace sprocka {

int32_t CSaveImgDlg::s_qualityIndex = 0;

namespace {

constexpr int32_t kDefaultNameId = 15;
constexpr int32_t kJpegItemId = 16;
// The largest sum accepted is 1013; with the slash and a four-character extension that makes 1018,
// which still fits kNameChars with its terminator.
constexpr size_t kLongestNameAndFolder = 1014;

enum Message : long {
  kNameEmpty = 18,
  kNotAFolder = 19,
  kNotWritable = 20,
  kFileExists = 21,
  kNameInvalid = 22,
  kNameTooLong = 23,
};

// The part before the first "." and the rest from it ("" when there is no dot).
std::pair<std::u16string, std::u16string> SplitAtFirstDot(const std::u16string& name) {
  // The first dot decides, not the last: "a.b.jpg" gives "a" and ".b.jpg".
  const size_t dot = name.find(u'.');
  if (dot == std::u16string::npos) return {name, u""};
  return {name.substr(0, dot), name.substr(dot)};
}

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char16_t x, char16_t y) {
    // Only the letters a to z are folded, which is enough for the extensions compared here; other
    // characters must match exactly, and so must the lengths.
    auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    return upper(x) == upper(y);
  });
}

const char16_t* ExtensionFor(int32_t typeIndex) {
  return typeIndex == 1 ? u".TIF" : u".JPG";
}

std::u16string UniqueName(const std::u16string& folder, const std::u16string& base, const char16_t* extension) {
  char16_t out[CSaveImgDlg::kNameChars] = {};
  // A failure comes back as an empty name, which OnOK takes as a sign to keep the name as typed.
  return CFileHelp::GetUniqueSaveFileName(folder.c_str(), base.c_str(), extension, out) ? out : u"";
}

std::u16string Join(const std::u16string& folder, const std::u16string& name) {
  return folder + u"/" + name;
}

std::filesystem::path ToPath(const std::u16string& text) {
  return std::filesystem::path(qim::pc::ToUtf8(text));
}

// The open dialog used to pick a folder: OK with no item named takes the folder shown.
class FolderChooser : public CNavDialog {
 public:
  void OnOK() override {
    const auto* name = GetElementByName("cedt_name", 1);
    if (name && !name->GetText().empty()) {
      CNavDialog::OnOK();
      return;
    }
    // Set only on this path. ChooseFolder takes an empty Chosen() to mean that the dialog's own
    // reply has to be asked instead.
    chosen_ = GetFolder();
    EndDialog(0);
  }
  const std::string& Chosen() const { return chosen_; }

 private:
  std::string chosen_;
};

}  // namespace

CSaveImgDlg::CSaveImgDlg(const char16_t* path)
    : CCustomDlg("MF_cata_Title", "butn_ok", "butn_cancel", "MF_butn_close", nullptr, nullptr) {
  (void)path;  // the proposed name is always the default one
  char16_t folder[kNameChars] = {};
  folder_ = GetLastSaveDir(folder);
  fileName_ = ResString(StringTable(), kDefaultNameId) + u".jpg";
  const auto type = platform::mac::CopyPreferenceValue("LastSaveType", kPreferenceDomain);
  if (type && type->asInteger()) typeIndex_ = int32_t(*type->asInteger());
}

CSaveImgDlg::~CSaveImgDlg() = default;

void CSaveImgDlg::GetSaveParam(std::u16string* path, int32_t* type, int32_t* quality) const {
  if (path) *path = Join(folder_, fileName_);
  if (type) *type = typeIndex_ == 1 ? 3 : 1;
  if (quality) *quality = quality_;
}

void CSaveImgDlg::SplitPathName(const char16_t* path, char16_t* name) {
  if (!path || !name || !*path) return;
  const std::u16string_view p(path);
  const size_t slash = p.find_last_of(u"\\/");
  if (slash == std::u16string_view::npos) return;
  // name needs room for this tail and its terminator, as no length is passed. "/a/b.jpg" gives
  // "b.jpg", and a path ending in a slash gives an empty name.
  const std::u16string_view rest = p.substr(slash + 1);
  rest.copy(name, rest.size());
  name[rest.size()] = 0;
}

char16_t* CSaveImgDlg::GetLastSaveDir(char16_t* out) {
  if (!out) return nullptr;
  std::u16string folder;
  const auto saved = platform::mac::CopyPreferenceValue("LastSaveFolder", kPreferenceDomain);
  if (saved && saved->asString()) {
    std::error_code ec;
    // With an error code exists answers false instead of throwing, so a folder that cannot be
    // looked up falls back to Pictures too.
    if (std::filesystem::exists(*saved->asString(), ec)) folder = qim::pc::ToUtf16(*saved->asString());
  }
  if (folder.empty()) folder = qim::pc::ToUtf16(platform::mac::FindFolder(platform::mac::FolderKind::Pictures, false));
  // The limit is one less than kNameChars so that the terminator written at out[n] still fits the
  // buffer.
  const size_t n = qim::pc::Utf16PrefixLength(folder, kNameChars - 1);
  folder.copy(out, n);
  out[n] = 0;
  return out;
}

void CSaveImgDlg::RegisterCallBacks() {
  using panel_support::Trampoline;
  CCustomDlg::RegisterCallBacks();
  AddCallBack("butn_Mopen", &Trampoline<&CSaveImgDlg::OnBtnBrowser>);
  AddCallBack("comb_FileType", &Trampoline<&CSaveImgDlg::OnComboType>);
  AddCallBack("comb_Quality", &Trampoline<&CSaveImgDlg::OnComboQuality>);
}

void CSaveImgDlg::InitUI() {
  typeCombo_ = qim::Ref<qim::ComboBox>::Retained(FindAs<qim::ComboBox>("comb_FileType"));
  if (typeCombo_) {
    typeCombo_->InsertItem(0, ResString(StringTable(), kJpegItemId));
    typeCombo_->SetSel(typeIndex_);
  }
  qualityCombo_ = qim::Ref<qim::ComboBox>::Retained(FindAs<qim::ComboBox>("comb_Quality"));
  if (qualityCombo_) {
    // Both quality tables go by the item's index: item 2 shows string 26 and stands for quality
    // 80. They have to change together.
    for (int32_t i = 0; i < int32_t(std::size(kQualityStringIds)); ++i) {
      qualityCombo_->InsertItem(i, ResString(StringTable(), kQualityStringIds[i]));
    }
    // Item 0 is quality 100, the value quality_ starts with, so list and field agree at the start.
    // Unlike folder and type, the quality is not kept in the preferences.
    qualityCombo_->SetSel(0);
  }
  pathField_ = GetElementByName("cedt_path", 1);
  nameField_ = GetElementByName("cedt_name", 1);
  if (pathField_) pathField_->SetText(folder_);
  ShowNameWithoutExtension(BuildDefaultSaveName(folder_));
  FocusName();
}

void CSaveImgDlg::UnInitUI() {
  // From here on the combo callbacks return at once and the name helpers do nothing, since each
  // tests its pointer first.
  typeCombo_ = nullptr;
  qualityCombo_ = nullptr;
  pathField_ = nameField_ = nullptr;
}

std::u16string CSaveImgDlg::BuildDefaultSaveName(const std::u16string& folder) const {
  const auto [base, extension] = SplitAtFirstDot(fileName_);
  if (typeIndex_ == 0) {
    // An extension that already suits the type is kept as written, so ".jpeg" stays ".jpeg" in the
    // search for a free name, while ".tif" would give way to ".JPG".
    const bool jpeg = SameIgnoringCase(extension, u".JPG") || SameIgnoringCase(extension, u".JPEG");
    return UniqueName(folder, base, jpeg ? extension.c_str() : u".JPG");
  }
  if (typeIndex_ == 1) {
    const bool tiff = SameIgnoringCase(extension, u".TIF") || SameIgnoringCase(extension, u".TIFF");
    return UniqueName(folder, base, tiff ? extension.c_str() : u".TIF");
  }
  return u"";
}

std::u16string CSaveImgDlg::NameFieldText() const {
  return nameField_ ? nameField_->GetText() : u"";
}

void CSaveImgDlg::ShowNameWithoutExtension(const std::u16string& name) {
  if (nameField_) nameField_->SetText(SplitAtFirstDot(name).first);
}

void CSaveImgDlg::FocusName() {
  if (nameField_) qim::SetFocus(nameField_);
}

int32_t CSaveImgDlg::OnComboType(qim::Element*, int32_t code, void*) {
  if (!typeCombo_) return 0;
  if (code == qim::kEventComboChanged) {
    if (typeCombo_->GetSel() != typeIndex_) typeIndex_ = typeCombo_->GetSel();
    // The name is worked out again because "trip" may be free with one extension and taken with
    // the other. The search therefore needs the new type index, set just above.
    const std::u16string typed = NameFieldText();
    const std::u16string name = typed.empty()
                                    ? BuildDefaultSaveName(folder_)
                                    : UniqueName(folder_, SplitAtFirstDot(typed).first, ExtensionFor(typeIndex_));
    ShowNameWithoutExtension(name);
  } else if (code == qim::kEventComboListClosed && typeCombo_->GetSel() != typeIndex_) {
    // The list closed on an item that was not adopted, so the selection goes back to the type in
    // force.
    typeCombo_->SetSel(typeIndex_);
  }
  return 0;
}

int32_t CSaveImgDlg::OnComboQuality(qim::Element*, int32_t code, void*) {
  if (!qualityCombo_) return 0;
  const int32_t selected = qualityCombo_->GetSel();
  if (code == qim::kEventComboChanged) {
    // The range test keeps an empty selection, or one past the table, from indexing kQualities;
    // quality_ then stays as it was.
    if (selected >= 0 && selected < int32_t(std::size(kQualities))) quality_ = kQualities[selected];
  } else if (code == qim::kEventComboListOpened) {
    s_qualityIndex = selected;
  } else if (code == qim::kEventComboListClosed && selected != s_qualityIndex) {
    qualityCombo_->SetSel(s_qualityIndex);
  }
  return 0;
}

bool CSaveImgDlg::ChooseFolder(const std::u16string& start, std::u16string* chosen) {
  FolderChooser dialog;
  dialog.InitNavDialog(GetWindow(), nullptr, 0);
  const std::string startFolder = qim::pc::ToUtf8(start);
  dialog.RunNavDialog(kNavTypeOpen, start.empty() ? nullptr : startFolder.c_str());
  NavReplyRecord reply;
  // A file opened instead: the folder it lies in.
  const std::string folder = !dialog.Chosen().empty()                          ? dialog.Chosen()
                             : dialog.GetNavReply(&reply) && reply.validRecord ? reply.folder
                                                                               : std::string();
  // Released after the folder has been copied out and before either return, so a cancelled dialog
  // is released too.
  dialog.ReleaseNavDialog();
  if (folder.empty()) return false;
  *chosen = qim::pc::ToUtf16(folder);
  return true;
}

int32_t CSaveImgDlg::OnBtnBrowser(qim::Element*, int32_t code, void*) {
  if (code != qim::kEventClick) return 0;
  std::u16string chosen;
  if (ChooseFolder(folder_, &chosen) && !chosen.empty()) {
    // The name is not checked against the new folder here; OnOK does that for whatever folder the
    // path field holds by then.
    folder_ = chosen;
    if (pathField_) pathField_->SetText(folder_);
  }
  return 0;
}

void CSaveImgDlg::OnOK() {
  // Name and folder are read from the fields rather than the members, so a folder typed by hand
  // counts. Each is cut to 1023 characters before the checks.
  const std::u16string name = NameFieldText().substr(0, kNameChars - 1);
  const std::u16string path = (pathField_ ? pathField_->GetText() : u"").substr(0, kNameChars - 1);
  qim::Window* window = GetWindow();
  long refusal = 0;
  if (name.empty())
    refusal = kNameEmpty;
  else if (!CFileHelp::IsValidFileName(name.c_str(), int(name.size())))
    refusal = kNameInvalid;
  else if (name.size() + path.size() >= kLongestNameAndFolder)
    refusal = kNameTooLong;
  // Nothing has been stored up to here, so a refused name leaves the members and the preferences
  // as they were.
  if (refusal) {
    QMessageBox(window, refusal, kFailureStyle);
    FocusName();
    return;
  }

  const platform::mac::PlistValue type = platform::mac::PlistValue::Integer(typeIndex_);
  // The type is remembered even when a check below refuses the folder; the folder is stored only
  // after the last check.
  platform::mac::SetPreferenceValue("LastSaveType", &type, kPreferenceDomain);
  fileName_ = name;
  folder_ = path;
  std::error_code ec;
  if (!std::filesystem::is_directory(ToPath(folder_), ec)) {
    QMessageBox(window, kNotAFolder, kFailureStyle);
    return;
  }
  // When no free name is found the typed one stands, and the check for an existing entry below
  // decides on it.
  if (const std::u16string unique = UniqueName(folder_, name, ExtensionFor(typeIndex_)); !unique.empty()) {
    fileName_ = unique;
  }
  if (!CFileHelp::IsPathWritable(folder_.c_str())) {
    QMessageBox(window, kNotWritable, kFailureStyle);
    return;
  }
  // The entry itself: a link pointing nowhere would be written through.
  if (std::filesystem::exists(std::filesystem::symlink_status(ToPath(Join(folder_, fileName_)), ec))) {
    QMessageBox(window, kFileExists, kWarningStyle);
    FocusName();
    return;
  }
  const platform::mac::PlistValue folder = platform::mac::PlistValue::String(qim::pc::ToUtf8(folder_));
  platform::mac::SetPreferenceValue("LastSaveFolder", &folder, kPreferenceDomain);
  // Each refusal above returns without reaching this call, so the user can correct the entry and
  // press OK again.
  CCustomDlg::OnOK();
}

}  // namespace sprocka
