// Picture layers made by the text renderer: a text description rendered at a zoom, and the
// guide-line and mask layers of the manual seam step.
//
// A text layer is a 24-bit layer of one solid colour (the text colour) the size of the
// measured text, carrying an 8-bit mask that holds the letters: 255 where the text covers a
// pixel fully, 0 where the picture underneath shows, values between on the smooth edges.
// Each layer returned belongs to the caller (one reference).
#pragma once

#include <cstdint>
#include <vector>

#include "app/shell/text/text_font.h"
#include "app/shell/text/zov_text_show.h"
#include "app/shared/geometry_types.h"
#include "qim/draw/surface.h"
#include "qim/picture/layer.h"

// The text parameters of one rendering.
struct tagTextPara {
  uint32_t font = 0;  // qim::text font id
  uint8_t italic = 0;
  uint8_t bold = 0;
  double size = 72;   // points
  RGBColor colour{};  // black
  uint32_t align = ZovTextShow::kAlignLeft;
};

class CTextLayer : public ZovTextShow {
 public:
  // Error code of a rendering whose surface could not be made.
  static constexpr int32_t kErrorNoMemory = -108;

  CTextLayer();
  ~CTextLayer() override;

  // The layer's size in pixels (600 x 600 until set); null is ignored.
  void SetSize(const SIZE* size);
  // Where the layer's top-left corner lies in the whole text's drawing.
  using ZovTextShow::SetDrawOffset;
  // Takes the description's style, its text (a description without a text handle keeps the
  // previous text) and the zoom (0 or less counts as 1). Null is ignored.
  void SetTextInfo(const _TEXTFONT* description, double zoom);
  // The text layer with its mask, or null when a surface, face or layer could not be made.
  qim::Layer* CreateTextLayer();

  // A guide layer the size of `bounds` (at least 1 x 1) on a transparent background: with
  // `lines` false the red outline of `frame`; with `lines` true line B (when not null and of
  // 2 points or more), then line A, as red polylines, and a handle at each handle point (a
  // white 4 x 4 square in a red 6 x 6 outline, opaque over the 6 x 6). `frame` must not be
  // empty in either mode (null otherwise). The point arrays are turned into layer
  // coordinates in place (bounds' left and top subtracted). `colour` is not used: guides are
  // always red. Coordinates are 32-bit all the way.
  qim::Layer* CreateRectLineLayer(SRect32 frame, SRect32 bounds, unsigned long colour, POINT* lineA, int countA,
                                  POINT* lineB, int countB, POINT* handles, int handleCount, bool lines);
  // A white layer of bounds' size whose mask is opaque except inside the rectangles (layer
  // coordinates), where the holes of an even 50 % pattern let the picture show through. Null
  // for an empty bounds or when a surface or layer could not be made.
  qim::Layer* CreateMaskLayer(std::vector<SRect32>& rectangles, SRect32& bounds);

  // Colour channels are the description's bytes x 256; the face is looked up by name, then
  // "Arial", then the default face. `zoom` is not used. Null arguments are ignored.
  static void QimTextInfo2TextPara(const _TEXTFONT* description, tagTextPara* parameters, double zoom);
  // Applies font, size, colour, alignment, bold and italic to a renderer (not null).
  static void SetAttributesFromTextPara(ZovTextShow* pObj, const tagTextPara& parameters);

  const tagTextPara& GetTextPara() const { return parameters_; }
  // The part of the layer the text occupies, from the last rendering.
  const SRect32& GetTextRectangle() const { return textRect_; }

 private:
  int32_t width_ = 600, height_ = 600;
  tagTextPara parameters_;
  SRect32 textRect_{};
};

// What the rendering steps are made of, for the layer builders and their tests.
namespace text_layer_detail {

// 255 - red of each pixel of a 32-bit surface inside `rect` (cut to the surface; negative
// edges count as 0), 0 elsewhere; rows top-down, tightly packed.
std::vector<uint8_t> From32To8Normal(const qim::draw::Surface& surface, const SRect32& rect);
// A 24-bit layer of a 32-bit surface's size at (0, 0), alpha dropped; null for another format
// or when memory is short.
qim::Layer* CreateLayerFromGWorld(const qim::draw::Surface& surface);
// An 8-bit layer at (0, 0) holding the pixels; null when memory is short.
qim::Layer* CreateMaskLayerFromBytes(std::vector<uint8_t>&& pixels, int32_t width, int32_t height);

}  // namespace text_layer_detail
