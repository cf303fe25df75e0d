/*
 * Shows a modal colour dialog built from an XML layout and hands back the colour the user settles
 * on. GetColor builds a ColorPickerWindow, runs it with DoModal and takes the colour only when the
 * dialog ended with code 0. While the dialog is open the slider positions are the only record of
 * the choice: Chosen reads them, and ShowColour derives the numbers and the swatch from them after
 * each change. Confirm saves that choice in confirmed_, which outlasts the controls.
 */
#include "qim/colorpicker/color_picker.h"

#include <array>
#include <string>

#include "qim/aui.h"
#include "qim/button.h"
#include "qim/colorpicker/fill_panel.h"
#include "qim/scroll_bar.h"
#include "qim/window/application.h"
#include "qim/window/window.h"

namespace qim {

namespace {

// The code finds elements by these names, so renaming one here means changing the lookups too.
// With max 256 and a page of 1 the highest slider position is 255.
constexpr char kLayout[] = R"(<aui version="1"><layout>
<panel name="ColorPicker" width="320" height="236">
  <text name="view_title" x="12" y="8" width="296" height="20" text="Colors"/>
  <text name="view_prompt" x="12" y="32" width="296" height="20"/>
  <fillpanel name="vcata_swatch" x="12" y="60" width="296" height="48"/>
  <text x="12" y="120" width="50" height="18" text="Red"/>
  <slider name="srcl_red" x="64" y="121" width="196" height="16" min="0" max="256" page="1" step1="1" step2="16"/>
  <text name="view_red" x="268" y="120" width="40" height="18"/>
  <text x="12" y="146" width="50" height="18" text="Green"/>
  <slider name="srcl_green" x="64" y="147" width="196" height="16" min="0" max="256" page="1" step1="1" step2="16"/>
  <text name="view_green" x="268" y="146" width="40" height="18"/>
  <text x="12" y="172" width="50" height="18" text="Blue"/>
  <slider name="srcl_blue" x="64" y="173" width="196" height="16" min="0" max="256" page="1" step1="1" step2="16"/>
  <text name="view_blue" x="268" y="172" width="40" height="18"/>
  <button name="butn_Cancel" x="136" y="202" width="80" height="24" text="Cancel"/>
  <button name="butn_Ok" x="228" y="202" width="80" height="24" text="OK"/>
</panel></layout></aui>)";

// The order red, green, blue is shared by both name tables and the channel arrays, which are
// walked with one index.
constexpr std::array<const char*, 3> kSliders{"srcl_red", "srcl_green", "srcl_blue"};
constexpr std::array<const char*, 3> kValues{"view_red", "view_green", "view_blue"};
// 65535 / 255: an 8-bit channel widened to 16 bits exactly.
constexpr int32_t kChannelStep = 257;

class ColorPickerWindow : public Dialog {
 public:
  ColorPickerWindow() { SetMessageHandler(&ColorPickerWindow::OnMessage, this); }

  // A missing slider makes this fail, because a channel couldn't be chosen without it. The prompt,
  // value texts and buttons are skipped when absent.
  bool Build(std::u16string_view prompt, const RGBColor& start) {
    RegisterFillPanelKind();
    Ref<AuiResource> layout = AuiResource::LoadText(kLayout, "ColorPicker");
    Ref<Panel> root = layout ? layout->CreateLayout() : Ref<Panel>();
    if (!root || !Create(root.get(), {}, Application::Get().GetMainWindow())) return false;
    if (Element* text = Find("view_prompt")) text->SetText(prompt);
    const std::array<uint16_t, 3> channels{start.red, start.green, start.blue};
    for (size_t i = 0; i < kSliders.size(); ++i) {
      auto* slider = FindAs<Slider>(kSliders[i]);
      if (!slider) return false;
      // The division rounds down: 0x8080 gives 128 and comes back exact, but 0x1234 gives 18 and
      // comes back as 0x1212 even if the slider is never moved.
      slider->SetScrollPos(channels[i] / kChannelStep);
      // Attached after the start position is set, so setting it can't call ShowColour while other
      // sliders are still unset. Build calls it once at the end.
      slider->OnChange([this](int32_t) { ShowColour(); });
    }
    if (auto* ok = FindAs<Button>("butn_Ok")) ok->OnClick([this] { Confirm(); });
    if (auto* cancel = FindAs<Button>("butn_Cancel")) cancel->OnClick([this] { EndDialog(1); });
    ShowColour();
    Reposition(kCentreOnScreen);
    return true;
  }

  // Read before the window closes: the layout goes with it.
  void Confirm() {
    confirmed_ = Chosen();
    EndDialog(0);
  }
  const RGBColor& Confirmed() const { return confirmed_; }

 private:
  // A slider that isn't found leaves its channel at 0. The top position gives 255 * 257 = 65535,
  // which just fits 16 bits.
  RGBColor Chosen() const {
    std::array<uint16_t, 3> channels{};
    for (size_t i = 0; i < kSliders.size(); ++i)
      if (const auto* slider = FindAs<Slider>(kSliders[i]))
        channels[i] = uint16_t(slider->GetScrollPos() * kChannelStep);
    return {channels[0], channels[1], channels[2]};
  }

  // Return confirms, Escape cancels.
  static int32_t OnMessage(Window& window, uint32_t message, intptr_t word, intptr_t, int32_t& handled, void*) {
    if (message != kMsgKeyDown) return 0;
    // The cast holds because only this class's constructor installs the handler.
    auto& picker = static_cast<ColorPickerWindow&>(window);
    if (word == 0x0D)
      picker.Confirm(), handled = 1;
    else if (word == 0x1B)
      picker.EndDialog(1), handled = 1;
    return 0;
  }

  void ShowColour() {
    const RGBColor colour = Chosen();
    const std::array<uint16_t, 3> channels{colour.red, colour.green, colour.blue};
    for (size_t i = 0; i < kValues.size(); ++i)
      if (Element* value = Find(kValues[i])) value->SetTextA(std::to_string(channels[i] / kChannelStep));
    auto* swatch = FindAs<FillPanel>("vcata_swatch");
    if (!swatch) return;
    const Size size = swatch->GetSize();
    // A negative width would turn into a huge buffer size below, and SetFillValue refuses empty
    // images anyway.
    if (size.width <= 0 || size.height <= 0) return;
    std::vector<uint8_t> row(size_t(size.width) * 3);
    for (int32_t x = 0; x < size.width; ++x) {
      // The high byte equals the slider position, since the channel is a multiple of 257: 0x8080
      // gives 0x80, or 128.
      row[size_t(x) * 3] = uint8_t(colour.blue >> 8);
      row[size_t(x) * 3 + 1] = uint8_t(colour.green >> 8);
      row[size_t(x) * 3 + 2] = uint8_t(colour.red >> 8);
    }
    FillValueRecord record;
    record.width = size.width;
    record.height = size.height;
    record.firstRow = row.data();
    record.rowStep = 0;  // every row is the same one
    // The panel copies the pixels during this call, so the local row may go away afterwards.
    swatch->SetFillValue(record);
  }

  RGBColor confirmed_;
};

}  // namespace

// A dialog that can't be built also returns false, so callers can't tell that from a cancel.
bool GetColor(std::u16string_view prompt, const RGBColor& start, RGBColor& result) {
  ColorPickerWindow picker;
  if (!picker.Build(prompt, start)) return false;
  const int32_t code = picker.DoModal();
  if (code != 0) return false;
  result = picker.Confirmed();
  return true;
}

}  // namespace qim
