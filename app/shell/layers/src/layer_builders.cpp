/*
 * Measures and renders a description's text and builds the guide, mask and border layers.
 * CreateTextLayer first has the text drawn once by CZovTextTools to learn its size, cuts that to
 * the clip, and hands the result to a CTextLayer. The guide and mask builders pass their arguments
 * on to such a renderer, while the border's mask is put together byte by byte here.
 */
#include "app/shell/layers/layer_builders.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/shell/text/text_layer.h"
#include "app/shell/text/zov_text_tools.h"

void GetNormalTextBoundEx(SIZE& size, const _TEXTFONT* description, double zoom) {
  // A null description leaves `size` as the caller passed it.
  if (!description) return;
  CZovTextTools tools;
  tools.Init();
  tools.SetSize(SIZE{description->pictureWidth, description->pictureHeight});
  tools.SetTextInfo(description, zoom);
  tools.Draw();
  tools.GetTextSize(&size);
}

SIZE GetTextLayerSize(const _TEXTFONT* description, double zoom) {
  // Starts at 0 x 0, which is the answer for a null description.
  SIZE size{};
  GetNormalTextBoundEx(size, description, zoom);
  return size;
}

qim::Layer* CreateTextLayer(const _TEXTFONT* description, double zoom, const SRect32* clip) {
  if (!description) return nullptr;
  SIZE size = GetTextLayerSize(description, zoom);
  SRect32 area{0, 0, size.cx, size.cy};
  if (clip) {
    // A 200 x 40 text with clip {150, 10, 260, 90} leaves {150, 10, 200, 40}, so 50 x 30. A clip
    // that misses the text gives a size of zero or less.
    area = {std::max(area.left, clip->left), std::max(area.top, clip->top), std::min(area.right, clip->right),
            std::min(area.bottom, clip->bottom)};
    size = {area.right - area.left, area.bottom - area.top};
  }
  if (size.cx <= 0 || size.cy <= 0) return nullptr;
  CTextLayer renderer;
  renderer.SetSize(&size);
  // Where the kept part starts inside the text; top comes before left.
  renderer.SetDrawOffset(area.top, area.left);
  renderer.SetTextInfo(description, zoom);
  return renderer.CreateTextLayer();
}

int32_t IsGreatThanTextLayerMax(int32_t fontSize, int32_t characters) {
  // 72 points with 166 characters gives 32868 and is refused; 160 characters gives 31680 and
  // passes.
  if (double(fontSize) * 2.75 * double(characters) > 32768.0) return 1;
  return int64_t{fontSize} * fontSize * characters > 0x555555 ? 1 : 0;
}

qim::Layer* CreateRectLineLayer(SRect32 frame, SRect32 bounds, unsigned long colour, POINT* lineA, int countA,
                                POINT* lineB, int countB, POINT* handles, int handleCount, bool lines) {
  CTextLayer renderer;
  return renderer.CreateRectLineLayer(frame, bounds, colour, lineA, countA, lineB, countB, handles, handleCount, lines);
}

qim::Layer* CreateTheMaskLayer(std::vector<SRect32>& rectangles, SRect32& bounds) {
  CTextLayer renderer;
  return renderer.CreateMaskLayer(rectangles, bounds);
}

qim::Layer* CreateBorderLayer(_QIMRECT layerRect, _QIMRECT top, _QIMRECT bottom, _QIMRECT left, _QIMRECT right,
                              uint32_t colour) {
  const qim::QimRect rect{layerRect.left, layerRect.top, layerRect.right, layerRect.bottom};
  qim::Layer* layer = qim::Layer::Create(rect, 24);
  if (!layer) return nullptr;
  layer->Fill(colour);
  const int32_t width = rect.Width(), height = rect.Height();
  qim::Layer* mask = qim::Layer::Create(rect, 8);
  if (!mask) return layer;
  // Top-down rows of the 8-bit stride.
  const int64_t stride = ((int64_t{width} * 8 + 31) / 32) * 4;
  // Zero is clear, so just the strips need writing. A width of 10 takes 12 bytes a row.
  std::vector<uint8_t> bytes(size_t(stride * height), 0);
  for (const _QIMRECT& strip : {top, bottom, left, right}) {
    // Strips are cut to the layer, which keeps the writes inside `bytes`.
    const int32_t x0 = std::max(strip.left, 0), x1 = std::min(strip.right, width);
    const int32_t y0 = std::max(strip.top, 0), y1 = std::min(strip.bottom, height);
    for (int32_t y = y0; y < y1; ++y)
      if (x0 < x1) std::fill_n(bytes.begin() + y * stride + x0, x1 - x0, uint8_t{0xFF});
  }
  qim::QimPixelBuffer buffer;
  buffer.kind = qim::kPixelBufferDib;
  buffer.firstRow = bytes.data();
  buffer.rect = {0, 0, width, height};
  buffer.bitsPerPixel = 8;
  buffer.rowStep = int32_t(stride);
  // The mask is released here only when writing or attaching it fails; the layer is returned
  // either way.
  if (!mask->WritePixels(buffer) || !layer->SetMask(mask)) mask->Release();
  return layer;
}

int32_t GetMaxBlur(double size) {
  // Size 10 gives 2.4, so 2; size 1 gives 0.24, raised to 1.
  return std::max<int32_t>(1, int32_t(std::lround(size * 96 / 400)));
}
