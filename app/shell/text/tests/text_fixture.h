// Text descriptions as the document keeps them, with their own text handles, and small
// readers of layers for the tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "app/shell/text/text_font.h"
#include "app/shell/text/text_layer.h"
#include "app/shell/text/zov_text_tools.h"
#include "qim/picture/layer.h"

class TextDescription {
 public:
  TextDescription(std::u16string_view face, double size, uint32_t colour = 0, int32_t align = 1) {
    const size_t n = std::min<size_t>(face.size(), 31);
    std::copy_n(face.data(), n, d_.faceName);
    d_.fontSize = size;
    d_.colour = colour;
    d_.alignment = align;
    d_.pictureWidth = 4000;
    d_.pictureHeight = 3000;
  }
  ~TextDescription() { platform::mac::DisposeHandle(d_.textHandle); }
  TextDescription(const TextDescription&) = delete;
  TextDescription& operator=(const TextDescription&) = delete;

  TextDescription& Text(std::u16string_view text) {
    platform::mac::DisposeHandle(d_.textHandle);
    d_.textHandle = platform::mac::NewHandle((text.size() + 1) * sizeof(char16_t));
    std::memset(*d_.textHandle, 0, (text.size() + 1) * sizeof(char16_t));
    std::memcpy(*d_.textHandle, text.data(), text.size() * sizeof(char16_t));
    d_.textLength = int32_t(text.size());
    return *this;
  }
  _TEXTFONT* operator->() { return &d_; }
  _TEXTFONT* get() { return &d_; }

 private:
  _TEXTFONT d_;
};

// Pixel readers: B, G, R for 24-bit layers, one byte for masks.
inline uint8_t MaskAt(const qim::Layer& mask, int32_t x, int32_t y) {
  return mask.Pixels()[size_t(y) * mask.Width() + x];
}

struct Bgr {
  uint8_t b, g, r;
  friend bool operator==(const Bgr&, const Bgr&) = default;
};

inline Bgr ColourAt(const qim::Layer& layer, int32_t x, int32_t y) {
  const uint8_t* p = layer.Pixels() + (size_t(y) * layer.Width() + x) * 3;
  return {p[0], p[1], p[2]};
}

// Measures and renders the way the layer builders do: the layer has the measured size.
inline qim::Layer* RenderText(_TEXTFONT* description, double zoom, SIZE* measured = nullptr) {
  CZovTextTools tools;
  tools.Init();
  tools.SetSize({description->pictureWidth, description->pictureHeight});
  tools.SetTextInfo(description, zoom);
  tools.Draw();
  SIZE size;
  tools.GetTextSize(&size);
  if (measured) *measured = size;
  CTextLayer layer;
  layer.SetSize(&size);
  layer.SetTextInfo(description, zoom);
  return layer.CreateTextLayer();
}
