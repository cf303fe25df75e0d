// The builder's progress as the program shows it: the toolkit's progress window with the text
// "Saving the panorama..." and Cancel, built from the layouts and texts of the program whose
// resources hold Dorvex.app (its UI folder beside Dorvex.app). The window is on screen when a
// display can be opened and headless otherwise, so the builder runs the same way everywhere.
// Main thread only; one at a time.
#pragma once

#include <cstdint>
#include <memory>

class CQUVQimApp;

namespace dorvex {

class BuildProgress {
 public:
  // Brings the toolkit up and shows the window.
  BuildProgress();
  // Hides the window and brings the toolkit down.
  ~BuildProgress();
  BuildProgress(const BuildProgress&) = delete;
  BuildProgress& operator=(const BuildProgress&) = delete;

  // Shows the percentage; false once Cancel was pressed or an Escape or Command-period is
  // pending.
  bool Report(int32_t percent);

 private:
  std::unique_ptr<CQUVQimApp> app_;
};

}  // namespace dorvex
