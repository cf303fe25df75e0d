/*
 * Builds the typed screen from a layout file: finds its controls, fills the album, then binds
 * handlers that write to a log and a caption string. The handlers capture the screen's address and
 * the album is given addresses inside it, so the screen must stay in place while its controls are
 * in use.
 */
#include "typed_screen.h"

#include "qim/aui.h"

namespace qim::display::test {

bool TypedScreen::Build(const std::string& layoutPath) {
  RegisterAlbumKinds();
  Ref<AuiResource> layout = AuiResource::LoadFile(layoutPath);
  root_ = layout ? layout->CreateLayout() : nullptr;
  if (!root_) return false;
  add = root_->FindAs<Button>("butn_add");
  zoom = root_->FindAs<Slider>("srcl_zoom");
  photos = root_->FindAs<Album>("albm_photos");
  caption = root_->FindAs<EditBox>("cedt_caption");
  auto* status = root_->FindAs<StaticText>("text_status");
  // Checked before anything is filled or bound, so a failed build leaves no handler behind.
  if (!add || !zoom || !photos || !caption || !status) return false;

  auto cell = MakeRef<Panel>();
  auto label = MakeRef<StaticText>(u"Photo");
  label->SetLocalPos({4, 16});
  label->SetLocalSize({44, 16});
  label->InsertInto(cell.get());
  photos->SetTemplate(cell.get());
  // Each photo gets the address of its own array element as its data.
  for (int& data : photoData_) photos->Insert(-1, &data);

  // The status pointer is captured by value, since the local variable is gone when the click
  // comes.
  add->OnClick([this, status] {
    log_.push_back("add");
    status->SetText(u"Added");
  });
  zoom->OnChange([this](int32_t position) { log_.push_back("zoom " + std::to_string(position)); });
  photos->OnSelect([this](int32_t index, bool selected) {
    log_.push_back("photo " + std::to_string(index) + (selected ? " selected" : " deselected"));
  });
  caption->OnTextChanged([this](const std::u16string& text) { caption_ = text; });
  return true;
}

}  // namespace qim::display::test
