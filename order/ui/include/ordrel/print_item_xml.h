// The two XML texts stored with every created product of a cart item: the print
// specification (length, price, turn, uncropped copy, crop edges) and the extension units
// of a long print. Every value is XML-escaped and the texts have no length limit, so any
// path reads back as it was written.
#pragma once

#include <cstdint>
#include <string>

namespace ordrel {

struct PrintItemValues {
  float paperWidth = 0;  // print length, inches
  float itemPrice = 0;   // one print
  int32_t rotate = 0;
  std::u16string orgFilePath;
  int32_t cropLeft = 0;
  int32_t cropRight = 0;
};

// <SPEC><PAPERWIDTH>..</PAPERWIDTH><ITEMPRICE>..</ITEMPRICE><bRotate>..</bRotate>
// <OrgFilePath>..</OrgFilePath><CropLeft>..</CropLeft><CropRight>..</CropRight></SPEC>
std::u16string FormatPrintItemSpec(const PrintItemValues& values);
// <spec><page productid=".." num=".."/></spec>
std::u16string FormatChipPageSpec(uint32_t chipProductId, int32_t units);
// The text with &, <, >, " and ' written as entities.
std::u16string EscapeXml(std::u16string_view text);

}  // namespace ordrel
