// The order step of a horizontal row, a vertical column and a 360-degree circle (step 1 from
// "step2.aui", step 2 from "step2_vertical.aui"): the album strip with the photos the photo
// step loaded, Back to the photos and Stitch, which hands the panorama to the result view.
// The result view's Back comes here through BackFromNextStep, which reloads the stitched
// photos into a fresh stitcher. Main thread only; the strip's cache thread is paused, with
// resuming forbidden, around the stitch and around opening a panorama.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/intake/orderstep/arrangement_commands.h"
#include "app/intake/orderstep/picture_bin.h"
#include "app/shell/callback_map.h"
#include "app/shell/workflow/option_panel.h"
#include "app/stitchui/view/view_panorama_panel.h"

namespace intake {

class CAdjustOrderPanel : public CQUVQimCallbackMap, public COptionPanel, public IArrangementStep {
 public:
  CAdjustOrderPanel(qim::Panel* parent, const char* layout);
  ~CAdjustOrderPanel() override;

  void RegisterCallBacks() override;
  virtual int32_t ButnStitchProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnBackProc(qim::Element* element, int32_t code, void* data);
  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override;
  // The photo step's photos in strip order; an empty list changes nothing.
  virtual void SetThumbInitVec(std::vector<CThumbnail*>& thumbnails);

  // Stitch is enabled exactly when the strip holds at least 2 photos.
  void UpdateStitchBtnState();
  int32_t BackFromNextStep() override;
  void PropertysProc();
  CPictureBin* GetPictureBin() const { return bin_.get(); }

 private:
  int32_t Initialize();
  CacheHold Hold();

  std::unique_ptr<CPictureBin> bin_;
  qim::Element* back_ = nullptr;
  qim::Element* stitch_ = nullptr;
};

// Registers the order panel for steps 1 and 2.
void RegisterOrderStep();

}  // namespace intake
