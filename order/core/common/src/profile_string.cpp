/*
 * Reads one text value from a bundle's property list, falling back to the caller's default.
 */
#include "order/common/profile_string.h"

#include <string>

#include "platform/mac/bundle.h"
#include "qim/pc/utf.h"

namespace {

void CopyCut(std::u16string_view text, char16_t* out, int32_t max) {
  // max must not be negative here: the cast would turn it into a huge length. With max 0 only the
  // terminator is written.
  const std::size_t length = qim::pc::Utf16PrefixLength(text, static_cast<std::size_t>(max));
  text.copy(out, length);
  out[length] = 0;
}

}  // namespace

int LoadProfileString(const char16_t*, const char16_t* key, const char16_t* defaultValue, char16_t* out, int32_t max,
                      const char16_t* bundleId) {
  if (!out || max < 0) return 0;
  if (key && bundleId) {
    const auto bundle = platform::mac::BundleWithIdentifier(qim::pc::ToUtf8(bundleId));
    const platform::mac::PlistValue* value = bundle ? bundle->infoValue(qim::pc::ToUtf8(key)) : nullptr;
    if (value && value->asString()) {
      CopyCut(qim::pc::ToUtf16(*value->asString()), out, max);
      return 1;
    }
  }
  // Also reached when the value exists but is not a string; a null default gives an empty text.
  CopyCut(defaultValue ? std::u16string_view(defaultValue) : std::u16string_view(), out, max);
  return 0;
}
