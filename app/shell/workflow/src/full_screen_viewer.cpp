/*
 * Holds one replaceable callback that shows a picture full screen, so callers need no link to the
 * viewer; unset, requests do nothing.
 */
#include "app/shell/workflow/full_screen_viewer.h"

#include <utility>

namespace {

std::function<void(qim::Picture*)>& FullScreenViewer() {
  static std::function<void(qim::Picture*)> viewer;
  return viewer;
}

}  // namespace

void SetFullScreenViewer(std::function<void(qim::Picture*)> viewer) {
  FullScreenViewer() = std::move(viewer);
}

void RunFullScreenViewer(qim::Picture* picture) {
  if (FullScreenViewer()) FullScreenViewer()(picture);
}
