/*
 * Lays out a described text so that its size can be read: SetTextInfo stores parameters, text and
 * scale, and Draw applies them only once SetSize has given positive dimensions.
 */
#include "app/shell/text/zov_text_tools.h"

CZovTextTools::~CZovTextTools() = default;

void CZovTextTools::SetSize(const SIZE& size) {
  size_ = size;
}

void CZovTextTools::SetTextInfo(const _TEXTFONT* description, double zoom) {
  if (!description) return;
  CTextLayer::QimTextInfo2TextPara(description, &parameters_, zoom);
  std::u16string text;
  if (ReadTextFontText(description, text)) SetText(text);
  SetScale(zoom);
}

void CZovTextTools::Draw() {
  if (size_.cx <= 0 || size_.cy <= 0) return;
  CTextLayer::SetAttributesFromTextPara(this, parameters_);
  LayOut();
}
