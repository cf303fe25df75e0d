// The host of the program's save flow over the export dialog, the web viewer writers, the
// workflow controller and the panorama document.
#pragma once

// Sets it as the host of MainSaveFlow(); called once when the program puts itself together.
void RegisterMainSaveFlowHost();
