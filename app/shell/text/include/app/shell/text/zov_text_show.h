// One text in one style (font, size, colour, bold, italic), drawn line by line onto a
// surface: left-aligned, centred or right-aligned, magnified by a scale.
//
// Lines end only at line breaks (CR, LF or CR LF), never at a width. Measuring rules, all in
// unscaled points until the end:
// - every line counts at the first line's height: text height T = (ascent + descent of the
//   first line) x lines; line i's baseline lies at the sum of the earlier lines' heights plus
//   its own ascent (a line's ascent and descent are the tallest of the faces its characters
//   come from);
// - a line's width runs from its leftmost to its rightmost glyph edge (the advance, widened
//   by ink that overhangs it), without the line break;
// - after drawing, the width is widest x scale + 2 and the height T x scale + 1 (pixels).
// A surface W pixels wide places a centred line at (W - 2 - width x scale) / 2 and a
// right-aligned one at W - 2 - width x scale, never below 0. The block's top lies on the
// surface's top edge. Drawing and measuring use the same layout, so a surface of the measured
// size holds the text exactly, at every scale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/shared/geometry_types.h"
#include "qim/draw/surface.h"

namespace qim::text {
class Font;
}

class ZovTextShow {
 public:
  enum ALIGNMODE : uint8_t { kAlignCentre = 0, kAlignLeft = 1, kAlignRight = 2 };

  // Style tags of SetAttribute.
  static constexpr uint32_t kTagBold = 256;
  static constexpr uint32_t kTagItalic = 257;

  // Error codes a draw leaves behind (0 after one that drew).
  static constexpr int32_t kErrorNoSurface = -1;
  static constexpr int32_t kErrorNoFace = -2;    // no face behind the font, or no usable size
  static constexpr int32_t kErrorNoLayout = -3;  // memory for the lines is missing

  static constexpr double kMaxFontSize = 400;

  ZovTextShow();
  virtual ~ZovTextShow();
  ZovTextShow(const ZovTextShow&) = delete;
  ZovTextShow& operator=(const ZovTextShow&) = delete;

  // Font "Times Roman" (the default face when that is not installed), size 36, text "Title".
  // Characters the font lacks come from a face that has them.
  virtual void Initialize();
  // Null surface: the surface of the previous call; when there is none, the error code
  // becomes kErrorNoSurface and nothing is drawn. Our surfaces have no current drawing port,
  // so `keepSurface` changes nothing. `erase` first paints the whole surface white;
  // `noAlignment` starts every line at the left edge. A face or layout that cannot be made
  // sets its error code and draws nothing (the surface is not erased either).
  virtual void Draw(const qim::draw::Surface* surface, uint8_t keepSurface, uint8_t erase, uint8_t noAlignment);

  // Trailing CR and LF are left out of the layout; the stored text keeps them.
  void SetText(std::u16string_view text);
  const std::u16string& GetText() const { return text_; }
  // A number from qim::text's font ids.
  void SetFont(uint32_t font);
  uint32_t GetFont() const { return font_; }
  // Sizes of 0 or less (or not finite) are ignored; above kMaxFontSize they become it.
  void SetFontSize(double size);
  double GetFontSize() const { return size_; }
  // Null is ignored.
  void SetFontColor(const RGBColor* colour);
  void GetFontColor(RGBColor* colour) const;
  // kTagBold or kTagItalic; other tags are ignored.
  void SetAttribute(uint32_t tag, uint8_t flag);
  void SetAlignMode(ALIGNMODE mode);
  ALIGNMODE GetAlignMode() const { return align_; }

  // The last drawing's size in pixels (integer parts); null is ignored.
  void GetTextSize(SIZE* size) const;
  // (0, 0) to the size of GetTextSize, each side held at 32767; null is ignored.
  void GetTextRect(MacRect* rect) const;
  uint32_t GetLineCount() const { return lineCount_; }
  double GetLineHeight() const { return lineHeight_; }
  int32_t GetErrorCode() const { return errorCode_; }

 protected:
  // Scale of 0 or less (or not finite) counts as 1.
  void SetScale(double scale);
  double GetScale() const { return scale_; }
  // Shifts the drawing up and left, for a layer that holds only part of the text.
  void SetDrawOffset(int32_t top, int32_t left);
  // Lays the text out and sets the measured sizes without drawing; false (error code set)
  // when the face or the layout cannot be made (the sizes of the last drawing stay).
  bool LayOut();

 private:
  struct Line {
    size_t start = 0, end = 0;  // characters of the layout, line break excluded
    double ascent = 0, descent = 0;
    double left = 0, width = 0;  // unscaled; left <= 0 when ink overhangs the origin
  };
  struct FontCache;

  const qim::text::Font* MetricFont();
  const qim::text::Font* DrawingFont();
  void Paint(const qim::draw::Surface& surface, bool noAlignment, const qim::text::Font& font) const;

  qim::draw::Surface surface_{};  // borrowed
  std::u16string text_;
  size_t layoutLength_ = 0;  // text_ less its trailing line breaks
  uint32_t font_ = 0;
  double size_ = 36;
  double scale_ = 1.0;
  RGBColor colour_{};
  bool bold_ = false, italic_ = false;
  ALIGNMODE align_ = kAlignLeft;
  int32_t offsetTop_ = 0, offsetLeft_ = 0;

  uint32_t lineCount_ = 0;
  double lineHeight_ = 0;
  double textHeight_ = 0;
  double widest_ = 0;
  int32_t errorCode_ = 0;

  std::vector<Line> lines_;
  std::unique_ptr<FontCache> fonts_;
};
