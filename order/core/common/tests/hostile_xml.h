// Documents that hide many attributes from a byte-level count behind their encoding, shared
// by the tests of both XML readers (the order core's and the local order server's).
#pragma once

#include <string>
#include <string_view>

namespace order_test {

// `<?xml ... encoding="ENC"?><NAME a0="x" a1="x" ... />` as UTF-16 code units.
inline std::u16string ElementWithAttributes16(std::u16string_view name, int count, std::u16string_view encoding) {
  std::u16string text = u"<?xml version=\"1.0\" encoding=\"";
  text += encoding;
  text += u"\"?><";
  text += name;
  for (int i = 0; i < count; ++i) {
    text += u" a";
    for (char c : std::to_string(i)) text += char16_t(c);
    text += u"=\"x\"";
  }
  return text + u"/>";
}

// UTF-16 little endian with a byte-order mark. An element named U+4E22 puts a quote byte
// (0x22) where a byte-level reader sees one.
inline std::string Utf16LeWithBom(std::u16string_view text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t unit : text) {
    bytes += char(unit & 0xFF);
    bytes += char(unit >> 8);
  }
  return bytes;
}

inline std::string Utf16Be(std::u16string_view text) {
  std::string bytes;
  for (char16_t unit : text) {
    bytes += char(unit >> 8);
    bytes += char(unit & 0xFF);
  }
  return bytes;
}

// The ASCII letters, digits and marks of these documents in IBM037 (EBCDIC), where '=' is
// 0x7E and '"' is 0x7F: a byte-level reader finds no attribute at all.
inline std::string Ibm037(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    unsigned char b = 0x6F;  // '?'
    if (c >= u'a' && c <= u'i')
      b = 0x81 + (c - u'a');
    else if (c >= u'j' && c <= u'r')
      b = 0x91 + (c - u'j');
    else if (c >= u's' && c <= u'z')
      b = 0xA2 + (c - u's');
    else if (c >= u'A' && c <= u'I')
      b = 0xC1 + (c - u'A');
    else if (c >= u'J' && c <= u'R')
      b = 0xD1 + (c - u'J');
    else if (c >= u'S' && c <= u'Z')
      b = 0xE2 + (c - u'S');
    else if (c >= u'0' && c <= u'9')
      b = 0xF0 + (c - u'0');
    else if (c == u' ')
      b = 0x40;
    else if (c == u'<')
      b = 0x4C;
    else if (c == u'>')
      b = 0x6E;
    else if (c == u'=')
      b = 0x7E;
    else if (c == u'"')
      b = 0x7F;
    else if (c == u'.')
      b = 0x4B;
    else if (c == u'/')
      b = 0x61;
    else if (c == u'-')
      b = 0x60;
    bytes += char(b);
  }
  return bytes;
}

// The two documents of 100,000 attributes: UTF-16 with a byte-order mark, and IBM037.
inline std::string ManyAttributesUtf16() {
  return Utf16LeWithBom(ElementWithAttributes16(u"\u4E22", 100000, u"UTF-16"));
}
inline std::string ManyAttributesIbm037() {
  return Ibm037(ElementWithAttributes16(u"request", 100000, u"IBM037"));
}

}  // namespace order_test
