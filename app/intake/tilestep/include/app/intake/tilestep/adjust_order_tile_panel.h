// The tile step (step 8, "step2_tile.aui"): the 4 x 4 board with the photos as the grid will
// be stitched, Back to the photos and Stitch, which takes the board only when its photos form
// a full rectangle of 2-4 rows by 2-4 columns and hands the panorama to the result view (the
// vertical view for a result taller than wide). The result view's Back comes here through
// BackFromNextStep. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/intake/orderstep/arrangement_panel.h"
#include "app/intake/tilestep/picture_bin_tile.h"

namespace intake {

class CAdjustOrderTilePanel : public CArrangementPanel {
 public:
  CAdjustOrderTilePanel(qim::Panel* parent, const char* layout);
  ~CAdjustOrderTilePanel() override;

  int32_t ButnStitchProc(qim::Element* element, int32_t code, void* data) override;
  // The photo step's photos in board order, laid out on the engine's grid.
  void TakePhotos(const std::vector<CThumbnail*>& photos, long rows, long columns) override;
  // Dropped files reach the board only through the photo step.
  void TakeDroppedFiles() override {}
  CPictureBinTile* GetBoard() const { return board_.get(); }

 protected:
  CArrangementBoard* Board() const override { return board_.get(); }
  uint32_t FewestPhotos() const override { return 4; }

 private:
  int32_t Initialize();

  std::unique_ptr<CPictureBinTile> board_;
};

// Registers the tile panel for step 8.
void RegisterTileStep();

}  // namespace intake
