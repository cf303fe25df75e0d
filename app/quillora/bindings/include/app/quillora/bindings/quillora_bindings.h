// The program's bindings of its three outside pieces: the video plug-in through CSprockaLib,
// the print-ordering library through its table of nine functions (from Contents/Frameworks
// once the library exports them) and the Extras plug-in. Installed once at start-up, before
// the main window is made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/quillora/bindings/extras_plugin.h"
#include "app/quillora/bindings/order_startup.h"
#include "app/shell/workflow/plugin_bindings.h"
#include "app/shell/workflow/plugin_contracts.h"

// Our own text of the wait for the print-ordering library's start-up.
inline constexpr int32_t kMsgOrderStarting = 1201;
// Ordering not available for a cause the library names (%s), in place of the general words.
inline constexpr int32_t kMsgOrderingNotAvailableBecause = 1206;

class QuilloraBindings : public PluginBindings {
 public:
  // `orderLibrary`: the print-ordering library to bind; "not available" when it cannot be.
  explicit QuilloraBindings(const std::string& orderLibrary);

  void InitExtras() override;
  void ReleaseExtras() override;
  bool ExtrasLoaded() override { return extras_.Loaded(); }
  void ExtrasCommand(int32_t command) override { extras_.Command(command); }
  std::u16string ExtrasProductVersion() override { return extras_.ProductVersion(); }

  void StartOrdering(qim::Panel* root) override;
  bool OrderingReady() override;
  int32_t InitOrderCenter() override { return orders_.InitOrderCenter(); }
  void InitOrderPanel(qim::Panel* root) override;
  int32_t EnterProductSetting(qim::Picture* picture, int32_t source) override;
  int32_t EnterShoppingCart(int32_t unused) override { return orders_.EnterShoppingCart(unused); }
  void UninitOrderPanel() override { orders_.UninitOrderPanel(); }
  void UninitOrderCenter() override;
  int32_t OnlineProcessMessage(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override {
    return orders_.OnlineProcessMessage(message, word, lparam, handled);
  }
  int32_t OnlineAskClose() override { return orders_.OnlineAskClose(); }

  int32_t EnterVideoStep(const char16_t* path) override;
  int32_t ReenterVideoPanel() override;
  int32_t ProcessVideoPanel(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled) override;
  int32_t VideoDoCommand(int32_t command, intptr_t word, intptr_t lparam, int32_t& handled) override;
  void UnloadVideoPlugin() override;

  bool OrderLibraryBound() const { return orderBound_; }
  int32_t ProductReady() const { return productReady_; }

 private:
  // The message for ordering that is not available: the library's cause when it names one.
  void TellOrderingNotAvailable();

  OrderFunctions orders_;
  bool orderBound_ = false;
  // The start-up query while it may still run; dropped once waited for.
  std::shared_ptr<OrderStartup> startup_;
  int32_t productReady_ = 0;
  ExtrasPlugIn extras_;
};

// Installs the program's bindings over the print-ordering library of the main bundle.
void RegisterPluginBindings();
