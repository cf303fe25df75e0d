// The navigator's view of the frame: the document's texts and border drawn over its overview
// ("imgc_textsm" and "imgc_bordersm" inside the navigator's panel, each made only when the
// layout has the element), scaled as the overview shows the picture.
#pragma once

#include <memory>

#include "app/edit/editstep/border_imgc.h"
#include "app/edit/editstep/text_imgc.h"
#include "app/stitchui/view/navigator_panel.h"

class CNavigatorOverlays {
 public:
  explicit CNavigatorOverlays(CNavigatorPanel& navigator);

  void SetObserveSubject(CObserveSubject* subject);
  void StopObserveSubject(CObserveSubject* subject);
  // After the navigator laid its overview out or was shown: the overlays take its picture,
  // origin (0, 0) and its zoom (displayed width / picture width), and are drawn anew.
  void InvaliBorderText();

  CTextImgc* GetTextImgc() const { return text_.get(); }
  CBorderImgc* GetBorderImgc() const { return border_.get(); }

 private:
  CNavigatorPanel& navigator_;
  std::unique_ptr<CTextImgc> text_;
  std::unique_ptr<CBorderImgc> border_;
};
