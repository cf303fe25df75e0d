// The print plug-in's dialogs, as the program's own modal dialogs: the print dialog
// ("Print.aui": the destination, with the pages and paper of the job) and the page-setup
// dialog ("PageSetup.aui": paper and orientation). Both change nothing unless confirmed with
// "butn_Ok"; "butn_Cancel", the close box and Escape cancel, Return confirms. Confirming
// "PDF file" asks for the file in the save dialog; no file chosen counts as a cancel. Main
// thread only.
#pragma once

#include <cstdint>
#include <string>

#include "app/edit/print/print_plugin_binder.h"
#include "app/shell/framework/qim_dialog.h"
#include "platform/mac/print_plugin.h"
#include "qim/combo_box.h"

namespace app::edit::print {

class PrintDialog : public CQUVQimDialog {
 public:
  // kPMNoError when the user confirmed (the session's current destination and, for "PDF
  // file", the settings' output file are then set), kPMCancel otherwise.
  platform::mac::OSStatus Run(qim::Window* parent, platform::mac::PMPrintSession session,
                              platform::mac::PMPrintSettings settings, platform::mac::PMPageFormat format);

  void DidCreate() override;
  int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) override;
  void OnOK() override;

 private:
  void InitUI();

  platform::mac::PMPrintSession session_ = nullptr;
  platform::mac::PMPrintSettings settings_ = nullptr;
  platform::mac::PMPageFormat format_ = nullptr;
  qim::ComboBox* destinations_ = nullptr;
  int32_t chosen_ = -1;  // the destination confirmed
};

class PageSetupDialog : public CQUVQimDialog {
 public:
  // kPMNoError when the user confirmed (the format then holds the paper and orientation
  // chosen), kPMCancel otherwise.
  platform::mac::OSStatus Run(qim::Window* parent, platform::mac::PMPageFormat format);

  void DidCreate() override;
  int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t lparam, int32_t& handled) override;
  void OnOK() override;

 private:
  void InitUI();

  platform::mac::PMPageFormat format_ = nullptr;
  qim::ComboBox* papers_ = nullptr;
};

// The host the print plug-in calls for its dialogs (entry 6), both over the main window.
platform::mac::PrintDialogHost PrintDialogs();

// The page setup of the print step: the plug-in's page-setup dialog; when confirmed, the page
// format goes back to 100 percent and is validated. 1 when the user confirmed. The main window
// gets a synthetic mouse move in every case.
int32_t RunPageSetup(CPrintPlugin& printer);

// The PDF file to print into, from the save dialog over `parent`; empty when none was chosen.
// Choosing an existing file asks whether to replace it; No shows the save dialog again.
std::string AskForPdfFile(qim::Window* parent);

}  // namespace app::edit::print
