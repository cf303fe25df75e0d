// What the order step and the tile step share as workflow panels: Back and Stitch, the keys
// (Return stitches, Backspace and Delete remove), the panel's size, the menu commands (start
// over, open a panorama, properties, the enable masks), and handing the board's activation
// and the way back from the result view to the board. Main thread only.
#pragma once

#include <cstdint>

#include "app/intake/orderstep/arrangement_board.h"
#include "app/intake/orderstep/arrangement_commands.h"
#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/arrangement_step.h"
#include "app/shell/workflow/option_panel.h"

namespace intake {

class CArrangementPanel : public CQUVQimCallbackMap, public COptionPanel, public IArrangementStep {
 public:
  CArrangementPanel(qim::Panel* parent, const char* layout);
  ~CArrangementPanel() override;

  void RegisterCallBacks() override;
  virtual int32_t ButnStitchProc(qim::Element* element, int32_t code, void* data) = 0;
  // Back to the photo step: the photos stay loaded, and the photo step decides about them.
  virtual int32_t ButnBackProc(qim::Element* element, int32_t code, void* data);
  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t ProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t DoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t BackFromNextStep() override;
  // Stitch is enabled exactly when the board holds enough photos.
  void UpdateStitchBtnState();
  void PropertysProc();

 protected:
  virtual CArrangementBoard* Board() const = 0;
  virtual uint32_t FewestPhotos() const = 0;
  CacheHold Hold();
  // Finds Back and Stitch; false without a layout.
  bool FindButtons();

  qim::Element* back_ = nullptr;
  qim::Element* stitch_ = nullptr;
};

}  // namespace intake
