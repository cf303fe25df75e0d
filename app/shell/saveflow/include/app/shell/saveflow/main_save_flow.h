// The program's save flow: the export dialog over the main window, the workflow controller's
// output resolution, the panorama document's border and texts, and the movie hand-off and web
// viewer writers for formats 4 to 6. Declared here so that the steps that save (the result view,
// manual seams, the edit step) need only the shell; defined by the export area (edit/export),
// which the program links.
#pragma once

#include "app/shell/saveflow/save_flow.h"

CSaveFlow& MainSaveFlow();
