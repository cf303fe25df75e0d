/*
 * Sets up the product panel and version line of a window already created from its layout; an
 * element the layout lacks is skipped.
 */
#include "product_panel.h"

void ShowProductPanel(CQUVQimWindow& window, QimElementHandler handler, const std::u16string& version) {
  if (qim::Element* product = window.GetElementByName("cata_Pro", 1)) {
    window.AddCallBack("cata_Pro", handler);
    product->Show(true);
  }
  if (qim::Element* about = window.GetElementByName("cata_about", 1)) about->Show(false);

  qim::Element* line = window.GetElementByName("version_num", 1);
  if (version.empty()) {
    if (line) line->Show(false);
    return;
  }
  // "version_num1" wins when present; "version_num" is then left untouched.
  if (qim::Element* number = window.GetElementByName("version_num1", 1)) line = number;
  if (line) {
    line->SetText(version);
    line->Show(true);
  }
}
