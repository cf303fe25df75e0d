/*
 * Connects the program's calls to the Extras plug-in, the ordering table and the video plug-in.
 * StartOrdering opens the order center and starts the product query in the background;
 * OrderingReady later collects that answer or asks again. g_bOvelt holds whether the center
 * started, and productReady_ keeps the answer between calls. At closing, the order center must not
 * go while the query is still inside it.
 */
#include "app/quillora/bindings/quillora_bindings.h"

#include "app/quillora/bindings/order_library.h"
#include "app/quillora/bindings/sprocka_lib.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/workflow/main_frame.h"

// The table is filled before binding is tried, so a failed bind still leaves functions to call.
QuilloraBindings::QuilloraBindings(const std::string& orderLibrary) : orders_(UnavailableOrderFunctions()) {
  orderBound_ = BindOrderFunctions(orderLibrary, orders_);
}

void RegisterPluginBindings() {
  SetPluginBindings(std::make_unique<QuilloraBindings>(OrderLibraryPath()));
}

// --- Extras ---

void QuilloraBindings::InitExtras() {
  extras_.Load();
}

void QuilloraBindings::ReleaseExtras() {
  extras_.Release();
}

// --- print ordering ---

void QuilloraBindings::StartOrdering(qim::Panel* root) {
  g_bOvelt = orders_.InitOrderCenter();
  productReady_ = 0;
  startup_.reset();
  // The query needs a started center. If no thread could be made, startup_ is null and
  // OrderingReady asks on its own thread.
  if (g_bOvelt) startup_ = OrderStartup::Start(orders_.QueryProduct);
  InitOrderPanel(root);
}

void QuilloraBindings::InitOrderPanel(qim::Panel* root) {
  orders_.InitOrderPanel(root, &MainFrame::PanelProc);
}

bool QuilloraBindings::OrderingReady() {
  EnsureOrderingStarted();
  if (!g_bOvelt) {
    g_bOvelt = orders_.InitOrderCenter();
  } else if (startup_) {
    // Cancel keeps the query running: the next press waits for it again.
    if (!startup_->WaitWithProgress(ResString(kMsgOrderStarting).c_str())) {
      QMessageBox(kMsgOrderingNotAvailable, kMbIconError);
      return false;
    }
    productReady_ = startup_->ProductReady();
    startup_.reset();
  }
  // Reached with 0 when the center started only now, when no query thread ran, or when the
  // start-up query answered 0. A non-zero answer is kept, so later calls skip the query.
  if (g_bOvelt && !productReady_) productReady_ = orders_.QueryProduct();
  if (!g_bOvelt || !productReady_) {
    TellOrderingNotAvailable();
    return false;
  }
  return true;
}

void QuilloraBindings::TellOrderingNotAvailable() {
  char16_t cause[CQimMessageBox::kTextChars] = {};
  // The general message is used unless the library both returns a positive value and writes some
  // text.
  if (orders_.OrderingProblem(cause, CQimMessageBox::kTextChars) <= 0 || !cause[0]) {
    QMessageBox(kMsgOrderingNotAvailable, kMbIconError);
    return;
  }
  const std::u16string text = ResStringFilled(kMsgOrderingNotAvailableBecause, {cause});
  QMessageBox(text.c_str(), kMbIconError);
}

int32_t QuilloraBindings::EnterProductSetting(qim::Picture* picture, int32_t source) {
  return orders_.EnterProductSetting(picture, source);
}

void QuilloraBindings::UninitOrderCenter() {
  // The order center goes only once the start-up query has left it; a query still running
  // after the wait keeps it to the end of the process and finishes into its own state.
  constexpr long kCloseWaitMs = 10000;
  // A query that ends after 3 seconds lets the center go then; one still running after 10 seconds
  // does not. Without a pending query there is no wait.
  if (!startup_ || startup_->WaitFinished(kCloseWaitMs)) orders_.UninitOrderCenter();
  startup_.reset();
  g_bOvelt = 0;
}

// --- video ---

int32_t QuilloraBindings::EnterVideoStep(const char16_t* path) {
  if (!g_pMainFrame || !CSprockaLib::LoadPluginLibrary()) return 0;
  qim::Panel* root = g_pMainFrame->GetRootPanel();
  qim::Panel* layer = root ? root->FindAs<qim::Panel>("displaylayer") : nullptr;
  // Also 0 when the plug-in loaded but lacks this entry, so the video step is shown only after a
  // successful set-up.
  if (!CSprockaLib::InitVideoPanel(root, layer, &MainFrame::VideoPanelProc, &MainFrame::VideoMenuProc,
                                   &MainFrame::VideoResultProc))
    return 0;
  g_pMainFrame->ActivateOptionPanel(OP_VIDEO);
  // The entry takes a writable buffer, so it gets a copy, which lives only until this function
  // returns.
  std::u16string copy = path ? path : u"";
  CSprockaLib::EnterVideoPanel(copy.data());
  return 1;
}

int32_t QuilloraBindings::ReenterVideoPanel() {
  return CSprockaLib::EnterVideoPanel(nullptr);
}

int32_t QuilloraBindings::ProcessVideoPanel(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) {
  return CSprockaLib::ProcessVideoPanel(message, word, lparam, handled);
}

int32_t QuilloraBindings::VideoDoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) {
  return CSprockaLib::DoCommand(static_cast<uint32_t>(command), word, lparam, handled);
}

void QuilloraBindings::UnloadVideoPlugin() {
  // This has to come before unloading, which clears the entry pointers and would turn this call
  // into a no-op.
  CSprockaLib::UnInitVideoPanel();
  CSprockaLib::UnLoadPluginLibrary();
}
