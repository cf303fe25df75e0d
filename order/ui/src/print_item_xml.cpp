/*
 * Builds two small XML fragments, one for a print item and one for a chip page, from numbers
 * turned into text and one escaped file path.
 */
#include "ordrel/print_item_xml.h"

#include <cstdio>

#include "qim/pc/utf.h"

namespace ordrel {
namespace {

std::u16string Number(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return qim::pc::ToUtf16(text);
}

std::u16string Integer(long long value) {
  return qim::pc::ToUtf16(std::to_string(value));
}

}  // namespace

// Works one UTF-16 unit at a time; surrogate halves match no case, so characters beyond the basic
// plane pass through whole.
std::u16string EscapeXml(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    switch (c) {
      case u'&':
        out += u"&amp;";
        break;
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'"':
        out += u"&quot;";
        break;
      case u'\'':
        out += u"&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The path is the one free text here and so the one value escaped; numbers cannot contain markup.
// Widths and prices are rounded to two decimals.
std::u16string FormatPrintItemSpec(const PrintItemValues& v) {
  return u"<SPEC><PAPERWIDTH>" + Number("%.02f", v.paperWidth) + u"</PAPERWIDTH><ITEMPRICE>" +
         Number("%.02f", v.itemPrice) + u"</ITEMPRICE><bRotate>" + Integer(v.rotate) + u"</bRotate><OrgFilePath>" +
         EscapeXml(v.orgFilePath) + u"</OrgFilePath><CropLeft>" + Integer(v.cropLeft) + u"</CropLeft><CropRight>" +
         Integer(v.cropRight) + u"</CropRight></SPEC>";
}

std::u16string FormatChipPageSpec(uint32_t chipProductId, int32_t units) {
  return u"<spec><page productid=\"" + Integer(chipProductId) + u"\" num=\"" + Integer(units) + u"\"/></spec>";
}

}  // namespace ordrel
