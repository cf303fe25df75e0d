// The open dialog used to choose a folder: OK takes the folder named in the name field (or,
// with the field empty, the folder shown) instead of entering it.
#pragma once

#include <string>

#include "app/shell/navdialogs/nav_dialog.h"

class CChooseFolderDialog : public CNavDialog {
 public:
  // The folder chosen; empty when the dialog was cancelled.
  const std::string& GetChosenFolder() const { return chosen_; }
  void OnOK() override;
  int32_t DoModal() override;

 private:
  std::string chosen_;
  bool modal_ = false;
};
