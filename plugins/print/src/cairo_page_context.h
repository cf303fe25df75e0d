// A sheet's drawing context over a Cairo context: Core Graphics user space (points from the
// sheet's bottom-left corner, y upwards) on Cairo's top-down page.
#pragma once

#include <cairo.h>

#include "platform/mac/page_context.h"

namespace print_bundle {

class CairoPageContext final : public platform::mac::CGContext {
 public:
  // `cairo` is borrowed; the sheet is `paperHeight` points high.
  CairoPageContext(cairo_t* cairo, double paperHeight);
  void SaveGState() override { cairo_save(cairo_); }
  void RestoreGState() override { cairo_restore(cairo_); }
  void TranslateCTM(double tx, double ty) override { cairo_translate(cairo_, tx, ty); }
  void ScaleCTM(double sx, double sy) override { cairo_scale(cairo_, sx, sy); }
  void DrawImage(const platform::mac::CGRect& rect, const platform::mac::CGImageRows& image) override;
  void Flush() override { cairo_surface_flush(cairo_get_target(cairo_)); }

 private:
  cairo_t* cairo_;
};

}  // namespace print_bundle
