/*
 * Runs the open and save dialogs over one set of state. RunNavDialog fixes the type and the start
 * folder and creates the window; DidCreate connects the handlers and fills the lists. ListFolder
 * rebuilds folders_, files_ and chosen_ together, in the order shown on screen, so an index from a
 * list event is valid for them until the next listing. Choosing a file only writes the name field;
 * OnOK reads that field back, checks it against the disk and fills reply_, which GetNavReply hands
 * out. A path queued by the test driver takes the same way without the modal loop.
 */
#include "app/shell/navdialogs/nav_dialog.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <system_error>

#include "app/shared/zov_utf.h"
#include "app/shell/framework/drive_hooks.h"
#include "app/shell/framework/layout_utils.h"
#include "app/shell/framework/map_handler.h"
#include "app/shell/framework/platform_tools.h"
#include "qim/album/album.h"
#include "qim/button.h"
#include "qim/combo_box.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/imgc/image_control.h"
#include "qim/picture/picture.h"
#include "qim/scroll_bar.h"
#include "qim/window/application.h"

namespace fs = std::filesystem;
using map_handler::Trampoline;

namespace {

// One queue for all dialogs, first in, first out. It is made on first use, so the hooks may fill
// it before any dialog exists.
std::deque<std::string>& DrivenAnswers() {
  static std::deque<std::string> answers;
  return answers;
}

// The path class converts from UTF-16 to the platform's narrow path encoding, the form in which
// folder_ is kept.
std::string Utf8(const std::u16string& text) {
  return fs::path(text).string();
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  return home && *home ? home : "/";
}

// Several chosen names as the name field shows them: each quoted, one blank between them.
std::u16string QuotedNames(const std::vector<std::u16string>& names) {
  // Two names give "a.jpg" "b.jpg", quotes included. OnOK compares the name field with this exact
  // text, so the format may change only here, where both uses follow.
  std::u16string text;
  for (const std::u16string& name : names) {
    if (!text.empty()) text += u' ';
    text += u'"';
    text += name;
    text += u'"';
  }
  return text;
}

// Names sorted the way a person reads a list: without regard to case.
bool NameLess(const std::u16string& a, const std::u16string& b) {
  // Only A to Z are folded; other letters compare by their UTF-16 value, so an accented capital
  // sorts after z.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [&](char16_t x, char16_t y) { return lower(x) < lower(y); });
}

}  // namespace

// A virtual call in a destructor reaches this class's own version, so a subclass's
// ReleaseNavDialog does not run from here.
CNavDialog::~CNavDialog() {
  ClearNavFormat();
  ReleaseNavDialog();
}

// Only stores its arguments; RunNavDialog uses them. The parent is kept as a plain pointer and has
// to exist until then. A null title becomes an empty one, which leaves the layout's title in
// place.
int32_t CNavDialog::InitNavDialog(qim::Window* parent, const char16_t* title, unsigned long flags) {
  parent_ = parent;
  title_ = title ? title : u"";
  flags_ = flags;
  return 1;
}

// The table is copied, so the caller may drop it afterwards. It must not point into this dialog's
// own formats, which are cleared first. A null table leaves none, and then every file is listed.
void CNavDialog::ResetNavFormat(const tagNavFormat* table, unsigned long count, long selected) {
  ClearNavFormat();
  if (table) formats_.assign(table, table + count);
  selected_ = selected;
}

void CNavDialog::ClearNavFormat() {
  formats_.clear();
}

// Before the window exists only the index is stored, and the first listing uses it. Afterwards the
// folder is listed again, which also drops the files chosen so far.
void CNavDialog::SetFormatSelection(long index) {
  selected_ = index;
  if (GetWindow()) ListFolder();
}

// True means that the dialog ran, not that the user confirmed; GetNavReply tells that. The reply
// is emptied first, so a cancelled run cannot hand out the answer of an earlier one.
bool CNavDialog::RunNavDialog(NAV_TYPE type, const char* startFolder) {
  if (type != kNavTypeOpen && type != kNavTypeSave) return false;
  type_ = type;
  reply_ = {};
  std::error_code ec;
  folder_ = startFolder && *startFolder && fs::is_directory(startFolder, ec) ? startFolder : HomeFolder();
  const char* layout = type == kNavTypeOpen ? "NavOpen.aui" : "NavSave.aui";
  if (!Create(layout, nullptr, parent_)) return false;
  RepositionWindow(kQimCentreOnScreen);
  // Comes after Create, because the answer is written into the name field, and before running_ is
  // set, so OnOK does not try to end a modal loop that never began.
  if (TakeDrivenAnswer()) return true;
  running_ = true;
  DoModal();
  running_ = false;
  return true;
}

// For "/tmp/a.jpg" it shows /tmp, enters a.jpg and confirms as a user would. The answer is used up
// even when OnOK refuses it; the dialog then closes without a valid reply.
bool CNavDialog::TakeDrivenAnswer() {
  auto& answers = DrivenAnswers();
  if (answers.empty()) return false;
  const fs::path path(answers.front());
  answers.pop_front();
  ShowFolder(path.parent_path().string());
  SetSaveName(path.filename().u16string());
  OnOK();
  Close();
  return true;
}

bool CNavDialog::GetNavReply(NavReplyRecord* reply) const {
  if (!reply || !reply_.validRecord) return false;
  *reply = reply_;
  return true;
}

bool CNavDialog::GetFSRefFromNavReply(const NavReplyRecord* reply, std::string* path) {
  if (!reply || !path || !reply->validRecord || reply->name.empty()) return false;
  *path = (fs::path(reply->folder) / fs::path(reply->name)).string();
  return true;
}

std::vector<std::string> CNavDialog::GetFSRefsFromNavReply(const NavReplyRecord* reply) {
  std::vector<std::string> paths;
  if (!reply || !reply->validRecord) return paths;
  for (const std::u16string& name : reply->names) {
    if (!name.empty()) paths.push_back((fs::path(reply->folder) / fs::path(name)).string());
  }
  return paths;
}

// The dialog closes before the main window is activated. A second call finds no dialog to close
// but activates the main window again.
void CNavDialog::ReleaseNavDialog() {
  if (GetWindow()) Close();
  if (qim::Window* main = qim::Application::Get().GetMainWindow(); main && main->Exists()) {
    main->Activate(true);
    Mac_SendMouseEventToWindow(main);
  }
}

// The file list gets its item layout before ListFolder inserts entries. NavDialogCreated comes
// last, so a subclass can override what is shown or hidden here.
void CNavDialog::DidCreate() {
  CQUVQimDialog::DidCreate();
  if (!title_.empty()) {
    if (auto* title = GetElementByName("view_title", 1)) title->SetText(title_);
  }
  AddCallBack("butn_up", &Trampoline<&CNavDialog::ButnUpProc>);
  AddCallBack("comb_folders", &Trampoline<&CNavDialog::CombFoldersProc>);
  AddCallBack("comb_files", &Trampoline<&CNavDialog::CombFilesProc>);
  AddCallBack("comb_format", &Trampoline<&CNavDialog::CombFormatProc>);
  SetUpFileList();
  FillFormats();
  ListFolder();
  // The preview's place shows without its switch, which only the image variant offers.
  if (qim::Element* group = GetElementByName("usgp_preview", 1)) group->Show(picturePreview_ && type_ == kNavTypeOpen);
  if (qim::Element* check = GetElementByName("chck_preview", 1)) check->Show(false);
  NavDialogCreated();
}

void CNavDialog::OnSelectEntry(const std::string& path) {
  if (picturePreview_ && type_ == kNavTypeOpen) ShowPreview(path);
}

void CNavDialog::DisposePreview() {
  if (auto* control = FindAs<qim::ImageControl>("imgc_preview")) {
    control->SetPicture(nullptr);
    control->Show(false);
  }
  previewed_.clear();
}

// Choosing the same file again returns at once and decodes nothing. previewed_ is set only on
// success, so a file that could not be opened is tried again the next time it is chosen.
void CNavDialog::ShowPreview(const std::string& path) {
  if (path == previewed_) return;
  auto* control = FindAs<qim::ImageControl>("imgc_preview");
  qim::Element* group = GetElementByName("usgp_preview", 1);
  if (!control || !group) return;
  // The old picture goes before the new file is opened, so a file that is no picture leaves the
  // preview empty instead of showing the previous one.
  DisposePreview();
  qim::Ref<qim::Picture> picture(qim::Picture::Create());
  qim::PictureOpenOptions options;
  options.mode = qim::kOpenThumbnail;
  const qim::Size box = group->GetSize();
  // Two units of margin on each side make 4: a group of 200 by 150 asks for a thumbnail of at most
  // 196 by 146. The lower limit of 1 keeps a tiny group from giving zero or less.
  options.thumbWidth = std::max(1, box.width - 4);
  options.thumbHeight = std::max(1, box.height - 4);
  if (picture->Open(path, options) != 0) return;  // not a picture: no preview
  picture->ConvertToSrgb();
  // The group less 2 on every side, the picture fitted into it without enlarging.
  MacRect area{2, 2, int16_t(box.height - 2), int16_t(box.width - 2)};
  NavFitInRect(&area, picture->Width(), picture->Height(), 0);
  control->SetLocalPos({area.left, area.top});
  control->SetLocalSize({area.right - area.left, area.bottom - area.top});
  control->Fit(true);
  control->SetPicture(picture.get());
  control->Show(true);
  previewed_ = path;
  ++previewBuilds_;
}

void CNavDialog::SetUpFileList() {
  auto* list = GetCatalog()->FindAs<qim::Album>("albm_files");
  auto* cell = GetCatalog()->FindAs<qim::Panel>("cell_file");
  if (!list || !cell) return;
  // The item layout lives in the layout file; the list makes one panel per visible file from it.
  qim::Ref<qim::Panel> keep = qim::Ref<qim::Panel>::Retained(cell);
  // The extra reference taken above keeps the panel alive once its parent lets go of it, until the
  // list has received it.
  cell->Detach();
  cell->Show(true);
  list->SetTemplate(cell);
  AddCallBack("albm_files", &Trampoline<&CNavDialog::AlbmFilesProc>);
  list->SetScrollBar(GetCatalog()->FindAs<qim::ScrollBar>("scrl_files"));
}

std::vector<std::u16string> CNavDialog::ChosenNames() const {
  std::vector<std::u16string> names;
  for (int32_t index : chosen_) names.push_back(files_[size_t(index)]);
  return names;
}

// Serves two purposes: it fills in the text when the list needs a panel for an entry, and it keeps
// chosen_ in step with the selection. After a change of selection the name field and the preview
// follow.
void CNavDialog::FileListEvent(int32_t code, void* data) {
  auto* list = GetCatalog()->FindAs<qim::Album>("albm_files");
  if (!list || !data) return;
  if (code == qim::kEventAlbumItemPanel) {
    const auto* record = qim::AlbumRecord<qim::kEventAlbumItemPanel>(data);
    qim::Element* name = record->panel ? record->panel->Find("text_name", true) : nullptr;
    if (name && record->index >= 0 && size_t(record->index) < files_.size())
      name->SetText(files_[size_t(record->index)]);
    return;
  }
  // Files are chosen, not dragged: a drag begin goes unanswered, which refuses it.
  if (code != qim::kEventAlbumSelect && code != qim::kEventAlbumCurrent) return;
  const auto* flag = qim::AlbumRecord<qim::kEventAlbumSelect>(data);
  if (flag->index < 0 || size_t(flag->index) >= files_.size()) return;
  if (code == qim::kEventAlbumSelect) {
    // Removed first in either case, so an index is never held twice and a file selected again
    // moves to the end: {3, 5} becomes {5, 3} when 3 is reported selected.
    std::erase(chosen_, flag->index);
    // One file at a time: a file is chosen when it becomes current.
    if (flag->value && !AllowsMultipleFiles() && flag->index != list->GetCur()) {
      list->Select({flag->index, 0});
    } else if (flag->value) {
      chosen_.push_back(flag->index);
    }
  } else if (code == qim::kEventAlbumCurrent && flag->value && !AllowsMultipleFiles()) {
    for (int32_t other : chosen_) {
      if (other != flag->index) list->Select({other, 0});
    }
    list->Select({flag->index, 1});
    chosen_ = {flag->index};
  } else {
    return;
  }
  const std::vector<std::u16string> names = ChosenNames();
  // When the last file is deselected, the name field and the preview keep what they showed.
  if (names.empty()) return;
  SetSaveName(names.size() == 1 ? names.front() : QuotedNames(names));
  // The preview follows the first chosen file, so adding a second one does not change the picture.
  OnSelectEntry((fs::path(folder_) / fs::path(names.front())).string());
}

// Links and ".." are resolved where possible, so folder_ has one plain form; if that fails, the
// path is kept as given. Without a window only folder_ changes.
bool CNavDialog::ShowFolder(const std::string& folder) {
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(folder, ec)) return false;
  folder_ = fs::weakly_canonical(folder, ec).string();
  if (ec) folder_ = folder;
  if (GetWindow()) ListFolder();
  return true;
}

void CNavDialog::FillFormats() {
  auto* combo = FindAs<qim::ComboBox>("comb_format");
  if (!combo) return;
  combo->Reset();
  // Items go in at the table's order, so the pop-up's index can serve directly as the index into
  // formats_.
  for (const auto& format : formats_) combo->InsertItem(-1, format.name);
  combo->SetSel(int32_t(selected_));
  combo->Show(!formats_.empty());
  if (qim::Element* label = GetElementByName("text_format", 1)) label->Show(!formats_.empty());
}

void CNavDialog::ListFolder() {
  folders_.clear();
  files_.clear();
  // The indexes belong to the old list and would name other files in the new one.
  chosen_.clear();
  std::vector<std::u16string> folderNames;
  std::error_code ec;
  // Errors end the loop instead of throwing: a folder that cannot be read shows an empty list, and
  // a failure on the way keeps what was found so far.
  for (fs::directory_iterator it(folder_, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::u16string name = it->path().filename().u16string();
    if (name.empty() || name.front() == u'.') continue;  // hidden items stay hidden
    // A separate error code, so one item whose kind cannot be read counts as a file and does not
    // end the whole listing.
    std::error_code kindError;
    const bool isFolder = it->is_directory(kindError);
    if (!NavFilterItem(formats_, selected_, name, isFolder)) continue;
    if (isFolder)
      folderNames.push_back(name);
    else
      files_.push_back(name);
  }
  // Sorting has to come before anything is filled in, since the pop-ups and the list report
  // positions that index folders_ and files_.
  std::sort(folderNames.begin(), folderNames.end(), NameLess);
  std::sort(files_.begin(), files_.end(), NameLess);
  for (const auto& name : folderNames) folders_.push_back(Utf8(name));
  if (!GetCatalog()) return;
  if (auto* text = GetElementByName("view_folder", 1)) text->SetTextA(folder_);
  if (auto* combo = GetCatalog()->FindAs<qim::ComboBox>("comb_folders")) {
    combo->Reset();
    for (const auto& name : folderNames) combo->InsertItem(-1, name);
  }
  if (auto* combo = GetCatalog()->FindAs<qim::ComboBox>("comb_files")) {
    combo->Reset();
    for (const auto& name : files_) combo->InsertItem(-1, name);
  }
  if (auto* list = GetCatalog()->FindAs<qim::Album>("albm_files")) {
    while (list->GetCount() > 0) list->Remove(list->GetCount() - 1);
    list->ScrollTo(0);
    // The entries carry no data; FileListEvent looks up the text by index when a panel is needed.
    for (size_t i = 0; i < files_.size(); ++i) list->Insert(-1, nullptr);
  }
}

std::u16string CNavDialog::GetSaveName() const {
  const auto* edit = GetElementByName("cedt_name", 1);
  return edit ? edit->GetText() : std::u16string();
}

void CNavDialog::SetSaveName(const std::u16string& name) {
  if (auto* edit = GetElementByName("cedt_name", 1)) {
    edit->SetText(u"");
    edit->SetText(name);
  }
}

// "/a/x/../b.jpg" shows /a and leaves b.jpg as the name. A folder is entered and the name becomes
// empty. If the parent folder does not exist, the name keeps its slashes and OnOK refuses it; a
// relative name passes unchanged.
void CNavDialog::TakeFullPath(std::u16string& name) {
  if (name.empty() || name.front() != u'/') return;
  const fs::path path = fs::path(name).lexically_normal();
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    ShowFolder(path.string());
    SetSaveName(u"");
    name.clear();
  } else if (ShowFolder(path.parent_path().string())) {
    name = path.filename().u16string();
  }
}

// Every refusal returns without touching reply_, so the dialog stays open for another try.
void CNavDialog::OnOK() {
  const std::u16string typed = GetSaveName();
  std::error_code ec;
  // Several files chosen in the list, as long as the name field still shows them.
  const std::vector<std::u16string> chosen = ChosenNames();
  // Once the user edits the quoted text, it no longer matches and is treated as one typed name.
  if (chosen.size() > 1 && typed == QuotedNames(chosen)) {
    for (const std::u16string& file : chosen) {
      // One chosen file that has disappeared stops the whole confirmation; there is no partial
      // reply.
      if (!fs::is_regular_file(fs::path(folder_) / fs::path(file), ec)) return;
    }
    reply_.validRecord = true;
    reply_.folder = folder_;
    reply_.names = chosen;
    reply_.name = chosen.front();
    if (running_) EndDialog(0);
    return;
  }
  std::u16string name = typed;
  TakeFullPath(name);
  // A name is one item of the folder shown: no separators, not "." or "..".
  if (name.empty() || name == u"." || name == u".." || name.find(u'/') != std::u16string::npos) return;
  const fs::path path = fs::path(folder_) / fs::path(name);
  if (fs::is_directory(path, ec)) {
    ShowFolder(path.string());
    SetSaveName(u"");
    return;
  }
  // Opening needs an existing regular file, while saving accepts a name that does not exist yet.
  if (type_ == kNavTypeOpen && !fs::is_regular_file(path, ec)) return;
  reply_.validRecord = true;
  reply_.folder = folder_;
  reply_.name = name;
  reply_.names = {name};
  reply_.replacing = type_ == kNavTypeSave && fs::exists(path, ec);
  if (running_) EndDialog(0);
}

// The result is 0 in every case; handled alone tells that the key was used. With a pop-up open, or
// the focus outside the name field, Return is left to others.
int32_t CNavDialog::ProcessMessage(uint32_t message, uint32_t wparam, intptr_t, int32_t& handled) {
  if (message != qim::kMsgKeyDown) return 0;
  qim::Window* window = GetWindow();
  if (wparam == qim::kCharEscape) {
    OnCancel();
    handled = 1;
  } else if (wparam == qim::kCharReturn && window && !window->IsPopupOpen() &&
             qim::GetFocus() == GetElementByName("cedt_name", 1)) {
    // Return in the name field carries on, as the default button does.
    OnOK();
    handled = 1;
  }
  return 0;
}

int32_t CNavDialog::ButnUpProc(qim::Element*, int32_t code, void*) {
  // At the root the parent is the root itself, so the button only lists it again.
  if (code == qim::kEventClick || code == qim::kEventKeyActivate) ShowFolder(fs::path(folder_).parent_path().string());
  return 0;
}

int32_t CNavDialog::CombFoldersProc(qim::Element*, int32_t code, void* data) {
  if (code != qim::kEventComboChosen || !data) return 0;
  const int32_t index = qim::ComboIndex(data);
  if (index >= 0 && size_t(index) < folders_.size()) ShowFolder((fs::path(folder_) / folders_[size_t(index)]).string());
  return 0;
}

int32_t CNavDialog::CombFilesProc(qim::Element*, int32_t code, void* data) {
  if (code != qim::kEventComboChosen || !data) return 0;
  const int32_t index = qim::ComboIndex(data);
  if (index < 0 || size_t(index) >= files_.size()) return 0;
  SetSaveName(files_[size_t(index)]);
  OnSelectEntry((fs::path(folder_) / fs::path(files_[size_t(index)])).string());
  return 0;
}

int32_t CNavDialog::CombFormatProc(qim::Element*, int32_t code, void* data) {
  // The call is virtual, so a save dialog's own version runs here as well.
  if (code == qim::kEventComboChosen && data) SetFormatSelection(qim::ComboIndex(data));
  return 0;
}

int32_t CNavDialog::AlbmFilesProc(qim::Element*, int32_t code, void* data) {
  FileListEvent(code, data);
  return 0;
}

void ConnectNavDialogDriveHooks() {
  DriveHooks& hooks = GetDriveHooks();
  hooks.answerFile = [](const std::string& path, std::string* why) {
    // Only the form of the path is checked when it is queued; whether the file can be opened or
    // saved is decided by OnOK when a dialog takes it.
    if (path.empty() || path.front() != '/') {
      if (why) *why = "the path must be absolute";
      return false;
    }
    DrivenAnswers().push_back(path);
    return true;
  };
  hooks.unusedFileAnswers = [] { return DrivenAnswers().size(); };
}
