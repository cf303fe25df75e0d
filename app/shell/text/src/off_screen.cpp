/*
 * Drops the old surface before touching the buffer and sets the new one only after the allocation,
 * so a failed Create leaves an empty surface.
 */
#include "off_screen.h"

#include <new>

#include "qim/codecs/error_codes.h"

bool OffScreen::Create(int32_t width, int32_t height) {
  surface_ = {};
  pixels_.clear();
  if (qim::codecs::CheckImageSize(width, height) != qim::codecs::kImageOk) return false;
  try {
    pixels_.resize(size_t(width) * size_t(height) * 4);
  } catch (const std::bad_alloc&) {
    return false;
  }
  surface_ = {pixels_.data(), width, height, ptrdiff_t(width) * 4, qim::draw::PixelFormat::kArgb32};
  return true;
}
