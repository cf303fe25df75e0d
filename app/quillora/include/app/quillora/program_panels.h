// Everything the program puts together before it starts: the step panels of every mode, the
// full-screen viewer and the bindings of its plug-ins. The program and quillora-drive both call
// it, once, before the start-up makes the main window.
#pragma once

void RegisterProgramPanels();
