// Progress of an export into the shared progress window, and the cancel flag the picture
// saver polls. Each exporter keeps its own relay; the flag is cleared when its export starts.
#pragma once

class ExportProgressRelay {
 public:
  void Clear() { cancelled_ = false; }
  bool Cancelled() const { return cancelled_; }

  // The picture saver's callbacks; `relay` is the ExportProgressRelay. Once cancelled, the
  // progress is no longer shown. A Cancel in the progress window or a pending Escape or
  // Command-period sets the flag.
  static void ShowProgressFunc(long percent, void* relay);
  static bool AbortProc(void* relay);

 private:
  bool cancelled_ = false;
};
