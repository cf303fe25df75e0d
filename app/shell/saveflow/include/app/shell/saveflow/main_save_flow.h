// The program's save flow: the export dialog over the main window, the workflow controller's
// output resolution, the panorama document's border and texts, and the movie hand-off and web
// viewer writers for formats 4 to 6. Kept here so that the steps that save (the result view,
// manual seams, the edit step) need only the shell; the export area (edit/export) sets its host
// when the program puts itself together.
#pragma once

#include "app/shell/saveflow/save_flow.h"

// Sets the host the program's save flow works over; null removes it. The flow starts afresh.
void SetMainSaveFlowHost(SaveFlowHost* host);

// The program's save flow. Its host must have been set: the program stops otherwise.
CSaveFlow& MainSaveFlow();
