/*
 * Gives a page y-up coordinates when a context is made, and paints images into them. DrawImage
 * copies the rows into a temporary Cairo surface, then flips the y axis once more for the picture
 * alone, so that it stands upright on the page.
 */
#include "cairo_page_context.h"

#include <cstdint>
#include <cstring>

namespace print_bundle {

CairoPageContext::CairoPageContext(cairo_t* cairo, double paperHeight) : cairo_(cairo) {
  // The reset drops whatever transform the Cairo context already had. With a height of 842, y = 0
  // then lands on 842 and y = 842 on 0.
  cairo_identity_matrix(cairo_);
  cairo_translate(cairo_, 0, paperHeight);
  cairo_scale(cairo_, 1, -1);
}

void CairoPageContext::DrawImage(const platform::mac::CGRect& rect, const platform::mac::CGImageRows& image) {
  if (image.width <= 0 || image.height <= 0 || !image.pixels || rect.width <= 0 || rect.height <= 0) return;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return;
  }
  // Cairo keeps native-endian premultiplied words; alpha other than 255 is scaled in.
  uint8_t* target = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int32_t y = 0; y < image.height; ++y) {
    const uint8_t* in = image.pixels + size_t(y) * image.rowBytes;
    auto* out = reinterpret_cast<uint32_t*>(target + size_t(y) * size_t(stride));
    for (int32_t x = 0; x < image.width; ++x, in += 4) {
      const uint32_t a = in[0];
      const uint32_t r = in[1] * a / 255, g = in[2] * a / 255, b = in[3] * a / 255;
      out[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  cairo_surface_mark_dirty(surface);
  // The first row goes to the rectangle's upper edge in user space.
  cairo_save(cairo_);
  // A 1x1 image in {10, 10, 100, 50} gets its origin at (10, 60) and a y scale of -50, so its
  // lower edge falls on y = 10.
  cairo_translate(cairo_, rect.x, rect.y + rect.height);
  cairo_scale(cairo_, rect.width / image.width, -rect.height / image.height);
  cairo_set_source_surface(cairo_, surface, 0, 0);
  // Padding repeats the border pixels, where the edges of an enlarged image would otherwise blend
  // into transparency.
  cairo_pattern_set_extend(cairo_get_source(cairo_), CAIRO_EXTEND_PAD);
  cairo_rectangle(cairo_, 0, 0, image.width, image.height);
  cairo_fill(cairo_);
  cairo_restore(cairo_);
  cairo_surface_destroy(surface);
}

}  // namespace print_bundle
