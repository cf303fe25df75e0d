// What the photo grid reports to the photo step. The photo step panel (slot 0 of MainFrame)
// implements it; the grid finds it with MainFrame::StepAs.
#pragma once

#include <cstdint>

class IThumbGridHost {
 public:
  virtual ~IThumbGridHost() = default;
  virtual void EnableNextBtn(int32_t enable) = 0;
  virtual void EnableRotateBtn(int32_t enable) = 0;
  virtual void SetAlertNum(int32_t count) = 0;
  // Null clears the tip.
  virtual void SetAlertTips(const char16_t* text) = 0;
};
