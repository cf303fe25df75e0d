// Quillora's start and end, shared by the program and quillora-drive: the toolkit, the layout
// files of the bundle's UI folder, the string resources and the main window from
// "MainFrame.aui", centred on the screen and shown.
#pragma once

#include <memory>

#include "app/shell/framework/qim_app.h"

// The application with InitInstance done; null (and the toolkit down again) when it failed.
std::unique_ptr<CQUVQimApp> QuilloraStartUp();
// ExitInstance: the string resources, the main window and the toolkit go.
void QuilloraShutDown(std::unique_ptr<CQUVQimApp> app);
