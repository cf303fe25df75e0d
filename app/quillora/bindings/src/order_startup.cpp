/*
 * Runs one blocking query on its own thread and lets the main thread wait for it, with or without
 * a progress window. Start gives the thread its own shared pointer to the state, Run stores the
 * answer and then signals the event, and the waiting methods look only at that event.
 */
#include "app/quillora/bindings/order_startup.h"

#include "app/shell/framework/progress_dialog.h"
#include "qim/pc/thread.h"
#include "qim/window/application.h"

namespace {
// How long each look at the query lasts before the progress window handles events again.
constexpr long kPollMs = 20;
}  // namespace

std::shared_ptr<OrderStartup> OrderStartup::Start(Query query) {
  std::shared_ptr<OrderStartup> state(new OrderStartup());
  state->query_ = query;
  state->finished_ = qim::pc::QimCreateEvent(true, false);
  if (!state->finished_) return nullptr;
  // The thread takes one raw pointer, so its share travels in a heap object. Run deletes it; if no
  // thread started, it is deleted here.
  auto* threadShare = new std::shared_ptr<OrderStartup>(state);
  qim::pc::QimThread thread = qim::pc::QimCreateThread(&OrderStartup::Run, threadShare);
  if (!thread) {
    delete threadShare;
    return nullptr;
  }
  qim::pc::QimCloseThreadRef(thread);
  return state;
}

OrderStartup::~OrderStartup() {
  if (finished_) qim::pc::QimCloseEvent(finished_);
}

long OrderStartup::Run(void* argument) {
  const std::unique_ptr<std::shared_ptr<OrderStartup>> share(static_cast<std::shared_ptr<OrderStartup>*>(argument));
  OrderStartup& state = **share;
  // The answer is stored before the signal, so whoever sees the event set reads the final value.
  state.productReady_.store(state.query_ ? state.query_() : 0);
  qim::pc::QimSetEvent(state.finished_);
  return 0;
}

bool OrderStartup::Finished() const {
  return WaitFinished(0);
}

bool OrderStartup::WaitFinished(long timeoutMs) const {
  return qim::pc::QimWaitEvent(finished_, timeoutMs) == qim::pc::kQimWaitSignaled;
}

bool OrderStartup::WaitWithProgress(const char16_t* text) {
  if (Finished()) return true;
  ShowProgress(text, qim::Application::Get().GetMainWindow(), 1);
  // The bar only moves to keep the window handling events; the wait has no known length.
  int32_t percent = 0;
  bool cancelled = false;
  while (qim::pc::QimWaitEvent(finished_, kPollMs) != qim::pc::kQimWaitSignaled) {
    // Counts 0 to 99 and starts over: (99 + 1) % 100 is 0.
    percent = (percent + 1) % 100;
    if (SetProgress(text, percent)) {
      cancelled = true;
      break;
    }
  }
  HideProgress();
  return !cancelled;
}
