/*
 * Runs one cell of the photo grid: it keeps a photo's picture, its state and its selected, current
 * and warning marks, and shows them on a layout panel that can be attached and detached. State and
 * marks are stored in the cell, so the setters also work with no panel, and AttachPanel applies
 * everything again to the next one. Marks are refused in the error state, and selected and current
 * become visible only in a shown or small state. Ticks made by the user go from SelCheckProc to
 * the parent view.
 */
#include "app/intake/thumbs/thumbnail.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/intake/exif/exif_param_reader.h"
#include "app/intake/exif/res_format.h"
#include "app/intake/thumbs/thumbnail_view.h"
#include "app/shared/fit_geometry.h"
#include "app/shared/rect32.h"
#include "qim/as.h"
#include "qim/events.h"
#include "qim/pc/utf.h"

namespace {

constexpr int32_t kSideLabelWidth = 24, kTopLabelHeight = 16;
constexpr int32_t kFrame = 4;

struct TypeElements {
  const char* frame;
  const char* label;
};
// Indexed by the cell type, so the rows must stay in the order of types 0 to 3.
constexpr TypeElements kTypeElements[] = {
    {"cata_Left", "Left"}, {"cata_Right", "Right"}, {"cata_Top", "Top"}, {"cata_Bottom", "Bottom"}};

bool Shown(int32_t state) {
  return state == THUMB_STATE_SHOWN || state == THUMB_STATE_SMALL;
}

// The cell less the label area of the type.
SIZE LabelLess(SIZE cell, int32_t type, bool noneIsEmpty) {
  if (type == THUMB_TYPE_LEFT || type == THUMB_TYPE_RIGHT) return {cell.cx - kSideLabelWidth, cell.cy};
  if (type == THUMB_TYPE_TOP || type == THUMB_TYPE_BOTTOM) return {cell.cx, cell.cy - kTopLabelHeight};
  // For a type without a label GetThumbState asks for an empty box, against which no picture can
  // test as small, while SetThumbSize asks for the whole cell.
  return noneIsEmpty ? SIZE{0, 0} : cell;
}

// The file's name as the file system has it; empty when the path cannot be resolved.
std::u16string FileName(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {};
  const size_t slash = path.find_last_of('/');
  return qim::pc::ToUtf16(slash == std::string::npos ? path : path.substr(slash + 1));
}

std::u16string Wide(const char* text) {
  return qim::pc::ToUtf16(text);
}

}  // namespace

// Builds the tip from info and may also change it: a 160 x 120 picture with 3000 x 4000 stored
// turns the stored size into 4000 x 3000, which GetThumbState reads later.
std::u16string BuildThumbTips(_tagImageInfo* info, int32_t pictureWidth, int32_t pictureHeight) {
  if (!info) return {};
  _tagExifParam& exif = info->exif;
  std::u16string tip = ResString(157) + FileName(info->path) + u"\n";
  // One filled field is enough to list them all; otherwise the tip gives only the time and the
  // size.
  const bool hasExif = exif.maker[0] || exif.model[0] || exif.aperture[0] || exif.shutter[0] || exif.whiteBalance[0] ||
                       exif.iso[0] || exif.focalLength >= 0.1;
  if (hasExif) {
    tip += ResString(158) + exif.maker + u"\n";
    tip += ResString(159) + exif.model + u"\n";
    tip += ResString(163) + exif.iso + u"\n";
    tip += ResString(161);
    if (exif.shutter[0]) tip += exif.shutter + std::u16string(u" ") + ResString(40);
    tip += u"\n";
    tip += ResString(160) + exif.aperture + u"\n";
    tip += ResString(166);
    if (exif.focalLength >= 0) {
      char focal[64];
      std::snprintf(focal, sizeof focal, " %.1f ", exif.focalLength);
      tip += Wide(focal) + ResString(60);
    }
    tip += u"\n";
    tip += ResString(162) + exif.whiteBalance + u"\n";
    tip += ResString(164) + exif.taken + u"\n";
  } else {
    std::tm local{};
    char when[64] = {};
    if (LocalCalendar(exif.takenTime, &local))
      std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                    local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    tip += ResString(165) + Wide(when) + u"\n";
  }
  // A photo turned on disk: the picture's orientation wins over the values read before.
  if (pictureWidth > 0 && pictureHeight > 0 && (pictureWidth > pictureHeight) != (exif.width > exif.height) &&
      exif.width != exif.height)
    std::swap(exif.width, exif.height);
  char size[64];
  std::snprintf(size, sizeof size, "%d X %d", exif.width, exif.height);
  tip += ResFormat(167, Wide(size)) + u"\n";
  if (tip.size() > size_t(kTipCapacity) - 1) tip.resize(size_t(kTipCapacity) - 1);
  return tip;
}

CThumbnail::CThumbnail() = default;

CThumbnail::~CThumbnail() {
  // Detaching clears the check box callback, which holds a pointer to this cell.
  AttachPanel(nullptr);
  if (picture_) picture_->Release();
}

qim::Element* CThumbnail::Find(const char* name) const {
  return panel_ ? panel_->Find(name, true) : nullptr;
}

void CThumbnail::ShowElement(const char* name, bool show) const {
  if (qim::Element* element = Find(name)) element->Show(show);
}

void CThumbnail::AttachPanel(qim::Panel* panel) {
  if (panel == panel_) return;
  // check_ is borrowed from the panel without a reference, so its callback has to go before the
  // panel is released.
  if (check_) check_->SetCallback(nullptr, nullptr);
  if (imgc_) imgc_->Release();
  if (panel_) panel_->Release();
  imgc_ = nullptr;
  panel_ = nullptr;
  check_ = nullptr;
  if (!panel) return;
  panel->Retain();
  panel_ = panel;
  check_ = panel_->FindAs<qim::CheckBox>("Picture_Selected");
  if (check_) check_->SetCallback(&CThumbnail::SelCheckProc, this);
  qim::ImageControl* imgc = panel_->FindAs<qim::ImageControl>("Imgc_View");
  // The stored type and state pass through their setters again to reach the new panel; ShowPicture
  // below adds the picture, tips and marks.
  SetThumbType(type_);
  SetThumbState(state_);
  if (imgc) {
    imgc->SetOption(4, 1);
    imgc->Retain();
    imgc_ = imgc;
  }
  ShowPicture();
}

void CThumbnail::ShowPicture() {
  if (imgc_) {
    imgc_->SetPicture(picture_);
    imgc_->Fit(true);
  }
  SetTips();
  RefreshSelect();
  RefreshWarning();
  RefreshCurrent();
  if (imgc_) imgc_->Refresh(true);
}

void CThumbnail::SetPict(qim::Picture* picture) {
  if (picture == picture_) return;
  if (picture) picture->Retain();
  if (picture_) picture_->Release();
  picture_ = picture;
  // Without an image control the picture is only stored, and a later AttachPanel shows it.
  if (imgc_) ShowPicture();
}

int32_t CThumbnail::SetSelected(int32_t selected) {
  // A selection made while the cell is waiting is remembered and appears once SetThumbState brings
  // a shown state. The return value tells whether the panel has the mark, not whether the
  // selection was accepted.
  selected_ = state_ == THUMB_STATE_ERROR ? 0 : (selected ? 1 : 0);
  RefreshSelect();
  return Find("Selected") ? 1 : 0;
}

int32_t CThumbnail::SetCurrent(int32_t current) {
  current_ = state_ == THUMB_STATE_ERROR ? 0 : (current ? 1 : 0);
  RefreshCurrent();
  return Find("Current") ? 1 : 0;
}

int32_t CThumbnail::SetWarning(int32_t warning) {
  warning_ = state_ == THUMB_STATE_ERROR ? 0 : (warning ? 1 : 0);
  RefreshWarning();
  return Find("Picture_Warning") ? 1 : 0;
}

void CThumbnail::RefreshSelect() {
  const bool show = selected_ && Shown(state_);
  ShowElement("Selected", show);
  if (check_) check_->SetCheck(show);
}

void CThumbnail::RefreshCurrent() {
  const bool current = current_ && Shown(state_);
  ShowElement("Current", current);
  const qim::Element* mark = Find("Current");
  // Visibility is read back from the element, so a layout without a Current mark still shows
  // Noncurrent.
  const bool currentHidden = !mark || !mark->IsVisible();
  ShowElement("Noncurrent", currentHidden && Shown(state_));
}

void CThumbnail::RefreshWarning() {
  ShowElement("Picture_Warning", warning_ && state_ != THUMB_STATE_ERROR);
}

int32_t CThumbnail::SelCheckProc(qim::Element* element, int32_t code, void* /*data*/, void* user) {
  auto* self = static_cast<CThumbnail*>(user);
  if (code != qim::kEventClick || !self) return 0;
  const auto* check = qim::As<qim::CheckBox>(element);
  const bool checked = check && check->GetCheck();
  self->SetSelected(checked ? 1 : 0);
  // The parent hears the tick as clicked, even if SetSelected refused it; the view can then undo
  // it in the album and name the photo.
  if (self->parent_) self->parent_->OnCellChecked(self, checked);
  return 0;
}

int32_t CThumbnail::SetThumbState(int32_t state) {
  state_ = state;
  const char* shown = Shown(state) ? "Thumbnail" : state == THUMB_STATE_WAITING ? "Waiting" : "Error";
  for (const char* name : {"Thumbnail", "Waiting", "Error"}) ShowElement(name, std::string_view(name) == shown);
  // The frame follows the picture's size, and callers set a new picture just before the state.
  SetThumbSize(cellSize_);
  RefreshSelect();
  RefreshCurrent();
  return Find("Current") ? 1 : 0;
}

// With a picture present the state is worked out from sizes, and stored unless wanted is given.
// Small means that both sides are below the box and below the photo, so a larger picture would
// help. In a 216 x 232 cell with a bottom label the limits are 212 x 212: a 160 x 120 picture of a
// 4000 x 3000 photo is small, while the full picture of a 150 x 100 photo is shown.
int32_t CThumbnail::GetThumbState(const SIZE* wanted) {
  if (!picture_) return state_;
  const int32_t w = picture_->Width(), h = picture_->Height();
  const bool belowPhoto = !info_ || (w < info_->exif.width && h < info_->exif.height);
  if (wanted) return w < wanted->cx && h < wanted->cy && belowPhoto ? THUMB_STATE_SMALL : THUMB_STATE_SHOWN;
  const SIZE box = LabelLess(cellSize_, type_, true);
  state_ = w < box.cx - kFrame && h < box.cy - kFrame && belowPhoto ? THUMB_STATE_SMALL : THUMB_STATE_SHOWN;
  return state_;
}

void CThumbnail::SetThumbSize(SIZE cellSize) {
  cellSize_ = cellSize;
  qim::Element* frame = Find("PanelThumb");
  if (!frame) return;
  const SIZE room = LabelLess(cellSize, type_, false);
  int32_t width = room.cx, height = room.cy;
  if (picture_ && cellSize.cx > 0 && cellSize.cy > 0 && fitPicture_) {
    width = picture_->Width();
    height = picture_->Height();
    // A 200 x 216 cell with a bottom label has a room of 200 x 200. A picture fitted to 196 x 147
    // then gets a 200 x 151 frame, placed 24 below the top.
    TLFitIn(&width, &height, room.cx - kFrame, room.cy - kFrame);
    width += kFrame;
    height += kFrame;
  }
  // Centred in the room beside the label.
  const int32_t left = type_ == THUMB_TYPE_LEFT ? kSideLabelWidth : 0;
  const int32_t top = type_ == THUMB_TYPE_TOP ? kTopLabelHeight : 0;
  frame->SetLocalPos({left + (room.cx - width) / 2, top + (room.cy - height) / 2});
  frame->SetLocalSize({std::max(width, 0), std::max(height, 0)});
}

bool CThumbnail::IsPtInThumb(POINT point) const {
  const qim::Element* frame = Find("PanelThumb");
  if (!frame || !panel_) return false;
  const qim::Point at = frame->GetPos(), origin = panel_->GetPos();
  const qim::Size size = frame->GetLocalSize();
  SRect32 rect;
  // Subtracting the panel's position makes the rectangle local to the cell, so point must be
  // relative to the cell as well.
  Zov_SetRect(&rect, at.x - origin.x, at.y - origin.y, at.x - origin.x + size.width, at.y - origin.y + size.height);
  return Zov_PtInRect(&rect, point) != 0;
}

// A type outside 0 to 3 hides all four frames. The layout stays as it was until SetThumbSize runs.
void CThumbnail::SetThumbType(int32_t type) {
  type_ = type;
  for (int32_t t = 0; t < 4; ++t) ShowElement(kTypeElements[t].frame, t == type);
}

void CThumbnail::SetDisplayName(const char16_t* name) {
  if (type_ < 0 || type_ > 3 || !name) return;
  if (qim::Element* label = Find(kTypeElements[type_].label)) label->SetText(name);
}

void CThumbnail::SetTips() {
  qim::Element* warning = Find("Warning");
  // The Warning element decides for both: without it Selected gets no tip either.
  if (!warning) return;
  const std::u16string tip = BuildThumbTips(info_, picture_ ? picture_->Width() : 0, picture_ ? picture_->Height() : 0);
  warning->SetTip(tip);
  if (qim::Element* selected = Find("Selected")) selected->SetTip(tip);
}

void CThumbnail::SetWarningTips(const char16_t* text) {
  if (qim::Element* mark = Find("Picture_Warning")) mark->SetTip(text ? text : u"");
}
