#include "qim/window/back_end.h"

namespace qim {

void HeadlessBackEnd::PushModalAnswer(std::function<void(Window&)> answer) {
  answers_.push_back(std::move(answer));
}

size_t HeadlessBackEnd::PendingModalAnswers() const {
  return answers_.size() - nextAnswer_;
}

void HeadlessBackEnd::ModalStarted(Window& window) {
  if (nextAnswer_ >= answers_.size()) return;
  // Taken before it runs: the answer may open a modal loop of its own.
  std::function<void(Window&)> answer = std::move(answers_[nextAnswer_++]);
  if (nextAnswer_ == answers_.size()) {
    answers_.clear();
    nextAnswer_ = 0;
  }
  answer(window);
}

}  // namespace qim
