// Layers made for the panorama: its texts rendered at a zoom, the guide and mask layers of
// the seam step, and the border. Each layer returned carries one reference for the caller.
#pragma once

#include <cstdint>
#include <vector>

#include "app/shell/text/text_font.h"
#include "app/shared/geometry_types.h"
#include "qim/picture/layer.h"

// Left, top, right, bottom.
struct _QIMRECT {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The size the description's text takes drawn at `zoom`.
void GetNormalTextBoundEx(SIZE& size, const _TEXTFONT* description, double zoom);
SIZE GetTextLayerSize(const _TEXTFONT* description, double zoom);
// The rendered text with its mask; with `clip` only the part of the text inside it. Null when
// that part is empty or rendering fails.
qim::Layer* CreateTextLayer(const _TEXTFONT* description, double zoom, const SRect32* clip = nullptr);
// 1 when a text of that point size and length would make a layer beyond what the renderer
// takes, else 0.
int32_t IsGreatThanTextLayerMax(int32_t fontSize, int32_t characters);

// The renderer's guide and mask layers, made on a temporary renderer.
qim::Layer* CreateRectLineLayer(SRect32 frame, SRect32 bounds, unsigned long colour, POINT* lineA, int countA,
                                POINT* lineB, int countB, POINT* handles, int handleCount, bool lines);
qim::Layer* CreateTheMaskLayer(std::vector<SRect32>& rectangles, SRect32& bounds);

// A 24-bit layer of `layerRect` filled with `colour` (0x00RRGGBB) whose 8-bit mask is opaque
// inside the four strips (offsets inside the layer) and clear elsewhere. Null when the layer
// cannot be made; without a mask when the mask cannot.
qim::Layer* CreateBorderLayer(_QIMRECT layerRect, _QIMRECT top, _QIMRECT bottom, _QIMRECT left, _QIMRECT right,
                              uint32_t colour);

// The shadow blur radius for a text size: round(size x 96 / 400), at least 1.
int32_t GetMaxBlur(double size);
