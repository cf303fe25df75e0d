/*
 * Shows the photos of one folder as a grid of cells in an album control. SetFolderPath makes one
 * CThumbnail per photo, so cell, album item and folder image share an index. Album events arrive
 * in AlbumCBK; the timer event runs OnTimer, which hands cached pictures to the cells, queues
 * tasks for missing ones and stops the timer once nothing is pending. Selection lives both in the
 * album and in the cells, and OnSelChange reconciles the two before warnings, status bar and
 * buttons are updated. Init has to find the album before a folder can be displayed.
 */
#include "app/intake/thumbs/thumbnail_view.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/intake/exif/res_format.h"
#include "app/intake/folders/folder_search.h"
#include "app/intake/thumbs/time_group.h"
#include "app/shell/framework/map_handler.h"
#include "app/shell/framework/qim_app.h"
#include "app/shell/settings/setting.h"
#include "app/shell/workflow/main_frame.h"
#include "qim/global_values.h"
#include "qim/pc/utf.h"
#include "qim/timer.h"

namespace {

constexpr SIZE kSmall{kSmallThumbSize, kSmallThumbSize};
constexpr int32_t kFocusKey = 2;
constexpr int32_t kShiftOrControl = qim::kModifierShift | qim::kModifierControl;
constexpr int32_t kMsgUnreadablePhoto = 312;
constexpr int32_t kMsgReady = 17, kMsgPhotosSelected = 15, kMsgOnePhotoSelected = 16;

bool ShownInView(int32_t state) {
  return state == THUMB_STATE_SHOWN || state == THUMB_STATE_SMALL;
}

// Case-insensitive equality of two UTF-16 texts (ASCII letters fold).
bool SameTextNoCase(const char16_t* a, const char16_t* b) {
  const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
  for (; *a && *b; ++a, ++b)
    if (fold(*a) != fold(*b)) return false;
  // Equal only if both texts end together, so "100" and "1000" differ.
  return *a == *b;
}

std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of('/'), dot = path.find_last_of('.');
  // A dot in a folder name is no extension: /a.b/c yields an empty text, /a.b/c.JPG yields JPG.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return path.substr(dot + 1);
}

std::u16string FileNameOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  const size_t slash = path.find_last_of('/');
  return qim::pc::ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::u16string SizeText(const _tagExifParam& exif) {
  char text[64];
  std::snprintf(text, sizeof text, "%d X %d", exif.width, exif.height);
  return ResFormat(167, qim::pc::ToUtf16(text));
}

// Why a photo was left out of the selection, naming it.
std::u16string UnreadablePhotoText(const std::string& path) {
  // The name comes from the path alone, unlike in FileNameOf, so a file that can no longer be
  // found is still named.
  const size_t slash = path.find_last_of('/');
  return ResFormat(kMsgUnreadablePhoto, qim::pc::ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1)));
}

}  // namespace

std::u16string SelectionCountText(int32_t count) {
  if (count < 1) return ResString(kMsgReady);
  return ResFormat(count == 1 ? kMsgOnePhotoSelected : kMsgPhotosSelected, count);
}

CThumbnailView::CThumbnailView() : folder_(new CThumbFolder) {}

CThumbnailView::~CThumbnailView() {
  // The callback goes first, so that emptying the album in UnInit sends no events into a view
  // being destroyed.
  if (album_) album_->SetCallback(nullptr, nullptr);
  UnInit();
  delete folder_;
  folder_ = nullptr;
}

void CThumbnailView::RegisterCallBacks() {
  AddCallBack("albm_standard", &CThumbnailView::AlbumCBK);
}

int32_t CThumbnailView::AlbumCBK(qim::Element* element, int32_t code, void* data, void* user) {
  auto* view = map_handler::OwnerOf<CThumbnailView>(user);
  return view ? view->AlbumCBK(element, code, data) : 0;
}

int32_t CThumbnailView::Init(qim::Panel* panel) {
  if (!panel) return 0;
  // Retaining before releasing lets Init run again with the same panel.
  panel->Retain();
  if (panel_) panel_->Release();
  panel_ = panel;
  active_ = 0;
  InitCallBack(panel);
  qim::Album* album = panel->FindAs<qim::Album>("albm_standard");
  if (!album) return 0;
  album->Retain();
  if (album_) album_->Release();
  album_ = album;
  qim::Ref<qim::Panel> cell =
      CQUVQimApp::s_QimApp ? CQUVQimApp::s_QimApp->CreateLayout("Thumbnail_view.aui") : qim::Ref<qim::Panel>();
  // A missing cell layout shows up only in the result; the album is still set up.
  const int32_t result = cell ? 1 : 0;
  album_->SetTemplate(cell.get());
  album_->SetOption(10, 0);
  album_->SetSelMode(2, groupSelection_ ? 0 : 1);
  album_->SetLayoutMode(2);
  album_->SetOption(39, 0);
  album_->SetOption(33, 1);
  album_->SetOption(53, 1);
  // The reverse of SetThumbSize: the album measures whole items, while thumbWidth_ and
  // thumbHeight_ leave out the extra space around the thumbnail.
  thumbWidth_ = album_->GetItemWidth() - kCellExtraWidth;
  thumbHeight_ = album_->GetItemHeight() - kCellExtraHeight;
  // Borrowed from the panel without a reference, so UnInit clears it together with the panel.
  marquee_ = panel->Find("viewMarquee", true);
  album_->SetScrollBar(panel->FindAs<qim::ScrollBar>("scrl_standard"));
  return result;
}

int32_t CThumbnailView::UnInit() {
  ReleaseFolder();
  if (album_) album_->Release();
  if (panel_) panel_->Release();
  album_ = nullptr;
  panel_ = nullptr;
  marquee_ = nullptr;
  return 1;
}

int32_t CThumbnailView::Active() {
  PauseCacheThread(0);
  if (panel_) panel_->Show(true);
  active_ = 1;
  UpdateStatusBar();
  if (album_ && album_->GetParent())
    if (qim::Element* table = album_->GetParent()->Find("table", true)) qim::SetGValue(kFocusKey, table);
  if (!thumbnails_.empty()) StartTimer();
  return 1;
}

int32_t CThumbnailView::Deactive() {
  PauseCacheThread(1);
  if (panel_) panel_->Show(false);
  active_ = 0;
  StopTimer();
  return 1;
}

void CThumbnailView::StartTimer() {
  if (album_) album_->SetTimer(1);
}

void CThumbnailView::StopTimer() {
  if (album_) album_->KillTimer();
}

// Null when there is no main frame, so callers test the result before use.
IThumbGridHost* CThumbnailView::Host() const {
  return g_pMainFrame ? g_pMainFrame->StepAs<IThumbGridHost>(0) : nullptr;
}

CThumbnail* CThumbnailView::GetThumbnail(int32_t index) const {
  return index >= 0 && size_t(index) < thumbnails_.size() ? thumbnails_[size_t(index)] : nullptr;
}

int32_t CThumbnailView::SetFolderPath(const char* path) {
  if (!path) path = "";
  // Compared before ReleaseFolder wipes folderPath_. Loading the same folder again keeps the
  // scroll position; another folder starts at the top.
  const bool samePath = ::strncasecmp(path, folderPath_, sizeof folderPath_) == 0;
  ReleaseFolder();
  std::snprintf(folderPath_, sizeof folderPath_, "%s", path);
  folder_->SetFolderPath(path);
  // The cache thread rests while cells and tasks are set up, and resumes below only if the folder
  // has photos.
  folder_->PauseCacheThread(1);
  const int32_t count = folder_->GetThumbnailCount();
  for (int32_t i = 0; i < count; ++i) {
    auto* thumbnail = new CThumbnail;
    thumbnail->SetParent(this);
    thumbnail->SetImageInfo(folder_->GetImageInfoByIndex(i));
    thumbnail->SetThumbType(THUMB_TYPE_BOTTOM);
    // In the vector first: the album may hand out the cell's panel while inserting it.
    thumbnails_.push_back(thumbnail);
    if (album_) album_->Insert(-1, thumbnail);
    // Only the first kCacheLimit photos are queued up front; a later one gets its task when
    // LoadPicture finds it missing from the cache.
    if (i < kCacheLimit) folder_->AddTask({uint32_t(i), uint32_t(kSmallThumbSize)}, 0);
  }
  thumbnailCount_ = count;
  if (count >= 1) {
    folder_->PauseCacheThread(0);
    int32_t first = 0, last = 0;
    VisibleRange(first, last);
    LoadPictures(last, first, kSmall, THUMB_STATE_WAITING);
    StartTimer();
  }
  UpdateButtons();
  // An empty grid says what to do instead of showing nothing.
  if (qim::Element* none = panel_ ? panel_->Find("text_nophotos", true) : nullptr) none->Show(count == 0 && path[0]);
  if (!samePath && album_) album_->ScrollToRect({0, 0, 0, 0});
  UpdateStatusBar();
  UpdateWarning();
  return 1;
}

int32_t CThumbnailView::SetThumbSize(int32_t width, int32_t height) {
  if (!album_) return 1;
  thumbWidth_ = width;
  thumbHeight_ = height;
  album_->SetItemWidth(width + kCellExtraWidth);
  album_->SetItemHeight(height + kCellExtraHeight);
  for (CThumbnail* thumbnail : thumbnails_)
    thumbnail->SetThumbSize({width + kCellExtraWidth, height + kCellExtraHeight});
  // The new size may turn shown pictures into small ones, which OnTimer then replaces with larger
  // ones.
  if (!thumbnails_.empty()) StartTimer();
  return 1;
}

// Appends the selected cells in a shown or small state and returns the size of the whole vector,
// including what the caller already had in it. If either side of size exceeds kSmallThumbSize, a
// picture of that size is requested for the cells added here. A cell whose request fails stays in
// the list and takes the result as its state.
int32_t CThumbnailView::GetSelectes(std::vector<CThumbnail*>& selected, SIZE size) {
  const size_t start = selected.size();
  for (CThumbnail* thumbnail : thumbnails_)
    if (thumbnail->IsSelected() && ShownInView(thumbnail->GetStateField())) selected.push_back(thumbnail);
  if (size.cx > kSmallThumbSize || size.cy > kSmallThumbSize) {
    for (size_t i = start; i < selected.size(); ++i) {
      CThumbnail* thumbnail = selected[i];
      qim::Picture* picture = nullptr;
      const int32_t result =
          folder_->GetThumbnailByFilePath(thumbnail->GetImageInfo()->path.c_str(), &picture, size, 1);
      if (result == 1) {
        thumbnail->SetPict(picture);
        // SetPict holds its own reference, so the one received from the folder is given back.
        picture->Release();
      }
      thumbnail->SetThumbState(result);
    }
  }
  return int32_t(selected.size());
}

int32_t CThumbnailView::SelectByIndex(int32_t /*index*/, int32_t /*flag*/) {
  return 1;
}

// Selects the first cell whose path matches without regard to case. With no match, or a null path,
// nothing new is selected, but OnSelChange still runs and the result is 1 all the same.
int32_t CThumbnailView::SelectByFilePath(const char* path) {
  for (size_t i = 0; path && i < thumbnails_.size(); ++i) {
    const _tagImageInfo* info = thumbnails_[i]->GetImageInfo();
    if (!info || ComparePaths(info->path.c_str(), path) != 0) continue;
    const int32_t index = int32_t(i);
    if (album_) {
      album_->Select({index, 1});
      album_->SetItemState({index, 1});
      // Selections made from code send no album events: the cells follow here.
      for (size_t j = 0; j < thumbnails_.size(); ++j) thumbnails_[j]->SetCurrent(j == i ? 1 : 0);
    }
    thumbnails_[i]->SetSelected(1);
    break;
  }
  OnSelChange();
  return 1;
}

void CThumbnailView::AdjustThumbPos() {
  if (!album_) return;
  qim::Rect rect{};
  const int32_t current = album_->GetCur();
  // Without a current item, or without a rectangle for it, the grid scrolls back to the top.
  if (current >= 0 && album_->GetItemRect(current, rect))
    album_->ScrollToRect(rect);
  else
    album_->ScrollToRect({0, 0, 0, 0});
}

void CThumbnailView::UpdateButtons() {
  if (IThumbGridHost* host = Host()) {
    host->EnableNextBtn(selectedCount_ >= 2 ? 1 : 0);
    host->EnableRotateBtn(selectedCount_ >= 1 ? 1 : 0);
  }
}

// The order matters: CheckSelectCount sets selectedCount_ and may set refusedPath_, which the
// later calls read, so the previous refusal has to be cleared before it runs.
void CThumbnailView::OnSelChange() {
  refusedPath_.clear();
  CheckSelectCount();
  UpdateWarning();
  UpdateStatusBar();
  UpdateButtons();
}

void CThumbnailView::OnCellChecked(CThumbnail* cell, bool checked) {
  const auto at = std::find(thumbnails_.begin(), thumbnails_.end(), cell);
  // Selecting from code sends no album event, hence the direct call to OnSelChange afterwards.
  if (album_ && at != thumbnails_.end()) album_->Select({int32_t(at - thumbnails_.begin()), checked ? 1 : 0});
  OnSelChange();
}

// Takes out of the album's selection the items whose cell is unselected or in error, and counts
// those of the rest that have a picture. A waiting cell stays selected but is not counted until
// its picture arrives. With five items selected, one in error and one waiting, the album keeps
// four and selectedCount_ becomes three.
int32_t CThumbnailView::CheckSelectCount() {
  if (!album_) {
    selectedCount_ = 0;
    return 0;
  }
  int32_t count = album_->GetSelCount();
  for (int32_t index : album_->GetSelItems()) {
    CThumbnail* thumbnail = GetThumbnail(index);
    if (!thumbnail) continue;
    if (!thumbnail->IsSelected() || thumbnail->GetStateField() == THUMB_STATE_ERROR) {
      // Not counted either: the status bar and Next agree with the boxes the grid ticks.
      album_->Select({index, 0});
      --count;
      // Only a photo in error is named. OnSelChange clears the name but OnTimer does not, so the
      // message outlasts timer passes.
      if (thumbnail->GetStateField() == THUMB_STATE_ERROR && thumbnail->GetImageInfo())
        refusedPath_ = thumbnail->GetImageInfo()->path;
      continue;
    }
    const int32_t state = thumbnail->GetThumbState();
    if (state == THUMB_STATE_ERROR || state == THUMB_STATE_WAITING) --count;
  }
  selectedCount_ = count;
  return count;
}

void CThumbnailView::UpdateStatusBar() {
  if (!g_pMainFrame) return;
  std::u16string text = SelectionCountText(selectedCount_);
  // A photo whose box would not take a tick is named, with why, until the selection changes.
  if (!refusedPath_.empty()) text = UnreadablePhotoText(refusedPath_) + u" " + text;
  g_pMainFrame->SetStatusText(text.c_str(), 0);
}

// Marks the selected photos whose camera values or size differ from those of a reference photo,
// and gives the host a summary and the number of marked photos. The reference is the current cell
// if it is selected and shown, otherwise one from the middle of the selection. It relies on
// selectedCount_, so CheckSelectCount must run first.
void CThumbnailView::UpdateWarning() {
  IThumbGridHost* host = Host();
  if (!host || !g_setting.IsEnableWarning()) return;

  int32_t reference = -1;
  if (album_) {
    const CThumbnail* current = GetThumbnail(album_->GetCur());
    if (current && current->IsSelected() && ShownInView(current->GetStateField())) {
      reference = album_->GetCur();
    } else if (selectedCount_ > 0) {
      // Takes the lower middle: with five counted photos k is 2 and the third shown one is chosen,
      // with four k is 1 and the second is chosen.
      int32_t k = (selectedCount_ - 1) / 2;
      for (int32_t index : album_->GetSelItems()) {
        const CThumbnail* thumbnail = GetThumbnail(index);
        if (!thumbnail || !ShownInView(thumbnail->GetStateField())) continue;
        if (k-- == 0) {
          reference = index;
          break;
        }
      }
    }
  }
  const CThumbnail* ref = GetThumbnail(reference);
  // With nothing to compare against, marks and alerts from an earlier pass must not stay behind.
  if (!ref || !ref->GetImageInfo()) {
    host->SetAlertTips(nullptr);
    host->SetAlertNum(0);
    for (CThumbnail* thumbnail : thumbnails_) thumbnail->SetWarning(0);
    return;
  }
  const _tagExifParam& r = ref->GetImageInfo()->exif;

  enum { kModel, kIso, kShutter, kAperture, kFocal, kWhiteBalance, kSize, kCounters };
  int32_t counters[kCounters] = {};
  int32_t alerts = 0;
  for (size_t i = 0; i < thumbnails_.size(); ++i) {
    CThumbnail* thumbnail = thumbnails_[i];
    const int32_t state = thumbnail->GetStateField();
    if (!thumbnail->IsSelected() || state == THUMB_STATE_ERROR || state == THUMB_STATE_WAITING ||
        int32_t(i) == reference || !thumbnail->GetImageInfo()) {
      // This also removes an old mark from a cell that has since become the reference.
      thumbnail->SetWarning(0);
      continue;
    }
    const _tagExifParam& e = thumbnail->GetImageInfo()->exif;
    std::u16string text;
    // text gathers the lines for this photo, while the counters add up photos for each kind of
    // difference. Two photos with another ISO, one of them also with another shutter, give ISO 2,
    // shutter 1 and two alerts.
    const auto line = [&text](int32_t& counter, const std::u16string& content) {
      if (!text.empty()) text += u"\n";
      text += content;
      ++counter;
    };
    if (!SameTextNoCase(e.model, r.model)) line(counters[kModel], ResString(159) + e.model);
    if (!SameTextNoCase(e.iso, r.iso)) line(counters[kIso], ResString(163) + e.iso);
    if (!SameTextNoCase(e.shutter, r.shutter)) {
      std::u16string shutter = ResString(161);
      if (e.shutter[0]) shutter.append(e.shutter).append(u" ").append(ResString(40));
      line(counters[kShutter], shutter);
    }
    if (!SameTextNoCase(e.aperture, r.aperture)) line(counters[kAperture], ResString(160) + e.aperture);
    if (std::fabs(e.focalLength - r.focalLength) > kFocalTolerance) {
      std::u16string focal = ResString(166);
      // A focal length below the tolerance is treated as absent, and its line keeps only the
      // label.
      if (e.focalLength >= kFocalTolerance) {
        char value[64];
        std::snprintf(value, sizeof value, " %.1f ", e.focalLength);
        focal += qim::pc::ToUtf16(value) + ResString(60);
      }
      line(counters[kFocal], focal);
    }
    if (!SameTextNoCase(e.whiteBalance, r.whiteBalance)) line(counters[kWhiteBalance], ResString(162) + e.whiteBalance);
    if (e.width != r.width || e.height != r.height) line(counters[kSize], SizeText(e));
    if (text.empty()) {
      thumbnail->SetWarning(0);
    } else {
      thumbnail->SetWarning(1);
      thumbnail->SetWarningTips(text.c_str());
      ++alerts;
    }
  }
  if (alerts >= 1) {
    // The rows set the order of the summary lines and tie each counter to its text; a counter at
    // zero gets no line.
    static constexpr struct {
      int counter;
      int32_t stringId;
    } kSummary[] = {{kModel, 174}, {kIso, 171},          {kShutter, 170}, {kAperture, 169},
                    {kFocal, 172}, {kWhiteBalance, 175}, {kSize, 173}};
    std::u16string summary;
    for (const auto& row : kSummary) {
      if (!counters[row.counter]) continue;
      if (!summary.empty()) summary += u"\n";
      summary += ResFormat(row.stringId, counters[row.counter]);
    }
    host->SetAlertTips(summary.c_str());
  } else {
    host->SetAlertTips(nullptr);
  }
  host->SetAlertNum(alerts);
}

// Renews the cache entries of the selected photos, leaving out cells in error. LoadPicture then
// shows what the cache holds or queues a task for it.
int32_t CThumbnailView::RefreshSelectes(Reread which) {
  if (!album_) return 1;
  for (int32_t index : album_->GetSelItems()) {
    CThumbnail* thumbnail = GetThumbnail(index);
    if (!thumbnail || !thumbnail->IsSelected() || thumbnail->GetStateField() == THUMB_STATE_ERROR) continue;
    const char* path = thumbnail->GetImageInfo()->path.c_str();
    if (which == Reread::kChanged)
      folder_->RefreshCacheThumb(path);
    else
      folder_->AddCacheThumb(path, nullptr);
    LoadPicture(index, kSmall);
  }
  return 1;
}

void CThumbnailView::ReleaseFolder() {
  StopTimer();
  // Items leave the album before the cells are deleted, because an event sent during removal may
  // look up a cell by index and must find it alive. Going from the back keeps the remaining
  // indexes valid.
  if (album_)
    for (int32_t i = album_->GetCount() - 1; i >= 0; --i) album_->Remove(i);
  for (CThumbnail* thumbnail : thumbnails_) {
    thumbnail->AttachPanel(nullptr);
    delete thumbnail;
  }
  thumbnails_.clear();
  selectedCount_ = 0;
  refusedPath_.clear();
  thumbnailCount_ = 0;
  std::memset(folderPath_, 0, sizeof folderPath_);
}

// Turning the mode on with a current cell selects that cell and its group at once. Turning it off
// leaves the selection as it is.
void CThumbnailView::SetSelectbyGroup(int32_t on) {
  if (!groupSelection_ && on && album_ && GetThumbnail(album_->GetCur())) {
    const int32_t current = album_->GetCur();
    album_->Select({current, 1});
    thumbnails_[size_t(current)]->SetSelected(1);
    SelectGroupByOne(current, 1);
  }
  groupSelection_ = on ? 1 : 0;
  if (album_) album_->SetSelMode(2, groupSelection_ ? 0 : 1);
}

// Selects the photos that SelectTimeGroup puts together with the clicked one. Candidates need a
// taken time, a picture state other than error or waiting, and the same model, pixel size and
// orientation as the clicked photo, plus the same extension on request. A clicked photo without a
// taken time starts no group.
void CThumbnailView::SelectGroupByOne(int32_t index, int32_t sameExtension) {
  if (!album_ || index < 0 || index >= album_->GetCount()) return;
  CThumbnail* clicked = GetThumbnail(index);
  _tagImageInfo* info = clicked ? clicked->GetImageInfo() : nullptr;
  if (!info || info->exif.takenTime == 0) return;
  const int32_t clickedState = clicked->GetStateField();
  if (clickedState == THUMB_STATE_ERROR || clickedState == THUMB_STATE_WAITING) return;
  // The clicked cell is off, so the rest of the selection is dropped with it and no group is
  // formed.
  if (!clicked->IsSelected()) {
    for (int32_t selected : album_->GetSelItems()) {
      album_->Select({selected, 0});
      if (CThumbnail* thumbnail = GetThumbnail(selected)) thumbnail->SetSelected(0);
    }
    return;
  }

  const std::string extension = Extension(info->path);
  std::vector<_tagImageInfo*> candidates;
  for (size_t i = 0; i < thumbnails_.size(); ++i) {
    _tagImageInfo* other = thumbnails_[i]->GetImageInfo();
    const int32_t state = thumbnails_[i]->GetStateField();
    if (!other || other->exif.takenTime == 0 || state == THUMB_STATE_ERROR || state == THUMB_STATE_WAITING) continue;
    if (std::u16string_view(other->exif.model) != std::u16string_view(info->exif.model)) continue;
    if (other->exif.width != info->exif.width || other->exif.height != info->exif.height) continue;
    if (other->exif.orientation != info->exif.orientation) continue;
    if (sameExtension && ::strcasecmp(Extension(other->path).c_str(), extension.c_str()) != 0) continue;
    other->word = int32_t(i);  // the grid index, scratch of this selection
    candidates.push_back(other);
  }
  // Sorting takes the candidates out of grid order, so the clicked photo has to be found again,
  // and word leads back to the grid. If the sorted candidates carry 7, 3 and 5, position 1 stands
  // for cell 3.
  SortVecImages(candidates, 1);
  const int32_t p = int32_t(std::find(candidates.begin(), candidates.end(), info) - candidates.begin());
  if (p >= int32_t(candidates.size())) return;
  std::vector<int64_t> times;
  for (const _tagImageInfo* candidate : candidates) times.push_back(int64_t(candidate->exif.takenTime));
  // The clicked photo stays selected whatever the maximum.
  for (size_t position : SelectTimeGroup(times, size_t(p), std::max(g_setting.GetGooupMaxImages(), 1))) {
    const int32_t gridIndex = candidates[position]->word;
    album_->Select({gridIndex, 1});
    thumbnails_[size_t(gridIndex)]->SetSelected(1);
  }
  OnSelChange();
}

// Thread and timer go together here. OnTimer calls the folder directly instead, having already
// stopped the timer itself.
void CThumbnailView::PauseCacheThread(int32_t pause) {
  folder_->PauseCacheThread(pause);
  if (pause)
    StopTimer();
  else
    StartTimer();
}

// Returns the cell rather than its image info, and null when the current cell is in error.
CThumbnail* CThumbnailView::GetCurrentImageInfo() const {
  for (CThumbnail* thumbnail : thumbnails_)
    if (thumbnail->IsCurrent() && thumbnail->GetStateField() != THUMB_STATE_ERROR) return thumbnail;
  return nullptr;
}

// The range is half-open: last is one past the final visible item. The album's values are not
// limited to the existing cells, so callers clamp them or rely on GetThumbnail returning null.
void CThumbnailView::VisibleRange(int32_t& first, int32_t& last) const {
  if (!album_) {
    first = 0;
    last = int32_t(thumbnails_.size());
    return;
  }
  first = qim::Album::ItemFromVisible(album_->GetVisible());
  last = qim::Album::ItemFromVisible(album_->GetVisible2()) + 1;
}

// Returns 1 when the cell needs nothing more and 0 while something is pending. A photo missing
// from the cache is only queued. A cached one is shown at once, and GetThumbState then judges its
// size: a picture that is still too small queues another task and also returns 0, which keeps the
// timer going until OnTimer asks for a larger one.
int32_t CThumbnailView::LoadPicture(int32_t index, SIZE size) {
  CThumbnail* thumbnail = GetThumbnail(index);
  if (!thumbnail || !thumbnail->GetImageInfo()) return 0;
  const char* path = thumbnail->GetImageInfo()->path.c_str();
  if (folder_->FindCacheThumb(path) < 0) {
    folder_->AddTask({uint32_t(index), uint32_t(kSmallThumbSize)}, 1);
    return 0;
  }
  qim::Picture* picture = nullptr;
  const int32_t result = folder_->GetThumbnailByFilePath(path, &picture, size, 0);
  if (result == 1) {
    thumbnail->SetPict(picture);
    picture->Release();
  }
  thumbnail->SetThumbState(result);
  const int32_t state = thumbnail->GetThumbState();
  if (state == THUMB_STATE_ERROR || state == THUMB_STATE_SHOWN) return 1;
  const bool small = size.cx <= kSmallThumbSize && size.cy <= kSmallThumbSize;
  folder_->AddTask({uint32_t(index), uint32_t(small ? kSmallThumbSize : size.cx)}, 1);
  return 0;
}

// The order of the arguments gives the direction over a half-open range: 4, 12 loads 4 up to 11,
// and 12, 4 loads 11 down to 4.
int32_t CThumbnailView::LoadPictures(int32_t from, int32_t to, SIZE size, int32_t wantedState) {
  return from <= to ? LoadPictures(from, to, 0, 0, size, wantedState) : LoadPictures(0, 0, to, from, size, wantedState);
}

int32_t CThumbnailView::LoadPictures(int32_t upFrom, int32_t upTo, int32_t downLow, int32_t downHigh, SIZE size,
                                     int32_t wantedState) {
  int32_t result = 1;
  const auto load = [&](int32_t i) {
    CThumbnail* thumbnail = GetThumbnail(i);
    // Cells in another state are passed over, so a range with none in wantedState counts as
    // complete.
    if (thumbnail && thumbnail->GetThumbState() == wantedState && !LoadPicture(i, size)) result = 0;
  };
  // Upward over [upFrom, upTo) and downward over [downLow, downHigh), one of each in turn.
  int32_t up = upFrom, down = downHigh - 1;
  // Up over [2, 5) and down over [9, 12) loads 2, 11, 3, 10, 4, 9. When one side runs out, the
  // other continues alone.
  while (up < upTo || down >= downLow) {
    if (up < upTo) load(up++);
    if (down >= downLow) load(down--);
  }
  // Pending pictures need the thread to make them and the timer to collect them, and this call
  // starts both.
  if (!result && resumeAllowed_) PauseCacheThread(0);
  if (g_pMainFrame && g_pMainFrame->GetRootPanel())
    g_pMainFrame->GetRootPanel()->Invalidate();
  else if (panel_)
    panel_->Invalidate();
  return result;
}

// One pass of the loading loop. Cells far from the visible ones give up their pictures, nearby
// ones get small pictures, and visible ones get pictures large enough for the cell. Passes repeat
// on the timer until one finds nothing pending.
void CThumbnailView::OnTimer() {
  const int32_t n = int32_t(thumbnails_.size());
  // Rounds up to a multiple of kSmallThumbSize: a thumbnail 1.5 times that wide asks for twice the
  // size, so slight changes of width go on using the same picture size.
  const int32_t large = int32_t(std::ceil(double(thumbWidth_) / kSmallThumbSize)) * kSmallThumbSize;
  int32_t first = 0, last = 0;
  VisibleRange(first, last);
  const int32_t window = std::max(last - first, kKeptCells);
  first = std::max(first, 0);
  last = std::min(last, n);
  const int32_t mid = (first + last) / 2;

  int32_t keepStart = 0, keepEnd = n;
  if (window < n) {
    // Centres the kept window on the visible cells, then pushes it back inside the list. With 1000
    // cells and a window of 200, visible cells 480 to 519 keep 400 to 599. Visible cells 980 to
    // 999 would give 890 to 1089, so 800 to 999 are kept.
    keepStart = std::min(std::max(mid - window / 2, 0), first);
    keepEnd = keepStart + window;
    if (keepEnd > n) keepStart = n - window, keepEnd = n;
    const int32_t albumSelected = album_ ? album_->GetSelCount() : 0;
    for (int32_t i = 0; i < n; ++i) {
      if (i >= keepStart && i < keepEnd) continue;
      CThumbnail* thumbnail = thumbnails_[size_t(i)];
      if (thumbnail->GetPict() || thumbnail->GetStateField() != THUMB_STATE_WAITING) {
        thumbnail->SetPict(nullptr);
        thumbnail->SetThumbState(THUMB_STATE_WAITING);
      }
      // CheckSelectCount does not count waiting cells, so a selected photo outside the window gets
      // a small picture back; otherwise scrolling away would lower the count. A selection larger
      // than the window is not reloaded, as that would defeat the limit on kept pictures.
      if (thumbnail->IsSelected() && albumSelected <= window) LoadPictures(i, i + 1, kSmall, THUMB_STATE_WAITING);
    }
  }
  // Covers the hidden part of the window, from both outer edges toward the visible cells.
  const int32_t r1 = LoadPictures(keepStart, first, last, keepEnd, kSmall, THUMB_STATE_WAITING);
  // Enlarging comes before the first load of visible cells, so a cell filled by the next call is
  // enlarged in the following pass.
  const int32_t r2 = LoadPictures(last, first, {large, large}, THUMB_STATE_SMALL);
  const int32_t r3 = LoadPictures(last, first, kSmall, THUMB_STATE_WAITING);
  // The loads may have changed states, and with them the count that the warnings, status bar and
  // buttons depend on.
  CheckSelectCount();
  UpdateWarning();
  UpdateStatusBar();
  if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
  UpdateButtons();
  // The timer rests only after all three loads report complete. A new cell panel, a size change or
  // Active starts it again.
  if (r1 && r2 && r3) {
    StopTimer();
    folder_->SwapCache(mid);
    // Paused once there is nothing left to make or the cache is full; tasks still queued
    // (the folder's first 400) go on in the background.
    const int32_t cached = folder_->GetCacheCount();
    if (!folder_->IsIdleTask() || cached >= kCacheLimit || cached >= n) folder_->PauseCacheThread(1);
  }
}

int32_t CThumbnailView::AlbumCBK(qim::Element* /*element*/, int32_t code, void* data) {
  switch (code) {
    case qim::kEventTimer:
      OnTimer();
      return 0;
    case qim::kEventAlbumItemPanel: {
      const auto* record = qim::AlbumRecord<qim::kEventAlbumItemPanel>(data);
      CThumbnail* thumbnail = record ? GetThumbnail(record->index) : nullptr;
      if (!thumbnail) return 0;
      // A record without a panel only detaches the cell, which keeps its picture and marks for the
      // next panel.
      if (!record->panel) {
        thumbnail->AttachPanel(nullptr);
        return 0;
      }
      qim::Panel* item = album_ ? album_->GetItem(record->index) : nullptr;
      thumbnail->AttachPanel(item ? item : record->panel);
      // SetFolderPath gives new cells no size, so they receive the present one here.
      thumbnail->SetThumbSize({thumbWidth_ + kCellExtraWidth, thumbHeight_ + kCellExtraHeight});
      if (thumbnail->GetImageInfo()) {
        const std::u16string name = FileNameOf(thumbnail->GetImageInfo()->path);
        if (!name.empty()) thumbnail->SetDisplayName(name.c_str());
      }
      if (!thumbnails_.empty()) StartTimer();
      return 0;
    }
    case qim::kEventAlbumSelect: {
      const auto* flag = qim::AlbumRecord<qim::kEventAlbumSelect>(data);
      // A cell in error refuses the selection, and OnSelChange then takes the item out of the
      // album's selection again.
      if (CThumbnail* thumbnail = flag ? GetThumbnail(flag->index) : nullptr) thumbnail->SetSelected(flag->value);
      OnSelChange();
      return 0;
    }
    case qim::kEventAlbumCurrent: {
      const auto* flag = qim::AlbumRecord<qim::kEventAlbumCurrent>(data);
      if (CThumbnail* thumbnail = flag ? GetThumbnail(flag->index) : nullptr) thumbnail->SetCurrent(flag->value);
      if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
      if (album_) album_->Redraw();
      return 0;
    }
    case qim::kEventAlbumHitTest: {
      auto* hit = qim::AlbumRecord<qim::kEventAlbumHitTest>(data);
      const CThumbnail* thumbnail = hit ? GetThumbnail(hit->index) : nullptr;
      if (!thumbnail) return 0;
      // Only the picture's frame counts as a hit, not the label or the empty space around it.
      hit->answer = thumbnail->IsPtInThumb({hit->x, hit->y}) ? 1 : 0;
      return 1;
    }
    case qim::kEventAlbumClick:
      // Groups form on plain clicks only. While the marquee is visible, or with Shift or Control
      // held, the selection stays as the album made it.
      if (groupSelection_ && album_ && album_->GetCur() >= 0 && (!marquee_ || !marquee_->IsVisible()) &&
          !(qim::GetKeyModifiers() & kShiftOrControl))
        SelectGroupByOne(album_->GetCur(), 1);
      return 0;
    default:
      return 0;
  }
}
