#include "app/shell/framework/desktop_opener.h"

#include <chrono>
#include <future>
#include <memory>

namespace {

// How long the desktop's opener may take to say whether it opened something.
constexpr auto kOpenerWait = std::chrono::seconds(3);

}  // namespace

bool DesktopOpened(const std::function<bool(std::function<void(bool opened)>)>& open) {
  auto opened = std::make_shared<std::promise<bool>>();
  std::future<bool> answer = opened->get_future();
  if (!open([opened](bool ok) { opened->set_value(ok); })) return false;
  return answer.wait_for(kOpenerWait) != std::future_status::ready || answer.get();
}
