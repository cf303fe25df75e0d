// Display-text rules the EXIF readers and the property table share.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillora::intake {

// Writes text into a 64-unit field, cut to 63 units and terminated.
void SetText(char16_t* field, std::u16string_view text);
void SetText(char16_t* field, std::string_view ascii);
std::string Narrow(std::u16string_view text);

// ExposureTime n/d: "2", "0.5", "1/125"; empty for 0 or a zero denominator.
std::string ExposureTimeText(int32_t n, int32_t d);
// FNumber n/d: "F/8", "F/2.8", "F/0.35"; empty for a zero denominator.
std::string FNumberText(int32_t n, int32_t d);
// ExposureBias n/d: "0", "+0.7", "-2"; empty for a zero denominator.
std::string ExposureBiasText(int32_t n, int32_t d);

}  // namespace quillora::intake
