// The tile step (step 8, "step2_tile.aui"): the 4 x 4 board with the photos as the grid will
// be stitched, Back to the photos and Stitch, which takes the board only when its photos form
// a full rectangle of 2-4 rows by 2-4 columns and hands the panorama to the result view (the
// vertical view for a result taller than wide). The result view's Back comes here through
// BackFromNextStep. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/intake/orderstep/arrangement_commands.h"
#include "app/intake/tilestep/picture_bin_tile.h"
#include "app/shell/callback_map.h"
#include "app/shell/workflow/option_panel.h"
#include "app/stitchui/view/view_panorama_panel.h"

namespace intake {

class CAdjustOrderTilePanel : public CQUVQimCallbackMap, public COptionPanel, public IArrangementStep {
 public:
  CAdjustOrderTilePanel(qim::Panel* parent, const char* layout);
  ~CAdjustOrderTilePanel() override;

  void RegisterCallBacks() override;
  virtual int32_t ButnStitchProc(qim::Element* element, int32_t code, void* data);
  virtual int32_t ButnBackProc(qim::Element* element, int32_t code, void* data);
  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override;
  // The photo step's photos in board order with the engine's grid; an empty list changes
  // nothing.
  virtual void SetThumbInitVec(std::vector<CThumbnail*>& thumbnails, long rows, long columns);

  // Stitch is enabled exactly when the board holds at least 4 photos.
  void UpdateStitchBtnState();
  int32_t BackFromNextStep() override;
  void PropertysProc();
  CPictureBinTile* GetBoard() const { return board_.get(); }

 private:
  int32_t Initialize();
  CacheHold Hold();

  std::unique_ptr<CPictureBinTile> board_;
  qim::Element* back_ = nullptr;
  qim::Element* stitch_ = nullptr;
};

// Registers the tile panel for step 8.
void RegisterTileStep();

}  // namespace intake
