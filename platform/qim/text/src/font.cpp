/*
 * Turns UTF-16 runs into measurements and blended glyph masks through FreeType. Measure and Draw
 * share a path: decode a code point, skip control characters, resolve it to a face and glyph
 * index, then move the pen by the cached shape's advance. Draw goes on to fetch a coverage image
 * rendered at a quarter-pixel offset and hands it to the canvas. The faces and caches in Impl grow
 * even during const calls, so two threads must not use one Font at once. An empty face list marks
 * a Font as invalid.
 */
#include "qim/text/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qim::text {
namespace {

// FreeType's library object is shared; opening and closing faces on it is serialised.
// Each open face belongs to one Font, so glyph work needs no lock.
std::mutex& LibraryLock() {
  static std::mutex lock;
  return lock;
}

// Started once, on first use; if FreeType fails to start, the null result stays for the life of
// the process and Open refuses each face.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// Quarter-pixel steps for positions: enough for even spacing, few enough to cache.
constexpr int kSubSteps = 4;

struct OpenFace {
  FT_Face face = nullptr;
  FaceInfo info;
  // Set when the style asks for bold but the file is not bold, so Load thickens the outline;
  // slanted does the same for italic.
  bool emboldened = false;
  bool slanted = false;
  double ascent = 0, descent = 0;  // pixels
};

struct GlyphShape {
  double advance = 0;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // pixels, y up
  bool hasInk = false;
};

struct GlyphImage {
  // Offsets from the glyph origin in whole pixels, with top counted upwards; coverage holds one
  // byte per pixel, rows packed without padding.
  int32_t left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> coverage;
};

struct CharGlyph {
  int32_t slot = 0;
  FT_UInt index = 0;
};

// Decodes one code point; unpaired surrogates become U+FFFD.
char32_t NextCodePoint(std::u16string_view s, size_t& i) {
  const char16_t c = s[i++];
  if (c >= 0xD800 && c <= 0xDBFF && i < s.size() && s[i] >= 0xDC00 && s[i] <= 0xDFFF) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
    // low half is consumed here too, so i moves by two.
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i++]) - 0xDC00);
  }
  if (c >= 0xD800 && c <= 0xDFFF) return 0xFFFD;
  return c;
}

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

}  // namespace

struct Font::Impl {
  FaceRequest style;
  double size = 0;
  std::vector<OpenFace> faces;  // [0] the requested face, then fall-backs as needed
  double ascent = 0, descent = 0;
  std::unordered_map<char32_t, CharGlyph> chars;
  std::unordered_map<uint64_t, GlyphShape> shapes;
  std::unordered_map<uint64_t, GlyphImage> images;

  ~Impl() {
    std::lock_guard<std::mutex> guard(LibraryLock());
    for (auto& f : faces) FT_Done_Face(f.face);
  }

  // Appends one face, or leaves the list untouched on failure.
  bool Open(const FaceInfo& info) {
    if (!info.IsValid() || !Library()) return false;
    FT_Face face = nullptr;
    {
      std::lock_guard<std::mutex> guard(LibraryLock());
      if (FT_New_Face(Library(), info.path.c_str(), info.index, &face) != 0) return false;
    }
    // At 72 dpi a point is a pixel, so the size goes in as 26.6 pixels: 12.25 becomes 784. Faces
    // without outlines are refused because Load works on outlines alone.
    if (!FT_IS_SCALABLE(face) || FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(size * 64)), 72, 72) != 0) {
      std::lock_guard<std::mutex> guard(LibraryLock());
      FT_Done_Face(face);
      return false;
    }
    // Converts font units to pixels: at size 20 with 1000 units per em the scale is 0.02, and a
    // descender of -250 becomes a descent of 5.
    const double scale = size / face->units_per_EM;
    faces.push_back({face, info, style.bold && !info.bold, style.italic && !info.italic, face->ascender * scale,
                     -face->descender * scale});
    return true;
  }

  // Searches the open faces in order, so the requested one wins, then looks for one further face.
  // A character found nowhere is cached as glyph 0 of slot 0, which spares a repeated search.
  // Opening a fall-back can reallocate faces, so references into it must be taken after this call.
  CharGlyph Resolve(char32_t c) {
    if (auto it = chars.find(c); it != chars.end()) return it->second;
    CharGlyph found{0, 0};
    for (size_t slot = 0; slot < faces.size() && !found.index; ++slot) {
      if (FT_UInt index = FT_Get_Char_Index(faces[slot].face, c)) found = {int32_t(slot), index};
    }
    if (!found.index) {
      const FaceInfo other = FindFaceFor(c, style);
      const bool known = std::any_of(faces.begin(), faces.end(), [&](const OpenFace& f) {
        return f.info.path == other.path && f.info.index == other.index;
      });
      if (other.IsValid() && !known && Open(other)) {
        if (FT_UInt index = FT_Get_Char_Index(faces.back().face, c)) found = {int32_t(faces.size() - 1), index};
      }
    }
    chars.emplace(c, found);
    return found;
  }

  // Loads a glyph outline moved by (dx, dy) 26.6 units, with the synthetic styles applied.
  FT_GlyphSlot Load(const CharGlyph& g, FT_Pos dx, FT_Pos dy) {
    const OpenFace& f = faces[size_t(g.slot)];
    if (FT_Load_Glyph(f.face, g.index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return nullptr;
    FT_GlyphSlot slot = f.face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
    if (f.emboldened) FT_GlyphSlot_Embolden(slot);
    if (f.slanted) FT_GlyphSlot_Oblique(slot);
    if (dx || dy) FT_Outline_Translate(&slot->outline, dx, dy);
    return slot;
  }

  const GlyphShape& Shape(const CharGlyph& g) {
    const uint64_t key = (uint64_t(g.slot) << 32) | g.index;
    if (auto it = shapes.find(key); it != shapes.end()) return it->second;
    GlyphShape shape;
    if (FT_GlyphSlot slot = Load(g, 0, 0)) {
      shape.advance = slot->advance.x / 64.0;
      if (slot->outline.n_points > 0) {
        FT_BBox box;
        // The control box encloses the curves' control points as well, so it may be slightly
        // larger than the ink but never smaller.
        FT_Outline_Get_CBox(&slot->outline, &box);
        shape = {shape.advance, box.xMin / 64.0, box.yMin / 64.0, box.xMax / 64.0, box.yMax / 64.0, true};
      }
    }
    return shapes.emplace(key, shape).first->second;
  }

  const GlyphImage& Image(const CharGlyph& g, int32_t subX, int32_t subY) {
    const uint64_t key = (uint64_t(g.slot) << 40) | (uint64_t(subX) << 36) | (uint64_t(subY) << 32) | g.index;
    if (auto it = images.find(key); it != images.end()) return it->second;
    // Clearing ends the life of references returned earlier, so a caller must finish with one
    // image before asking for the next.
    if (images.size() > 8192) images.clear();
    GlyphImage image;
    // Positions below the baseline are downwards on the surface but upwards for FreeType.
    FT_GlyphSlot slot = Load(g, subX * 64 / kSubSteps, -subY * 64 / kSubSteps);
    if (slot && FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 && slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
      const FT_Bitmap& bm = slot->bitmap;
      image.left = slot->bitmap_left;
      image.top = slot->bitmap_top;
      image.width = int32_t(bm.width);
      image.height = int32_t(bm.rows);
      image.coverage.resize(size_t(image.width) * size_t(image.height));
      for (int32_t y = 0; y < image.height; ++y) {
        // FreeType's rows lie pitch bytes apart, which may exceed the width; packing them lets
        // Draw pass the width as the stride.
        const uint8_t* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
        std::copy_n(row, image.width, image.coverage.data() + ptrdiff_t(y) * image.width);
      }
    }
    return images.emplace(key, std::move(image)).first->second;
  }
};

Font::Font(const FaceRequest& request, double pixelSize) : Font(FindFace(request), request, pixelSize) {}

Font::Font(const FaceInfo& face, const FaceRequest& style, double pixelSize) : impl_(std::make_unique<Impl>()) {
  // Style and size must be in place before Open, which reads both.
  impl_->style = style;
  if (!std::isfinite(pixelSize) || pixelSize <= 0) return;
  impl_->size = pixelSize;
  if (!impl_->Open(face)) return;
  impl_->ascent = impl_->faces[0].ascent;
  impl_->descent = impl_->faces[0].descent;
}

Font::~Font() = default;

bool Font::IsValid() const {
  return !impl_->faces.empty();
}

const FaceInfo& Font::GetFace() const {
  static const FaceInfo none;
  return IsValid() ? impl_->faces[0].info : none;
}

double Font::GetSize() const {
  return impl_->size;
}
double Font::Ascent() const {
  return impl_->ascent;
}
double Font::Descent() const {
  return impl_->descent;
}

RunMetrics Font::Measure(std::u16string_view run) const {
  RunMetrics m;
  if (!IsValid()) return m;
  double pen = 0;
  bool inked = false;
  m.ascent = impl_->ascent;
  m.descent = impl_->descent;
  for (size_t i = 0; i < run.size();) {
    const char32_t c = NextCodePoint(run, i);
    if (IsControl(c)) continue;
    const CharGlyph g = impl_->Resolve(c);
    const OpenFace& face = impl_->faces[size_t(g.slot)];
    m.ascent = std::max(m.ascent, face.ascent);
    m.descent = std::max(m.descent, face.descent);
    const GlyphShape& s = impl_->Shape(g);
    if (s.hasInk) {
      // Flips FreeType's upward y to the surface's downward y: a yMax of 15 becomes a top of -15.
      const RunBox box{pen + s.xMin, -s.yMax, pen + s.xMax, -s.yMin};
      // The first inked glyph sets the box outright; joining it to the initial zero box would
      // stretch the ink to the origin.
      m.ink = inked ? RunBox{std::min(m.ink.left, box.left), std::min(m.ink.top, box.top),
                             std::max(m.ink.right, box.right), std::max(m.ink.bottom, box.bottom)}
                    : box;
      inked = true;
    }
    pen += s.advance;
  }
  m.advance = pen;
  // Keeps to the requested face's height, even where a fall-back raised m.ascent or m.descent.
  m.typographic = {0, -impl_->ascent, pen, impl_->descent};
  return m;
}

void Font::Draw(draw::Canvas& canvas, double x, double baseline, std::u16string_view run, draw::Colour colour) const {
  if (!IsValid() || !std::isfinite(x) || !std::isfinite(baseline)) return;
  // Quarter-pixel vertical placement, shared by the whole run.
  const double by = std::floor(baseline * kSubSteps + 0.5) / kSubSteps;
  // A baseline of 10.3 was rounded to 10.25, giving iy 10 and subY 1. Floor keeps the step within
  // 0 to 3 for negatives too: -0.25 gives iy -1 and subY 3.
  const auto iy = int64_t(std::floor(by));
  const auto subY = int32_t((by - double(iy)) * kSubSteps);
  const Rect clip = canvas.GetClip();
  double pen = x;
  for (size_t i = 0; i < run.size();) {
    const char32_t c = NextCodePoint(run, i);
    if (IsControl(c)) continue;
    const CharGlyph g = impl_->Resolve(c);
    const GlyphShape& s = impl_->Shape(g);
    // Only the drawn position is rounded; pen keeps the exact sum, so rounding errors do not pile
    // up along the run.
    const double px = std::floor(pen * kSubSteps + 0.5) / kSubSteps;
    const auto ix = int64_t(std::floor(px));
    const auto subX = int32_t((px - double(ix)) * kSubSteps);
    pen += s.advance;
    if (!s.hasInk) continue;
    // Glyphs wholly outside the clip are not rasterised.
    if (double(ix) + s.xMax + 1 < clip.left || double(ix) + s.xMin - 1 >= clip.right ||
        double(iy) - s.yMax - 1 >= clip.bottom || double(iy) - s.yMin + 1 < clip.top) {
      continue;
    }
    const GlyphImage& img = impl_->Image(g, subX, subY);
    if (img.coverage.empty()) continue;
    canvas.BlendMask({int32_t(ix + img.left), int32_t(iy - img.top)}, img.coverage.data(), img.width, img.height,
                     img.width, colour);
  }
}

}  // namespace qim::text
