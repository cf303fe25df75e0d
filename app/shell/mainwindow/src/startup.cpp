/*
 * Brings the application object up and takes it down again: the caller gets an initialised
 * application or null, and ends a non-null one by handing its ownership to the shutdown call,
 * which ignores null.
 */
#include "app/shell/framework/startup.h"

#include <cstring>

#include "app/shell/mainwindow/main_window.h"
#include "app/shell/navdialogs/nav_dialog.h"

std::unique_ptr<CQUVQimApp> QuilloraStartUp() {
  QimAppEnvironment environment;
  std::strcpy(environment.uiFolder, "Contents/Resources/UI");
  std::strcpy(environment.controlsFolder, "contents/QimraUIControl");
  // quillora-drive's answer-file ends the next open or save dialog.
  ConnectNavDialogDriveHooks();
  auto app = std::make_unique<CMyQimApp>(&environment);
  if (!app->InitInstance()) {
    app->ExitInstance();
    return nullptr;
  }
  return app;
}

void QuilloraShutDown(std::unique_ptr<CQUVQimApp> app) {
  if (app) app->ExitInstance();
}
