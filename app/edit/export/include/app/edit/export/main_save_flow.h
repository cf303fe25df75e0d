// The program's save flow: the export dialog over the main window, the workflow controller's
// output resolution, and the panorama document's border and texts. The movie and web viewer
// writers are not here yet: choosing one of those formats writes nothing and reports failure.
#pragma once

#include "app/shell/saveflow/save_flow.h"

CSaveFlow& MainSaveFlow();
