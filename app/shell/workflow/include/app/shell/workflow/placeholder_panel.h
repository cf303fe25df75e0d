// The panel of a step whose own panel is not built yet: a layout naming the step. In the
// result-view slots it also takes the result-view entry calls and shows the stitched picture
// fitted in "imgc_imagcontrol", so a stitch can be seen before the result view exists.
#pragma once

#include <cstdint>
#include <string>

#include "app/shared/geometry_types.h"
#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/option_panel.h"
#include "qim/picture/picture.h"

class CPlaceholderPanel : public CQUVQimCallbackMap, public COptionPanel {
 public:
  CPlaceholderPanel(int32_t slot, qim::Panel* parent);

  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override;

  // --- the result view's entry calls ---
  // Where a save writes when the picture came from a file.
  void WriteToOrgFile(const char* path) { orgFile_ = path ? path : ""; }
  const std::string& GetOrgFile() const { return orgFile_; }
  void SetCropRect(const SRect32& rect) { crop_ = rect; }
  SRect32 GetCropRect() const { return crop_; }
  // Shows the picture fitted in the image control; null clears it.
  void SetStitchPict(qim::Ref<qim::Picture> picture);
  qim::Picture* GetStitchPict() const { return picture_.get(); }
  void SetCanBack(int32_t canBack) { canBack_ = canBack; }
  int32_t GetCanBack() const { return canBack_; }
  // Hands the need-save flag to the controller.
  void UpdateMainNeedSave();
  void SetNeedSave(int32_t needSave) { needSave_ = needSave; }
  int32_t IsNeedSave() const { return needSave_; }

  int32_t GetSlot() const { return slot_; }

 private:
  int32_t slot_;
  std::string orgFile_;
  SRect32 crop_{};
  qim::Ref<qim::Picture> picture_;
  int32_t canBack_ = 1;
  int32_t needSave_ = 0;
};
