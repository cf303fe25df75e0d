/*
 * Splits the text into lines, measures them and draws them at a scale. LayOut measures in unscaled
 * points with the metric font, fills lines_ and sets the pixel sizes that GetTextSize reports.
 * Draw runs LayOut first, then has Paint place those same lines with a font built for the scaled
 * size. The style and text setters only store values, so a change reaches the sizes and pixels at
 * the next LayOut or Draw. Both fonts sit in one cache keyed by font id, bold and italic, and each
 * is rebuilt when its size changes.
 */
#include "app/shell/text/zov_text_show.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "qim/draw/canvas.h"
#include "qim/text/face.h"
#include "qim/text/font.h"
#include "qim/text/font_ids.h"

namespace {

bool IsBreak(char16_t c) {
  return c == u'\r' || c == u'\n';
}

int32_t ToInt32(double v) {
  // The negated test also catches NaN, which becomes 0. Fractions are dropped, so 102.7 gives 102,
  // and values past the 32-bit limit are held there because casting them would be undefined.
  if (!(v > 0)) return 0;
  return v >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : int32_t(v);
}

}  // namespace

// Fonts are rebuilt only when what they depend on changes: a layer is drawn at every zoom
// step of the edit view.
struct ZovTextShow::FontCache {
  uint32_t font = 0;
  bool bold = false, italic = false;
  qim::text::FaceInfo face;  // the styled face of `font`
  double metricSize = 0, drawingSize = 0;
  std::unique_ptr<qim::text::Font> metric, drawing;

  void Select(uint32_t id, bool wantBold, bool wantItalic) {
    // An invalid face never matches, so its lookup is tried again at the next call.
    if (face.IsValid() && id == font && wantBold == bold && wantItalic == italic) return;
    font = id, bold = wantBold, italic = wantItalic;
    face = qim::text::FaceOfFontId(id);
    // The family's own bold or italic file when it has one; else the style is drawn
    // synthetically from the plain face.
    if (face.IsValid() && (bold || italic)) {
      bool exact = false;
      const qim::text::FaceInfo styled = qim::text::FindFace({face.family, bold, italic}, &exact);
      if (exact && styled.bold == bold && styled.italic == italic) face = styled;
    }
    // Get compares only sizes, so fonts of the former face must go here or it would hand them out
    // again.
    metric.reset();
    drawing.reset();
  }

  const qim::text::Font* Get(std::unique_ptr<qim::text::Font>& slot, double& slotSize, double size) {
    if (!face.IsValid() || !std::isfinite(size) || size <= 0) return nullptr;
    if (!slot || slotSize != size) {
      slot = std::make_unique<qim::text::Font>(face, qim::text::FaceRequest{face.family, bold, italic}, size);
      slotSize = size;
    }
    // A font that came out invalid stays in the slot: the same size gives null again without
    // another build.
    return slot->IsValid() ? slot.get() : nullptr;
  }
};

ZovTextShow::ZovTextShow() : fonts_(std::make_unique<FontCache>()) {}

ZovTextShow::~ZovTextShow() = default;

void ZovTextShow::Initialize() {
  uint32_t font = qim::text::FindFontIdByName("Times Roman");
  if (!font) font = qim::text::FontIdOf(qim::text::FindFace({}));
  SetFont(font);
  SetFontSize(36);
  SetText(u"Title");
}

void ZovTextShow::SetText(std::u16string_view text) {
  text_.assign(text);
  layoutLength_ = text_.size();
  while (layoutLength_ > 0 && IsBreak(text_[layoutLength_ - 1])) --layoutLength_;
}

void ZovTextShow::SetFont(uint32_t font) {
  font_ = font;
}

void ZovTextShow::SetFontSize(double size) {
  if (!std::isfinite(size) || size <= 0) return;
  size_ = std::min(size, kMaxFontSize);
}

void ZovTextShow::SetFontColor(const RGBColor* colour) {
  if (colour) colour_ = *colour;
}

void ZovTextShow::GetFontColor(RGBColor* colour) const {
  if (colour) *colour = colour_;
}

void ZovTextShow::SetAttribute(uint32_t tag, uint8_t flag) {
  if (tag == kTagBold) bold_ = flag != 0;
  if (tag == kTagItalic) italic_ = flag != 0;
}

void ZovTextShow::SetAlignMode(ALIGNMODE mode) {
  align_ = mode;
}

void ZovTextShow::SetScale(double scale) {
  scale_ = std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

void ZovTextShow::SetDrawOffset(int32_t top, int32_t left) {
  offsetTop_ = top;
  offsetLeft_ = left;
}

void ZovTextShow::GetTextSize(SIZE* size) const {
  if (!size) return;
  size->cx = ToInt32(widest_);
  size->cy = ToInt32(textHeight_);
}

void ZovTextShow::GetTextRect(MacRect* rect) const {
  if (!rect) return;
  SIZE size;
  GetTextSize(&size);
  *rect = {0, 0, int16_t(std::min<int32_t>(size.cy, INT16_MAX)), int16_t(std::min<int32_t>(size.cx, INT16_MAX))};
}

const qim::text::Font* ZovTextShow::MetricFont() {
  fonts_->Select(font_, bold_, italic_);
  return fonts_->Get(fonts_->metric, fonts_->metricSize, size_);
}

const qim::text::Font* ZovTextShow::DrawingFont() {
  // At scale 1 the measuring font draws too.
  if (scale_ == 1) return MetricFont();
  fonts_->Select(font_, bold_, italic_);
  return fonts_->Get(fonts_->drawing, fonts_->drawingSize, size_ * scale_);
}

bool ZovTextShow::LayOut() {
  const qim::text::Font* font = MetricFont();
  if (!font) {
    errorCode_ = kErrorNoFace;
    return false;
  }
  try {
    lines_.clear();
    const std::u16string_view text(text_.data(), layoutLength_);
    size_t start = 0;
    for (;;) {
      size_t end = start;
      while (end < text.size() && !IsBreak(text[end])) ++end;
      const qim::text::RunMetrics m = font->Measure(text.substr(start, end - start));
      Line line{start, end, m.ascent, m.descent, 0, 0};
      // A blank run has an empty ink box; only the advance counts then.
      const bool inked = m.ink.Width() > 0 || m.ink.Height() > 0;
      line.left = inked ? std::min(0.0, m.ink.left) : 0;
      // With ink from -2 to 53 and an advance of 50, left is -2 and the width 53 + 2 = 55.
      line.width = (inked ? std::max(m.advance, m.ink.right) : m.advance) - line.left;
      lines_.push_back(line);
      // The test comes after the push, so even an empty text yields one line and lines_[0] below
      // exists. An "a", two LFs and a "b" yield three lines, the middle one empty.
      if (end >= text.size()) break;
      // CR LF is one break.
      start = end + ((text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1);
    }
  } catch (const std::bad_alloc&) {
    lines_.clear();
    errorCode_ = kErrorNoLayout;
    return false;
  }
  // Sizes are replaced only once every line is measured, so a failure above leaves the former
  // ones.
  lineCount_ = uint32_t(lines_.size());
  lineHeight_ = lines_[0].ascent + lines_[0].descent;
  double widest = 0;
  for (const Line& line : lines_) widest = std::max(widest, line.width);
  // A widest line of 100 and two lines of height 30 at scale 1.5 give 152 x 91 pixels.
  widest_ = widest * scale_ + 2;
  textHeight_ = lineHeight_ * lineCount_ * scale_ + 1;
  return true;
}

void ZovTextShow::Paint(const qim::draw::Surface& surface, bool noAlignment, const qim::text::Font& font) const {
  qim::draw::Canvas canvas(surface);
  const qim::draw::Colour colour{uint8_t(colour_.red >> 8), uint8_t(colour_.green >> 8), uint8_t(colour_.blue >> 8),
                                 255};
  const double room = double(surface.width) - 2;
  double above = 0;  // heights of the lines drawn so far, unscaled
  for (const Line& line : lines_) {
    double x = 0;
    if (!noAlignment && align_ == kAlignCentre) x = (room - line.width * scale_) / 2;
    if (!noAlignment && align_ == kAlignRight) x = room - line.width * scale_;
    // A surface width cut to whole pixels can put the widest line slightly below 0.
    x = std::max(x, 0.0);
    const double baseline = (above + line.ascent) * scale_;
    above += line.ascent + line.descent;
    // Subtracting a negative left moves the origin right, so overhanging ink starts at x: a left
    // of -2 at scale 1.5 moves it 3 pixels.
    font.Draw(canvas, x - line.left * scale_ - offsetLeft_, baseline - offsetTop_,
              std::u16string_view(text_).substr(line.start, line.end - line.start), colour);
  }
}

void ZovTextShow::Draw(const qim::draw::Surface* surface, uint8_t /*keepSurface*/, uint8_t erase, uint8_t noAlignment) {
  if (surface) surface_ = *surface;
  if (!surface_.pixels || surface_.width <= 0 || surface_.height <= 0) {
    errorCode_ = kErrorNoSurface;
    return;
  }
  errorCode_ = 0;
  if (!LayOut()) return;
  // LayOut has already replaced the sizes, so a failure here leaves the new ones with nothing
  // drawn.
  const qim::text::Font* font = DrawingFont();
  if (!font) {
    errorCode_ = kErrorNoFace;
    return;
  }
  if (erase) qim::draw::Canvas(surface_).Clear({255, 255, 255, 255});
  Paint(surface_, noAlignment != 0, *font);
}
