// Inside the window module: a closing window lets go of its default and cancel buttons.
#pragma once

namespace qim {

class Window;

void ForgetWindowButtons(const Window& window);

}  // namespace qim
