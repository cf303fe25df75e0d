// One photo cell of the photo grid, the album strip and the tile grid: a photo record, its
// thumbnail picture and, while the cell is on screen, the item panel the album made for it
// from "Thumbnail_view.aui". Shows the load state, the selection, current and warning marks,
// the file name beside the picture and a tip with the photo's camera values. A photo whose
// thumbnail could not be made (state 0) can be neither selected, current nor warned.
// Missing elements of the cell layout leave out only what they show. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "app/shared/geometry_types.h"
#include "app/shell/workflow/image_info.h"
#include "qim/button.h"
#include "qim/imgc/image_control.h"
#include "qim/panel.h"
#include "qim/picture/picture.h"

class CThumbnailView;

enum enumThumbState : int32_t {
  THUMB_STATE_ERROR = 0,    // "Error"
  THUMB_STATE_SHOWN = 1,    // "Thumbnail", big enough
  THUMB_STATE_WAITING = 2,  // "Waiting"
  THUMB_STATE_SMALL = 3,    // "Thumbnail", a larger one is wanted
};

// Side of the file-name label.
enum enumThumbType : int32_t {
  THUMB_TYPE_LEFT = 0,
  THUMB_TYPE_RIGHT = 1,
  THUMB_TYPE_TOP = 2,
  THUMB_TYPE_BOTTOM = 3,
  THUMB_TYPE_NONE = 4,
};

inline constexpr int32_t kTipCapacity = 11264;

class CThumbnail {
 public:
  CThumbnail();
  virtual ~CThumbnail();
  CThumbnail(const CThumbnail&) = delete;
  CThumbnail& operator=(const CThumbnail&) = delete;

  void SetParent(CThumbnailView* view) { parent_ = view; }
  void SetImageInfo(_tagImageInfo* info) { info_ = info; }
  _tagImageInfo* GetImageInfo() const { return info_; }
  qim::Panel* GetPanel() const { return panel_; }

  // Takes the item panel of the cell (null: the cell left the screen) and shows the stored
  // picture, state, marks and tip on it.
  void AttachPanel(qim::Panel* panel);
  // Holds one reference on the picture and shows it fitted.
  void SetPict(qim::Picture* picture);
  qim::Picture* GetPict() const { return picture_; }

  // Store the flag (0 while the state is 0) and refresh the mark; 1 when its element exists.
  int32_t SetSelected(int32_t selected);
  int32_t SetCurrent(int32_t current);
  int32_t SetWarning(int32_t warning);
  int32_t IsSelected() const { return selected_; }
  int32_t IsCurrent() const { return current_; }
  int32_t IsWarning() const { return warning_; }
  void RefreshSelect();
  void RefreshCurrent();
  void RefreshWarning();

  static int32_t SelCheckProc(qim::Element* element, int32_t code, void* data, void* user);

  // Shows the state's element; 1 when "Current" exists.
  int32_t SetThumbState(int32_t state);
  // With a wanted size: 3 when the picture is smaller than it (and than the photo), else 1,
  // without storing. Without: the same against the cell, stored. No picture: the stored state.
  int32_t GetThumbState(const SIZE* wanted = nullptr);
  int32_t GetStateField() const { return state_; }
  void SetThumbSize(SIZE cellSize);
  SIZE GetThumbSize() const { return cellSize_; }
  // Whether the point (item panel coordinates) lies on the picture's frame "PanelThumb".
  bool IsPtInThumb(POINT point) const;
  void SetThumbType(int32_t type);
  int32_t GetThumbType() const { return type_; }
  void SetDisplayName(const char16_t* name);
  void SetTips();
  void SetWarningTips(const char16_t* text);
  void SetFitPicture(int32_t fit) { fitPicture_ = fit; }

 private:
  // Shows the held picture fitted with its tip and marks (on the attached panel).
  void ShowPicture();
  qim::Element* Find(const char* name) const;
  void ShowElement(const char* name, bool show) const;

  int32_t warning_ = 0;
  int32_t selected_ = 0;
  int32_t current_ = 0;
  SIZE cellSize_{};
  _tagImageInfo* info_ = nullptr;
  int32_t state_ = THUMB_STATE_WAITING;
  qim::Picture* picture_ = nullptr;
  qim::Panel* panel_ = nullptr;
  qim::ImageControl* imgc_ = nullptr;
  qim::CheckBox* check_ = nullptr;
  int32_t type_ = THUMB_TYPE_NONE;
  CThumbnailView* parent_ = nullptr;
  int32_t fitPicture_ = 1;
};

// The tip text of a photo (what SetTips shows), for a picture size (0, 0 without a picture).
// Swaps the record's width and height when the picture's orientation disagrees with them.
std::u16string BuildThumbTips(_tagImageInfo* info, int32_t pictureWidth, int32_t pictureHeight);
