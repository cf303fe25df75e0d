/*
 * Takes photos through the order library's cart and check-out without a person at the pages, and
 * in a second, shorter path only starts the order manager and reports the cart, the settled orders
 * and the waiting uploads. Both paths begin with StartManager, which turns the manager's start,
 * reported through a callback, into a blocking call. The check-out path copies the photos, fills
 * the cart and runs the check-out, while Hook prepares pictures on a worker thread and a
 * PageDriver is called for the dialog's pages. Hook and PageDriver live on the stack, so the
 * observer is cleared and the worker joined before they go.
 */
#include "cart_run.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "dialog_run.h"
#include "order/cart/bundle.h"
#include "order/cart/cart.h"
#include "order/cart/cart_item.h"
#include "order/cart/created_product.h"
#include "order/checkout/dlg_checkout.h"
#include "order/history/history_manager.h"
#include "order/history/order_status_words.h"
#include "order/manager/cartane_manager.h"
#include "qim/pc/utf.h"

namespace ordercheckout {

using namespace OrderProducts;

// An unknown word returns false and leaves mode as it was.
bool ParsePreProcess(const std::string& word, PreProcess& mode) {
  if (word == "ok")
    mode = PreProcess::kOk;
  else if (word == "fail")
    mode = PreProcess::kFail;
  else if (word == "slow")
    mode = PreProcess::kSlow;
  else
    return false;
  return true;
}

// Reads photo:product:quantity with an optional :crop or :fitin. "a.jpg:12:2:crop" gives product
// 12, twice, cropped; "a.jpg:12:0" is refused for its quantity. The photo path cannot contain a
// colon. On false the item may be partly filled.
bool ParseCartItem(const std::string& text, CartItemSpec& item) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1) {
    parts.push_back(text.substr(start, colon - start));
  }
  // The piece after the last colon, which the loop does not reach.
  parts.push_back(text.substr(start));
  if (parts.size() < 3 || parts.size() > 4 || parts[0].empty()) return false;
  char* end = nullptr;
  item.photo = parts[0];
  item.product = uint32_t(std::strtoul(parts[1].c_str(), &end, 10));
  // strtoul must stop at the end of the text, which refuses "12x". An empty text also ends there,
  // so it needs its own test.
  if (*end || parts[1].empty()) return false;
  item.quantity = uint32_t(std::strtoul(parts[2].c_str(), &end, 10));
  if (*end || parts[2].empty() || item.quantity == 0) return false;
  // 0 means no choice: RunCartCheckOut then does not set a position mode.
  item.position = 0;
  if (parts.size() == 4) {
    if (parts[3] == "crop")
      item.position = ePositionCrop;
    else if (parts[3] == "fitin")
      item.position = ePositionFitIn;
    else
      return false;
  }
  return true;
}

namespace {

// The print-ordering library's side of the hand-shake.
struct Hook {
  PreProcess mode = PreProcess::kOk;
  // Borrowed: RunCartCheckOut keeps its reference until the worker is joined.
  ICart* cart = nullptr;
  std::vector<std::string> told;  // the result callback's words, on the check-out's thread
  // Atomic because the worker polls it while other code sets it.
  std::atomic<bool> orderDataBack{false};
  std::thread worker;

  // Returns as soon as the worker runs, so the caller is not held up by the preparation.
  static int Start(void* context) {
    auto& self = *static_cast<Hook*>(context);
    // Assigning to a thread that is still joinable would end the program, so a second start waits
    // for the first worker.
    if (self.worker.joinable()) self.worker.join();
    self.worker = std::thread([&self] {
      for (uint32_t percent : {20u, 60u, 100u}) {
        PreProgressParam progress{};
        const std::u16string text = u"Preparing your pictures: " + qim::pc::ToUtf16(std::to_string(percent)) + u"%";
        // The extra character is the terminating zero.
        std::memcpy(progress.text, text.c_str(), (text.size() + 1) * sizeof(char16_t));
        progress.percent = percent;
        self.cart->SetPreProcessProgress(progress);
      }
      if (self.mode == PreProcess::kFail) {
        PreProcessFailInfo failure{};
        const std::u16string message = u"The pictures could not be prepared.";
        std::memcpy(failure.message, message.c_str(), (message.size() + 1) * sizeof(char16_t));
        failure.code = 1;
        self.cart->PreProcessFinish(0, &failure);
        // Leaves before the success call below, so each worker reports its finish once.
        return;
      }
      // In slow mode the pictures become ready only after the order data is back.
      while (self.mode == PreProcess::kSlow && !self.orderDataBack) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      self.cart->PreProcessFinish(1, nullptr);
    });
    return 0;
  }
};

struct Steps {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  int result = 0;

  static int OnStep(int result, EOPRCommMgrStep step, void* context) {
    auto& self = *static_cast<Steps*>(context);
    // Other steps are reported here too; only the end of the start wakes the waiter.
    if (step != eStepStartFinished) return 0;
    std::lock_guard lock(self.mutex);
    self.started = true;
    self.result = result;
    self.changed.notify_all();
    return 0;
  }
};

// The check-out's context is the hook: what the order core says to the buyer is kept there.
int OnResult(int, char16_t* text, void* context) {
  if (text && *text && context) static_cast<Hook*>(context)->told.push_back(qim::pc::ToUtf8(text));
  return 0;
}

// Starts the order manager and waits for its start to finish; "" or why it did not.
std::string StartManager(CCartaneManager& manager) {
  Steps steps;
  if (manager.Start(u"GM-CHECKOUT", u"Quillora", u"5.0", u"en", u"USD", u"QUV", u"SubDir", u"", &Steps::OnStep, nullptr,
                    nullptr, nullptr, nullptr, &steps, u"") != OPR_S_OK) {
    return "the order manager did not start";
  }
  std::unique_lock lock(steps.mutex);
  // The condition is tested before waiting as well, so a callback that came first is not missed,
  // and a stray wake-up does not count as a start.
  if (!steps.changed.wait_for(lock, std::chrono::seconds(120), [&] { return steps.started; }) || steps.result != 0) {
    // OnStep takes the same mutex; holding it through Stop could block a late callback.
    lock.unlock();
    manager.Stop();
    // A folder that cannot be written is the cause a person can act on: named before the step.
    const std::string& folder = manager.Config()->FolderProblem();
    if (!folder.empty()) return folder + ", so the order manager's start did not finish (step 9)";
    return "the order manager's start did not finish (step 9)";
  }
  return {};
}

}  // namespace

StartRun RunStart() {
  StartRun run;
  COprAutoPtr<CCartaneManager> manager(new CCartaneManager);
  run.error = StartManager(*manager);
  if (!run.error.empty()) return run;
  ICart* cartInterface = nullptr;
  manager->GetCart(&cartInterface);
  // The cast adds no reference, so the one from GetCart is released through the interface pointer
  // afterwards.
  if (auto* cart = dynamic_cast<CCart*>(cartInterface)) run.cartItems = cart->ItemCount();
  if (cartInterface) cartInterface->Release();
  IHistoryManager* historyInterface = nullptr;
  manager->GetHistoryManager(&historyInterface);
  if (auto* history = dynamic_cast<CHistoryManager*>(historyInterface)) {
    for (const SettledOrder& settled : history->TakeSettledOrders()) {
      run.told.push_back(qim::pc::ToUtf8(SettledOrderText(settled)));
      // Picks the counter to raise; an outcome that is neither placed nor not placed counts as
      // maybe.
      uint32_t& count = settled.outcome == SettledOrder::Outcome::kPlaced      ? run.placed
                        : settled.outcome == SettledOrder::Outcome::kNotPlaced ? run.notPlaced
                                                                               : run.maybePlaced;
      ++count;
    }
    // Orders count as waiting only when the uploader did not fail to start.
    run.uploadWaiting = history->HasOrdersToUpload() && !history->UploaderStartFailed();
  }
  if (historyInterface) historyInterface->Release();
  manager->Stop();
  return run;
}

std::string SummaryLine(const StartRun& run) {
  return "placed=" + std::to_string(run.placed) + " notplaced=" + std::to_string(run.notPlaced) +
         " maybe=" + std::to_string(run.maybePlaced) + " cart=" + std::to_string(run.cartItems) +
         " upload=" + (run.uploadWaiting ? "waiting" : "none");
}

CartRun RunCartCheckOut(const CartOptions& options) {
  CartRun run;
  // Taken before the manager starts and read after it stops, so the seconds cover both.
  const auto begin = std::chrono::steady_clock::now();
  COprAutoPtr<CCartaneManager> manager(new CCartaneManager);
  run.error = StartManager(*manager);
  if (!run.error.empty()) return run;
  ICart* cartInterface = nullptr;
  manager->GetCart(&cartInterface);
  auto* cart = dynamic_cast<CCart*>(cartInterface);
  if (!cart) {
    run.error = "no cart";
    manager->Stop();
    return run;
  }
  // Each photo goes into the order folder as a JPEG copy of its own, one bundle per item.
  const std::filesystem::path photos =
      std::filesystem::path(qim::pc::ToUtf8(cart->GlobalConfig()->GetUserOrderFolder())) / "checkout-photos";
  std::error_code error;
  std::filesystem::create_directories(photos, error);
  for (size_t i = 0; i < options.items.size(); ++i) {
    const CartItemSpec& spec = options.items[i];
    // Named by this process too: check-outs running at once on one home each keep their own copy,
    // as the order screens make one file per print.
    const std::filesystem::path copy = photos / (std::to_string(::getpid()) + "-" + std::to_string(i + 1) + ".jpg");
    std::filesystem::copy_file(spec.photo, copy, std::filesystem::copy_options::overwrite_existing, error);
    // The first photo that cannot be copied ends the run before any check-out.
    if (error) {
      run.error = "cannot copy " + spec.photo + ": " + error.message();
      cartInterface->Release();
      manager->Stop();
      return run;
    }
    COprAutoPtr<CBundle> bundle(new CBundle);
    bundle->AddResource(eResJpg, qim::pc::ToUtf16(std::filesystem::path(spec.photo).filename().string()).c_str(),
                        qim::pc::ToUtf16(copy.string()).c_str(), 0, 1);
    COprAutoPtr<CCreatedProduct> product(new CCreatedProduct);
    product->SetID(spec.product);
    product->SetQuantity(spec.quantity);
    if (spec.position) product->SetPositionMode(static_cast<EPositionMode>(spec.position));
    product->SetBundle(bundle);
    COprAutoPtr<CCartItem> item(new CCartItem);
    item->AddProduct(product);
    cart->AddItem(item);
  }

  Hook hook;
  hook.mode = options.preProcess;
  hook.cart = cart;
  // Has to be in place before CheckOut, which is handed the hook as its context.
  cart->SetImagePreProcess(&Hook::Start);
  PageDriver page(options.fills, options.presses, options.snapPath);
  CDlgCheckOut::SetDefaultPageObserver([&](CDlgCheckOut& dialog) {
    // Lets a slow worker finish, and does so before the page is driven.
    if (dialog.GetResult() == kCheckOutOrderReturned) hook.orderDataBack = true;
    page.OnPage(dialog);
  });
  PreProcessFailInfo failure{};
  run.result = cart->CheckOut(&OnResult, nullptr, nullptr, &hook, &failure);
  run.told = hook.told;
  // The observer refers to hook and page, which end with this function.
  CDlgCheckOut::SetDefaultPageObserver(nullptr);
  // If the check-out ended before the order data came back, nothing else would release a slow
  // worker, and the join would never return.
  hook.orderDataBack = true;
  if (hook.worker.joinable()) hook.worker.join();

  run.orderId = cart->Order().orderId;
  run.state = run.result == 0 ? qim::pc::ToUtf8(OrderStatusWord(cart->Order().state)) : "none";
  run.cartItems = cart->ItemCount();
  IHistoryManager* historyInterface = nullptr;
  manager->GetHistoryManager(&historyInterface);
  if (auto* history = dynamic_cast<CHistoryManager*>(historyInterface)) {
    run.uploaderStarted = run.result == 0 && !history->UploaderStartFailed();
  }
  if (historyInterface) historyInterface->Release();
  cartInterface->Release();
  manager->Stop();
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  return run;
}

// A run that stopped early has an empty state, shown as none; 12.34 seconds are shown as 12.3.
std::string SummaryLine(const CartRun& run) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f", run.seconds);
  return "result=" + std::to_string(run.result) + " order=" + std::to_string(run.orderId) +
         " state=" + (run.state.empty() ? "none" : run.state) + " cart=" + std::to_string(run.cartItems) +
         " uploader=" + (run.uploaderStarted ? "started" : "failed") + " seconds=" + seconds;
}

}  // namespace ordercheckout
