/*
 * A nonzero flag remembers the focus and disables the main window's layout; zero undoes both.
 * There is one slot for the focus, so calls must come in pairs, not nested.
 */
#include "app/shell/framework/pop_state.h"

#include "qim/global_values.h"
#include "qim/window/application.h"

namespace {

qim::Ref<qim::Element>& RememberedFocus() {
  static qim::Ref<qim::Element> focus;
  return focus;
}

}  // namespace

void Mac_ChangePopState(int32_t flag) {
  qim::Window* main = qim::Application::Get().GetMainWindow();
  qim::Panel* root = main ? main->GetRoot() : nullptr;
  if (flag) {
    RememberedFocus() = qim::Ref<qim::Element>::Retained(qim::GetFocus());
    if (root) root->Enable(false);
  } else {
    if (root) root->Enable(true);
    qim::SetFocus(RememberedFocus().get());
    RememberedFocus() = nullptr;
  }
}
