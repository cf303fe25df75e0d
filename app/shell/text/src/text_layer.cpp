/*
 * Builds a text layer from two layers of equal size: a solid one in the text colour and an 8-bit
 * mask holding the letters. SetTextInfo turns a description into renderer settings, text and
 * scale; CreateTextLayer then draws through the inherited Draw into the mask and attaches it.
 * SetSize has to come before CreateTextLayer for the layer to fit the text, since the measured
 * size is read only after drawing. The helpers in text_layer_detail turn drawings made on 32-bit
 * surfaces into colour and mask layers.
 */
#include "app/shell/text/text_layer.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "qim/pc/utf.h"
#include "qim/text/face.h"
#include "qim/text/font_ids.h"

namespace text_layer_detail {

std::vector<uint8_t> From32To8Normal(const qim::draw::Surface& surface, const SRect32& rect) {
  std::vector<uint8_t> mask(size_t(std::max(surface.width, 0)) * size_t(std::max(surface.height, 0)), 0);
  const int32_t left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  const int32_t right = std::min(rect.right, surface.width), bottom = std::min(rect.bottom, surface.height);
  // In A, R, G, B order red is the second byte; any other format is read at the first byte of each
  // 4.
  const int32_t red = surface.format == qim::draw::PixelFormat::kArgb32 ? 1 : 0;
  for (int32_t y = top; y < bottom; ++y) {
    const uint8_t* p = surface.Row(y) + ptrdiff_t(left) * 4 + red;
    uint8_t* m = mask.data() + size_t(y) * size_t(surface.width) + size_t(left);
    for (int32_t x = left; x < right; ++x, p += 4) *m++ = uint8_t(255 - *p);
  }
  return mask;
}

qim::Layer* CreateLayerFromGWorld(const qim::draw::Surface& surface) {
  if (surface.format != qim::draw::PixelFormat::kArgb32) return nullptr;
  qim::Ref<qim::Layer> layer(qim::Layer::Create({0, 0, surface.width, surface.height}, 24));
  if (!layer) return nullptr;
  uint8_t* out = layer->Pixels();
  for (int32_t y = 0; y < surface.height; ++y) {
    const uint8_t* p = surface.Row(y);
    // The layer takes blue, green, red: bytes 255, 10, 20, 30 become 30, 20, 10. The out pointer
    // runs on from row to row, so it counts on layer rows without padding.
    for (int32_t x = 0; x < surface.width; ++x, p += 4, out += 3) out[0] = p[3], out[1] = p[2], out[2] = p[1];
  }
  return layer.Detach();
}

qim::Layer* CreateMaskLayerFromBytes(std::vector<uint8_t>&& pixels, int32_t width, int32_t height) {
  try {
    return qim::Layer::Create({0, 0, width, height}, 8, qim::codecs::PixelBytes(pixels.begin(), pixels.end()));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace text_layer_detail

using namespace text_layer_detail;

CTextLayer::CTextLayer() {
  Initialize();
}

CTextLayer::~CTextLayer() = default;

void CTextLayer::SetSize(const SIZE* size) {
  if (!size) return;
  width_ = size->cx;
  height_ = size->cy;
}

void CTextLayer::QimTextInfo2TextPara(const _TEXTFONT* description, tagTextPara* parameters, double /*zoom*/) {
  if (!description || !parameters) return;
  parameters->italic = description->italic;
  parameters->bold = uint8_t(description->bold & 0xFF);
  parameters->size = description->fontSize;
  const uint32_t c = description->colour;
  // Channels widen to 16 bits with a zero low byte, which the >> 8 undoes when drawing: 0x00FF8040
  // gives red 0x4000, green 0x8000 and blue 0xFF00.
  parameters->colour = {uint16_t((c & 0xFF) * 256), uint16_t(((c >> 8) & 0xFF) * 256),
                        uint16_t(((c >> 16) & 0xFF) * 256)};
  parameters->align = uint32_t(description->alignment);
  const std::u16string_view name(description->faceName,
                                 std::find(description->faceName, description->faceName + 32, u'\0'));
  uint32_t font = name.empty() ? 0 : qim::text::FindFontIdByName(qim::pc::ToUtf8(name));
  if (!font) font = qim::text::FindFontIdByName("Arial");
  if (!font) font = qim::text::FontIdOf(qim::text::FindFace({}));
  parameters->font = font;
}

void CTextLayer::SetAttributesFromTextPara(ZovTextShow* pObj, const tagTextPara& parameters) {
  assert(pObj);
  pObj->SetFont(parameters.font);
  // The setter ignores a size of 0 or less, so the renderer then keeps its earlier size.
  pObj->SetFontSize(parameters.size);
  pObj->SetFontColor(&parameters.colour);
  pObj->SetAlignMode(ZovTextShow::ALIGNMODE(parameters.align));
  pObj->SetAttribute(kTagBold, parameters.bold);
  pObj->SetAttribute(kTagItalic, parameters.italic);
}

void CTextLayer::SetTextInfo(const _TEXTFONT* description, double zoom) {
  if (!description) return;
  QimTextInfo2TextPara(description, &parameters_, zoom);
  std::u16string text;
  if (ReadTextFontText(description, text)) SetText(text);
  SetAttributesFromTextPara(this, parameters_);
  SetScale(zoom);
}

qim::Layer* CTextLayer::CreateTextLayer() {
  // The letters are drawn in black straight into the 8-bit mask: a grey surface keeps
  // darkness (0 white, 255 black), which is 255 - red of the same drawing on a 32-bit surface,
  // so its values read as coverage.
  qim::Ref<qim::Layer> mask(qim::Layer::Create({0, 0, width_, height_}, 8));
  qim::Ref<qim::Layer> layer(qim::Layer::Create({0, 0, width_, height_}, 24));
  if (!mask || !layer) return nullptr;
  const qim::draw::Surface coverage{mask->Pixels(), width_, height_, mask->Stride(), qim::draw::PixelFormat::kGray8};
  // Full coverage needs black ink, so the text colour is set aside for the drawing. It is put back
  // before the error check, so a failed draw does not leave the renderer black.
  RGBColor colour;
  GetFontColor(&colour);
  const RGBColor black{};
  SetFontColor(&black);
  Draw(&coverage, 1, 1, 0);
  SetFontColor(&colour);
  if (GetErrorCode() != 0) return nullptr;
  // Only the text rectangle keeps its coverage.
  SIZE size;
  GetTextSize(&size);
  textRect_ = {0, 0, size.cx, size.cy};
  for (int32_t y = 0; y < height_; ++y) {
    uint8_t* row = coverage.Row(y);
    // With a text size of 100 x 40 in a 120 x 50 layer, rows 40 to 49 and columns 100 to 119
    // become 0.
    if (y >= size.cy)
      std::fill_n(row, width_, 0);
    else if (size.cx < width_)
      std::fill(row + std::max(size.cx, 0), row + width_, 0);
  }
  // The colour is one solid rectangle; the mask gives the letters their shape.
  layer->Fill(uint32_t(colour.red >> 8) << 16 | uint32_t(colour.green >> 8) << 8 | uint32_t(colour.blue >> 8));
  layer->SetMask(mask.Detach());
  return layer.Detach();
}
