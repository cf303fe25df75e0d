// The painters by element kind, filled with the built-in ones on first use.
#pragma once

#include <map>

#include "qim/combo_box.h"
#include "qim/render/paint_context.h"

namespace qim::render {

struct ComboListLayout;

std::map<Kind, Painter>& Painters();

// Built-in painters, each file adding its own.
void AddControlPainters(std::map<Kind, Painter>& painters);
void AddImagePainters(std::map<Kind, Painter>& painters);
void AddAlbumPainters(std::map<Kind, Painter>& painters);
void AddIconPainters(std::map<Kind, Painter>& painters);

// Overlays drawn above the tree.
void PaintComboList(PaintContext& context, const ComboBox& combo, const ComboListLayout& layout);
void PaintTip(PaintContext& context, const Element& element, const Rect& rect);

}  // namespace qim::render
