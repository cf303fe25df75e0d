// What the print job shows while it runs: the program's progress window with "Printing..."
// and Cancel, moved on after every tile. A click on its Cancel or Command-period (or Escape)
// waiting in the event queue stops the job; the job then ends the page and the document once.
#pragma once

#include <cstdint>
#include <string>

#include "app/edit/print/print_job.h"

namespace app::edit::print {

class PrintProgressHost : public PrintJobHost {
 public:
  void AfterDialog() override;  // the main window gets a synthetic mouse move
  void Begin() override;        // the progress window opens over the main window
  void End() override;          // and closes
  bool Progress(int32_t percent) override;
  bool CancelPending() override;

 private:
  std::u16string text_;
};

}  // namespace app::edit::print
