/*
 * Runs the export dialog: the user picks format, quality, size, folder and name, and the choices
 * land in the caller's tagSaveParam. ShowDialog keeps pointers to that record and the picture, and
 * InitUI fills the controls from them once the window exists. Format, quality and folder are
 * written to the record as soon as they are chosen, while size and file name are written only by
 * ProcessOK. OnOK ends the dialog with 0 only when ProcessOK accepts. The dialog saves no picture
 * itself; it only probes the folder with a temporary file.
 */
#include "app/edit/export/export_dlg.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/shared/zov_utf.h"
#include "app/shell/framework/map_handler.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/framework/write_failure.h"
#include "app/shell/settings/setting.h"
#include "choose_folder_dialog.h"
#include "platform/mac/write_errors.h"
#include "qim/as.h"
#include "qim/global_values.h"
#include "qim/text_controls.h"

// Indexed by the format number, which is also the item's position in the format list. The last two
// formats share one extension.
const char16_t* const sFileExtMap[7] = {u".JPG", u".TIF", u".BMP", u".TGA", u".MOV", u".HTML", u".HTML"};
// In the order of the quality list's items: item 2 stands for 80. The loops and range checks below
// count on five entries.
const int32_t s_Quality[5] = {100, 90, 80, 75, 70};

namespace {

using map_handler::Trampoline;

// The item chosen is stored directly as the format number, so the shorter list must begin with the
// same formats in the same order as the full one.
constexpr int32_t kStringFormatsAll = 0x116;
constexpr int32_t kStringFormatsNoViewer = 0x10E;
constexpr int32_t kStringQualities = 0x115;
constexpr int32_t kStringNameBase = 0x19;
// Size texts are cut to this many characters before they are read.
constexpr int32_t kSizeChars = 20;
constexpr int32_t kPathChars = 1024;
constexpr size_t kItemChars = 99;
constexpr size_t kNameAndFolderLimit = 1015;
// Counted with the extension: a name of 251 characters plus ".JPG" makes 255 and passes, 252 is
// refused.
constexpr size_t kTargetNameLimit = 255;  // what the writers' target record carries
constexpr int32_t kStrChooseFolder = 1311;
// Handed to BuildDefSaveFileName for the proposed name: with Panorama.JPG already in the folder,
// Panorama1 is offered.
constexpr char16_t kDefaultNameExtensions[] = u".JPEG|.JPG|.TIF|.TIFF|.BMP|.TGA|.HTML|.MOV";

// The leading decimal value; 0 when the text does not begin with a digit.
int64_t LeadingValue(const std::u16string& text) {
  int64_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    // Held at INT32_MAX on every digit, so a long run of digits cannot overflow and the result
    // always fits the int32_t fields of the record.
    value = std::min<int64_t>(value * 10 + (c - u'0'), INT32_MAX);
  }
  return value;
}

std::u16string Decimal(int64_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

std::u16string FromUtf8(const char* text) {
  char16_t buffer[kPathChars] = {};
  Zov_UTF8ToUnicode(text, buffer, kPathChars);
  return buffer;
}

std::string ToUtf8(const std::u16string& text) {
  // One UTF-16 unit needs at most three bytes in UTF-8 (a surrogate pair takes four for two
  // units), and one more byte holds the terminator. The string is then cut back to the length
  // really written.
  std::string out(text.size() * 3 + 1, '\0');
  Zov_UnicodeToUTF8(text.c_str(), out.data(), out.size());
  out.resize(std::strlen(out.c_str()));
  return out;
}

// The text with the first "%s" replaced by `value`, taken as text.
std::u16string WithValue(std::u16string text, const std::u16string& value) {
  const size_t at = text.find(u"%s");
  if (at != std::u16string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

// Answers 0 when the user confirmed, and 1 on cancel, on a null `param` or when the window cannot
// be created. `param` and `picture` are kept as plain pointers and must outlive the call. A null
// picture is allowed: the size fields are then neither filled nor checked.
int32_t CExportDlg::ShowDialog(qim::Window* parent, int32_t noViewerFormats, qim::Picture* picture,
                               tagSaveParam* param) {
  if (!param) return 1;
  noViewerFormats_ = noViewerFormats;
  picture_ = picture;
  param_ = param;
  if (!Create("Export.aui", nullptr, parent)) return 1;
  RepositionWindow(kQimCentreOnScreen);
  return DoModal() == 0 ? 0 : 1;
}

void CExportDlg::DidCreate() {
  CQUVQimDialog::DidCreate();
  SetDefaultCallBackName("butn_Close", kQimCallBackCancel);
  InitUI();
}

void CExportDlg::WillClose() {
  UnInitUI();
  CQUVQimDialog::WillClose();
}

std::u16string CExportDlg::Text(qim::Element* element) const {
  return element ? element->GetText() : std::u16string();
}

void CExportDlg::ShowQuality(bool show) {
  if (quality_) quality_->Show(show);
  if (qualityLabel_) qualityLabel_->Show(show);
}

void CExportDlg::RegisterCallBacks() {
  CQUVQimDialog::RegisterCallBacks();
  AddCallBack("comb_size1", &Trampoline<&CExportDlg::CombFormatProc>);
  AddCallBack("comb_size11", &Trampoline<&CExportDlg::CombQualityProc>);
  AddCallBack("cedt_text2", &Trampoline<&CExportDlg::CedtSizeProc>);
  AddCallBack("cedt_text3", &Trampoline<&CExportDlg::CedtSizeProc>);
  AddCallBack("butn_Mopen", &Trampoline<&CExportDlg::ButnBrowseProc>);
}

// Fills the controls from the record. The format is settled first, because the fallback to JPEG
// decides whether the quality controls are shown.
void CExportDlg::InitUI() {
  qim::Panel* root = GetRootPanel();
  if (!root || !param_) return;
  format_ = root->FindAs<qim::ComboBox>("comb_size1");
  quality_ = root->FindAs<qim::ComboBox>("comb_size11");
  qualityLabel_ = root->Find("view121", true);
  qualityRow_ = root->Find("hcata14", true);
  folder_ = root->Find("cedt_text1", true);
  name_ = root->Find("cedt_text", true);
  width_ = root->Find("cedt_text2", true);
  height_ = root->Find("cedt_text3", true);
  if (param_->format != kExportJpeg && quality_) quality_->Show(false);

  if (folder_) folder_->SetText(FromUtf8(param_->folder));

  if (format_) {
    AddExtStr(format_, ResString(noViewerFormats_ ? kStringFormatsNoViewer : kStringFormatsAll));
    // The format number is a list index, so one at or past the item count is not offered: format 5
    // with four items becomes JPEG.
    format_->Show(true);
    // A remembered viewer format that is not offered falls back to JPEG.
    if (format_->GetCount() <= param_->format) {
      param_->format = kExportJpeg;
      if (quality_) quality_->Show(true);
    }
    format_->SetSel(param_->format);
  }
  const bool jpeg = param_->format == kExportJpeg;
  if (qualityRow_) qualityRow_->Show(jpeg);
  if (qualityLabel_) qualityLabel_->Show(jpeg);

  if (quality_) {
    // AddExtStr selects the first item, so a remembered quality that is not among the five shows
    // 100 while the record keeps its own value until the user chooses.
    AddExtStr(quality_, ResString(kStringQualities));
    for (int32_t i = 0; i < 5; ++i) {
      if (s_Quality[i] == param_->quality) {
        quality_->SetSel(i);
        break;
      }
    }
  }
  if (picture_) {
    lastWidth_ = Decimal(picture_->Width());
    lastHeight_ = Decimal(picture_->Height());
    // The flag makes OnEditSize return at once for changes made by the dialog itself; otherwise
    // filling one field could rewrite the other.
    settingText_ = true;
    if (width_) width_->SetText(lastWidth_);
    if (height_) height_->SetText(lastHeight_);
    settingText_ = false;
  }
  if (name_) {
    const std::u16string base = ResString(kStringNameBase);
    name_->SetText(g_setting.BuildDefSaveFileName(param_->folder, base.c_str(), kDefaultNameExtensions));
    // Selected, so a name typed at once replaces the offered one.
    if (auto* edit = qim::As<qim::EditBox>(name_)) edit->SetSelection(0, int32_t(edit->GetText().size()));
    qim::SetFocus(name_);
  }
}

// Each item ends at a backslash followed by the character 0, two ordinary characters and not a
// NUL. Text after the last separator is dropped, and an item is cut to 99 characters:
// "One\0Two\0rest" gives One and Two.
void CExportDlg::AddExtStr(qim::ComboBox* list, const std::u16string& text) {
  if (!list) return;
  list->Reset();
  size_t start = 0;
  for (size_t at = text.find(u"\\0"); at != std::u16string::npos; at = text.find(u"\\0", start)) {
    list->InsertItem(-1, text.substr(start, std::min(at - start, kItemChars)));
    start = at + 2;
  }
  if (list->GetCount() > 0) list->SetSel(0);
}

// A list closed without a choice keeps the item it had.
void CExportDlg::KeepUnchosenItem(qim::Element* element, int32_t code) {
  auto* list = qim::As<qim::ComboBox>(element);
  if (!list) return;
  if (code == qim::kEventComboListOpened) {
    rememberedIndex_ = list->GetSel();
  } else if (code == qim::kEventComboListClosed && list->GetSel() != rememberedIndex_) {
    list->SetSel(rememberedIndex_);
  }
}

int32_t CExportDlg::CombFormatProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventComboChosen)
    OnFormatChange();
  else
    KeepUnchosenItem(element, code);
  return 0;
}

int32_t CExportDlg::CombQualityProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventComboChosen)
    OnQualityChange();
  else
    KeepUnchosenItem(element, code);
  return 0;
}

int32_t CExportDlg::CedtSizeProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventTextChanged) OnEditSize(element);
  return 0;
}

int32_t CExportDlg::ButnBrowseProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventClick) OnBtnBrowser();
  return 0;
}

void CExportDlg::OnFormatChange() {
  if (!format_ || !param_) return;
  param_->format = format_->GetSel();
  ShowQuality(param_->format == kExportJpeg);
}

void CExportDlg::OnQualityChange() {
  if (!quality_ || !param_) return;
  const int32_t index = quality_->GetSel();
  if (index >= 0 && index < 5) param_->quality = s_Quality[index];
}

// Keeps the two size fields in the picture's proportions while the user types. Only the focused
// field drives the other, so the change this makes in the other field does not come back as a new
// edit.
void CExportDlg::OnEditSize(qim::Element* edit) {
  if (settingText_ || !picture_ || !edit || qim::GetFocus() != edit) return;
  const bool isHeight = edit == height_;
  qim::Element* other = isHeight ? width_ : height_;
  const int64_t own = isHeight ? picture_->Height() : picture_->Width();
  const int64_t across = isHeight ? picture_->Width() : picture_->Height();
  std::u16string& lastOwn = isHeight ? lastHeight_ : lastWidth_;
  std::u16string& lastOther = isHeight ? lastWidth_ : lastHeight_;
  settingText_ = true;
  std::u16string text = Text(edit).substr(0, kSizeChars);
  int64_t v = LeadingValue(text);
  bool go = true;
  // Empty text is handled first, since it would also read as 0 and be turned into 1. Clearing one
  // field clears both.
  if (text.empty()) {
    if (other) other->SetText(u"");
    go = false;
  } else if (v == 0) {
    edit->SetText(u"1");
    text = u"1";
    v = 1;
    // A height of 0 becomes 1 and goes on to set the width: for a 400 x 200 picture, 400 * 1 / 200
    // + 0.5 is cut to 2.
    go = isHeight;  // a width of 0 only becomes 1
  } else if (!IsAllDigital(text)) {
    edit->SetText(u"1");
    go = false;
  }
  if (go) {
    // A size above the picture's own is brought back to it, so the dialog never enlarges while
    // typing. As v is at least 1 here, the division below is reached only with `own` at least 1.
    if (v > own) {
      lastOwn = Decimal(own);
      edit->SetText(lastOwn);
      qim::SetFocus(edit);
    } else {
      // Rounded to the nearest pixel: width 101 of a 400 x 200 picture gives 200 * 101 / 400 + 0.5
      // = 51.
      const int64_t result = int64_t(double(across) * double(v) / double(own) + 0.5);
      if (result <= across) {
        lastOwn = text;
        lastOther = Decimal(result);
        if (other) other->SetText(lastOther);
      } else {
        edit->SetText(lastOwn);
        qim::SetFocus(edit);
      }
    }
  }
  settingText_ = false;
}

void CExportDlg::OnBtnBrowser() {
  if (!param_) return;
  CChooseFolderDialog dialog;
  char16_t title[256] = {};
  ResLoadString(kStrChooseFolder, title, 256);
  dialog.InitNavDialog(GetWindow(), title[0] ? title : nullptr, 0);
  if (!dialog.RunNavDialog(kNavTypeOpen, param_->folder)) return;
  // Refers to the string inside `dialog`, so the dialog object has to live until the copy below is
  // done.
  const std::string& chosen = dialog.GetChosenFolder();
  dialog.ReleaseNavDialog();
  // A cancelled choice, or a path that would not fit with its terminator, leaves the present
  // folder as it was.
  if (chosen.empty() || chosen.size() >= sizeof param_->folder) return;
  std::memcpy(param_->folder, chosen.c_str(), chosen.size() + 1);
  if (folder_) folder_->SetText(FromUtf8(param_->folder));
}

int32_t CExportDlg::ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) {
  if (message != 1) return CQUVQimDialog::ProcessMessage(message, wparam, lparam, handled);
  // Keys belong to an open list.
  if ((format_ && format_->IsListOpen()) || (quality_ && quality_->IsListOpen())) {
    // Left unhandled so that the open list can use the key; otherwise choosing an item with Return
    // would also confirm the dialog.
    handled = 0;
    return 0;
  }
  switch (wparam) {
    case 27:
      handled = 1;
      EndDialog(1);
      break;
    case 13:
    case 3:
      handled = 1;
      OnOK();
      break;
    default:
      break;
  }
  return 0;
}

void CExportDlg::OnOK() {
  if (ProcessOK()) EndDialog(0);
}

void CExportDlg::Warn(int32_t id, uint32_t icon, qim::Element* focus) {
  QMessageBox(GetWindow(), ResString(id).c_str(), icon, false);
  if (focus) qim::SetFocus(focus);
}

// Checks in a fixed order and stops at the first failure with one message: size, viewer
// proportions, empty name, bad name, length, folder access, existing file. Answers 1 only when all
// pass. The record's size is written before the name is checked, so it may already be changed when
// 0 is returned.
int32_t CExportDlg::ProcessOK() {
  if (!param_) return 0;
  if (picture_) {
    const std::u16string widthText = Text(width_).substr(0, kSizeChars);
    const std::u16string heightText = Text(height_).substr(0, kSizeChars);
    const int64_t w = LeadingValue(widthText), h = LeadingValue(heightText);
    // The size is examined only when it differs from the picture's own; an equal one just clears
    // `resize`.
    if (w != picture_->Width() || h != picture_->Height()) {
      if (w < 1 || h < 1 || !IsAllDigital(widthText) || !IsAllDigital(heightText)) {
        Warn(kMsgExportBadSize, kMbIconWarning, width_);
        return 0;
      }
      const int32_t format = format_ ? format_->GetSel() : param_->format;
      if (format >= kExportQuickTimeVr && format <= kExportFlashViewer && w < h) {
        Warn(kMsgExportViewerPortrait, kMbIconWarning, nullptr);
        return 0;
      }
      param_->width = int32_t(w);
      param_->height = int32_t(h);
      param_->resize = 1;
    } else {
      param_->resize = 0;
    }
  }
  const std::u16string name = Text(name_).substr(0, kPathChars);
  const std::u16string folderText = Text(folder_).substr(0, kPathChars);
  if (name.empty()) {
    Warn(kMsgExportNoName, kMbIconError, name_);
    return 0;
  }
  if (!IsValidName(name)) {
    Warn(kMsgExportBadName, kMbIconError, name_);
    return 0;
  }
  // Keeps the index inside the seven entries of sFileExtMap, whatever number the record holds.
  const int32_t format = std::clamp(param_->format, 0, 6);
  // The extension is always appended, even to a name that already has one: "pano.jpg" saved as
  // TIFF becomes "pano.jpg.TIF".
  const std::u16string fileName = name + sFileExtMap[format];
  if (name.size() + folderText.size() >= kNameAndFolderLimit || fileName.size() > kTargetNameLimit) {
    Warn(kMsgExportTooLong, kMbIconWarning, name_);
    return 0;
  }
  std::u16string fullPath = FromUtf8(param_->folder);
  if (fullPath.empty() || fullPath.back() != u'/') fullPath += u'/';
  fullPath += fileName;
  if (PathAccessRight(param_->folder) != 1) {
    // The picture that cannot be saved is named, and why: a read-only disk, a protected or
    // missing folder.
    const int why = errno;
    std::string target = param_->folder;  // the folder's own bytes, UTF-8 or not
    if (target.empty() || target.back() != '/') target += '/';
    target += ToUtf8(fileName);
    QMessageBox(GetWindow(),
                WriteFailureText(kMsgExportNoAccess, target, platform::mac::WriteErrorFromErrno(why)).c_str(),
                kMbIconWarning, true);
    return 0;
  }
  // Cleared first so that a shorter name keeps no tail of an earlier one.
  std::fill(std::begin(param_->name), std::end(param_->name), u'\0');
  std::copy(fileName.begin(), fileName.end(), param_->name);
  struct stat info {};
  // lstat does not follow links, so even a link whose target is gone counts as a taken name. There
  // is no offer to overwrite; the user has to pick another name.
  if (::lstat(ToUtf8(fullPath).c_str(), &info) == 0) {
    QMessageBox(GetWindow(), WithValue(ResString(kMsgExportExists), fullPath).c_str(), kMbIconWarning, false);
    return 0;
  }
  return 1;
}

// Answers 1 when a file can be created and removed in the folder, 0 for a null or empty path and
// -1 on failure. After -1 errno tells the reason, which ProcessOK turns into its message.
int32_t CExportDlg::PathAccessRight(const char* folder) {
  if (!folder || !*folder) return 0;
  struct stat info {};
  if (::stat(folder, &info) != 0) return -1;
  if (!S_ISDIR(info.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  // A probe of our own, made exclusively: a user's file of any name is never touched.
  std::string probe =
      std::string(folder) + (folder[std::strlen(folder) - 1] == '/' ? "" : "/") + ".quillora-probe-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return -1;
  ::close(fd);
  return ::unlink(probe.c_str()) == 0 ? 1 : -1;
}

int32_t CExportDlg::IsAllDigital(const std::u16string& text) {
  // Empty text also counts as all digits, so callers test for it, or for a value below 1, on their
  // own.
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; }) ? 1 : 0;
}

int32_t CExportDlg::IsValidName(const std::u16string& name) {
  if (name.empty() || name.front() == u'.') return 0;
  if (std::all_of(name.begin(), name.end(), [](char16_t c) { return c == u' '; })) return 0;
  // The length 3 is given explicitly because the view would otherwise end at the NUL, which is
  // itself one of the refused characters.
  if (name.find_first_of(std::u16string_view(u":/\0", 3)) != std::u16string::npos) return 0;
  return 1;
}
