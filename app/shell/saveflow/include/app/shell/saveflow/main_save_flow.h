// The program's save flow: the export dialog over the main window, the workflow controller's
// output resolution, the panorama document's border and texts, and the movie hand-off and web
// viewer writers for formats 4 to 6.
#pragma once

#include "app/shell/saveflow/save_flow.h"

CSaveFlow& MainSaveFlow();
