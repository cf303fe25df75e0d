/*
 * Shows the about box over the main window, its help requests going to the main frame's help
 * pages, with g_isAboutPopup at 1 meanwhile.
 */
#include "app/shell/workflow/about_dialog.h"

#include "app/shell/settings/about_dlg.h"
#include "app/shell/workflow/main_frame.h"
#include "qim/window/application.h"

int32_t g_isAboutPopup = 0;

void ShowAboutBox(const std::u16string& version) {
  SetAboutHelpOpener([](long page) { MainFrame::OpenHelpPage(HelpPageName(static_cast<int32_t>(page))); });
  CAboutDlg about(version.c_str());
  g_isAboutPopup = 1;
  about.ShowDialog(qim::Application::Get().GetMainWindow());
  g_isAboutPopup = 0;
}
