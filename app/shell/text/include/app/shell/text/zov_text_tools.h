// Measures a text description: the pixel size its text layer will have at a zoom.
#pragma once

#include "app/shell/text/text_font.h"
#include "app/shell/text/text_layer.h"
#include "app/shell/text/zov_text_show.h"

class CZovTextTools : public ZovTextShow {
 public:
  CZovTextTools() = default;
  ~CZovTextTools() override;

  void Init() { Initialize(); }
  // The size of the picture the text is measured for.
  void SetSize(const SIZE& size);
  // As CTextLayer::SetTextInfo; the parameters are applied when drawing.
  void SetTextInfo(const _TEXTFONT* description, double zoom);
  // Measures the text as CTextLayer draws it; GetTextSize then gives the layer's size.
  // Nothing happens before SetSize gave a non-empty size. The drawing is never looked at,
  // so the text is laid out without being painted into a picture-sized surface.
  void Draw();
  using ZovTextShow::Draw;

 private:
  SIZE size_{};
  tagTextPara parameters_;
};
