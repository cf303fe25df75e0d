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

#include "app/intake/orderstep/arrangement_panel.h"
#include "app/intake/orderstep/picture_bin.h"

namespace intake {

class CAdjustOrderPanel : public CArrangementPanel {
 public:
  CAdjustOrderPanel(qim::Panel* parent, const char* layout);
  ~CAdjustOrderPanel() override;

  int32_t ButnStitchProc(qim::Element* element, int32_t code, void* data) override;
  // The photo step's photos in strip order (a strip keeps no grid).
  void TakePhotos(const std::vector<CThumbnail*>& photos, long rows, long columns) override;
  void TakeDroppedFiles() override;
  int32_t BackFromNextStep() override;
  CPictureBin* GetPictureBin() const { return bin_.get(); }

 protected:
  CArrangementBoard* Board() const override { return bin_.get(); }
  uint32_t FewestPhotos() const override { return 2; }

 private:
  int32_t Initialize();

  std::unique_ptr<CPictureBin> bin_;
};

// Registers the order panel for steps 1 and 2.
void RegisterOrderStep();

}  // namespace intake
