// A small screen written with the typed front only: a button, a slider, an album and an edit
// box, each bound to a C++ handler, found with FindAs. Both back ends drive it.
#pragma once

#include <string>
#include <vector>

#include "qim/album/album.h"
#include "qim/button.h"
#include "qim/panel.h"
#include "qim/scroll_bar.h"
#include "qim/text_controls.h"

namespace qim::display::test {

class TypedScreen {
 public:
  // Loads the layout, fills the album with four photos and binds the handlers; false when the
  // layout or one of its controls is missing.
  bool Build(const std::string& layoutPath);

  Panel* Root() const { return root_.get(); }
  // What the handlers saw, in order: "add", "zoom 75", "photo 2 selected", ...
  const std::vector<std::string>& Log() const { return log_; }
  const std::u16string& Caption() const { return caption_; }

  Button* add = nullptr;
  Slider* zoom = nullptr;
  Album* photos = nullptr;
  EditBox* caption = nullptr;

 private:
  Ref<Panel> root_;
  std::vector<std::string> log_;
  std::u16string caption_;
  int photoData_[4] = {};
};

}  // namespace qim::display::test
