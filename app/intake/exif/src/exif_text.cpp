/*
 * Turns EXIF fractions and string resources into display text. Exposure time and F-number share
 * WholeOrTenths for whole values and tenths, then each adds its own form for other fractions.
 * Exposure bias is formatted separately because positive values need a plus sign. ResFormat puts a
 * value into a resource string's placeholder.
 */
#include "exif_text.h"

#include "app/intake/exif/res_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/shell/framework/string_res.h"
#include "qim/pc/utf.h"

namespace quillora::intake {

namespace {

constexpr size_t kFieldUnits = 64;

// n/d after `prefix` when it is a whole number or tenths, as cameras write most values; empty
// for any other fraction.
std::string WholeOrTenths(int32_t n, int32_t d, const char* prefix) {
  char out[64] = {};
  const int64_t num = n, den = d;
  if (den != 0 && num % den == 0)
    std::snprintf(out, sizeof out, "%s%lld", prefix, static_cast<long long>(num / den));
  else if (den == 10)
    std::snprintf(out, sizeof out, "%s%.1f", prefix, double(num) / double(den));
  return out;
}

}  // namespace

void SetText(char16_t* field, std::u16string_view text) {
  if (!field) return;
  const size_t units = std::min(text.size(), kFieldUnits - 1);
  std::copy_n(text.data(), units, field);
  field[units] = 0;
}

void SetText(char16_t* field, std::string_view ascii) {
  SetText(field, std::u16string_view(qim::pc::ToUtf16(ascii)));
}

std::string Narrow(std::u16string_view text) {
  return qim::pc::ToUtf8(text);
}

std::string ExposureTimeText(int32_t n, int32_t d) {
  std::string text = WholeOrTenths(n, d, "");
  // Left for fractions that are neither whole nor tenths. Adding 0.5 before the cut rounds to the
  // nearest integer: 10/1250 gives 125.5, shown as "1/125".
  if (text.empty() && n != 0 && d != 0) text = "1/" + std::to_string(int(double(d) / double(n) + 0.5));
  return text;
}

std::string FNumberText(int32_t n, int32_t d) {
  std::string text = WholeOrTenths(n, d, "F/");
  if (text.empty() && d != 0) {
    char out[64] = {};
    std::snprintf(out, sizeof out, "F/%.2f", double(n) / double(d));
    text = out;
  }
  return text;
}

std::string ExposureBiasText(int32_t n, int32_t d) {
  if (d == 0) return {};
  const double v = double(n) / double(d);
  char out[64] = {};
  std::snprintf(out, sizeof out, v <= 0 ? "%.1f" : "+%.1f", v);
  // Formats again without decimals when the tenth is zero: 3/3 goes from "+1.0" to "+1", while
  // -1/3 stays "-0.3".
  if (std::strstr(out, ".0")) std::snprintf(out, sizeof out, v <= 0 ? "%.0f" : "+%.0f", v);
  return out;
}

}  // namespace quillora::intake

std::u16string ResFormat(int32_t id, std::u16string_view value) {
  std::u16string text = ResString(id);
  size_t at = text.find(u"%s");
  const size_t d = text.find(u"%d");
  // Picks whichever placeholder comes first. Only that one is replaced, and a string with neither
  // is returned unchanged.
  if (at == std::u16string::npos || (d != std::u16string::npos && d < at)) at = d;
  if (at == std::u16string::npos) return text;
  return text.replace(at, 2, value);
}

std::u16string ResFormat(int32_t id, int32_t value) {
  return ResFormat(id, qim::pc::ToUtf16(std::to_string(value)));
}
