// The small overview of the whole picture with a movable box marking the part a zoomed main
// view shows. The box is a crop marquee with its size locked: the user can move it, not
// resize it. The host sets the box from its visible area and is called back when the user
// moves it. The overview fits 150 x 150 (each side of the outer panel at least 50).
//
// Elements: the outer panel given at construction, its inner frame "vcata" and the overview
// image control "imgc_imagcontrolsm". Main thread only.
#pragma once

#include <cstdint>

#include "app/shared/geometry_types.h"
#include "app/stitchui/view/panel_crop.h"
#include "qim/imgc/image_control.h"
#include "qim/panel.h"
#include "qim/picture/picture.h"

class CNavigatorPanel {
 public:
  static constexpr int32_t kBoxSide = 150;
  static constexpr int32_t kMinSide = 50;

  explicit CNavigatorPanel(qim::Panel* outer);
  virtual ~CNavigatorPanel();
  CNavigatorPanel(const CNavigatorPanel&) = delete;
  CNavigatorPanel& operator=(const CNavigatorPanel&) = delete;

  // A different picture (null clears) ends the old box and lays the overview out anew. 1.
  int32_t SetPict(qim::Picture* picture);
  void Update();
  // Nothing without the outer panel or when it already has that visibility.
  void Show(int32_t show, int32_t redraw);
  // Picture coordinates; setting locks the box's size again.
  void SetNavigatorBoxRect(const SRect32& rect);
  void GetNavigatorBoxRect(SRect32& rect) const;
  // The box over the part of `picture` the host's `view` shows: the control less 2 pixels on
  // the right and bottom, clipped to the picture.
  void FollowView(const qim::ImageControl& view, const qim::Picture& picture);
  // The host's `view` centred on the box at its present zoom, and redrawn.
  void CentreView(qim::ImageControl& view) const;
  // The host's `view` that a move of the box by the user centres (CentreView), before the host
  // is told (SetNotfiy); null for none.
  void Steer(qim::ImageControl* view) { steered_ = view; }
  void SetNotfiy(void (*function)(void*), void* context) {
    notify_ = function;
    context_ = context;
  }
  // Starts the box over the whole picture when no rectangle is stored.
  void BeginCrop();
  // Stores the box's rectangle and takes the box down.
  void EndCrop(int32_t);

  qim::Panel* GetOuterPanel() const { return outer_; }
  qim::Panel* GetFrame() const { return frame_; }
  qim::ImageControl* GetImgc() const { return overview_; }
  qim::Picture* GetPict() const { return picture_.get(); }
  CPanelCrop& GetBox() { return box_; }

  static void ViewBoxCallBack(void* navigator);

 private:
  void Init();
  void OnViewBoxCallBack();

  qim::Panel* outer_ = nullptr;            // borrowed from the host's layout
  qim::Panel* frame_ = nullptr;            // "vcata"
  qim::ImageControl* overview_ = nullptr;  // "imgc_imagcontrolsm"
  qim::Ref<qim::Picture> picture_;
  CPanelCrop box_;
  SRect32 stored_{};
  qim::ImageControl* steered_ = nullptr;
  void (*notify_)(void*) = nullptr;
  void* context_ = nullptr;
};
