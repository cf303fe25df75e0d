// The order center's text readers: print specifications, the product version and
// number conversion.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include <string>

#include "order/common/xml_wrapper.h"
#include "ordrel/order_center.h"
#include "platform/mac/bundle.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"

namespace ordrel {

// Picks the conversion at compile time: int goes through qim_wtoi, float and double through
// qim_wcstod. Another type would compile to an empty body and leave value as it was.
template <class T>
void convertFromString(T& value, const CQimStringW& text) {
  if constexpr (std::is_same_v<T, int>) {
    value = qim_wtoi(text);
  } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
    value = static_cast<T>(qim_wcstod(text, nullptr));
  }
}

// The template body is in this source file, so the types that other sources use must be
// instantiated here, or linking fails.
template void convertFromString<int>(int&, const CQimStringW&);
template void convertFromString<float>(float&, const CQimStringW&);
template void convertFromString<double>(double&, const CQimStringW&);

// Each output is optional: a null pointer skips its element. A value missing from the XML leaves
// its output unchanged, so callers set defaults beforehand. If an element occurs twice, the later
// one wins.
int ParseCustomXml(const char16_t* xml, float* itemPrice, int* rotate, char16_t* orgFilePath, float* paperWidth,
                   int* cropLeft, int* cropRight) {
  std::string utf8 = qim::pc::ToUtf8(xml ? std::u16string_view(xml) : std::u16string_view());
  xmlDocPtr document = XMLWrapper_LoadXMLEx(utf8.c_str());
  if (!document) return 1;
  xmlNodePtr root = XMLWrapper_GetRootNode(document);
  if (!root) {
    XMLWrapper_FreeDocument(document);
    return 0;
  }
  if (XMLWrapper_CompareNodeName(root, u"spec")) {
    for (xmlNodePtr child = root->children; child; child = child->next) {
      // Line breaks and indentation between the elements are text nodes of their own in libxml2,
      // so they are passed over.
      if (child->type != XML_ELEMENT_NODE) continue;
      CPubAutoReleaseXMLChar content = XMLWrapper_GetContentValue(child);
      const unsigned char* raw = content;
      // An element without content can give null, which is read as an empty text.
      std::u16string text = raw ? qim::pc::ToUtf16(reinterpret_cast<const char*>(raw)) : std::u16string();
      CQimStringW value(text.c_str());
      // The null check comes before the name check, so an unwanted element falls through the whole
      // chain. An ITEMPRICE of 2.5 is read as a double and stored as the float 2.5.
      if (itemPrice && XMLWrapper_CompareNodeName(child, u"ITEMPRICE")) {
        convertFromString(*itemPrice, value);
      } else if (paperWidth && XMLWrapper_CompareNodeName(child, u"PAPERWIDTH")) {
        convertFromString(*paperWidth, value);
      } else if (rotate && XMLWrapper_CompareNodeName(child, u"bRotate")) {
        convertFromString(*rotate, value);
      } else if (orgFilePath && XMLWrapper_CompareNodeName(child, u"OrgFilePath")) {
        // Callers hand a path buffer of the toolkit's path size.
        qim_wcscpy(orgFilePath, kNameLength, text.c_str());
      } else if (cropLeft && XMLWrapper_CompareNodeName(child, u"CropLeft")) {
        convertFromString(*cropLeft, value);
      } else if (cropRight && XMLWrapper_CompareNodeName(child, u"CropRight")) {
        convertFromString(*cropRight, value);
      }
    }
  }
  // Freed only after the loop, because root and child point into the document.
  XMLWrapper_FreeDocument(document);
  return 1;
}

// Gives 0 when there is no buffer or no Extras.plist in the main bundle. A 1 does not promise a
// version: out stays untouched when the list cannot be read or has no Version text under Product,
// so the caller prepares the buffer first.
int GetProductVersion(char16_t* out) {
  if (!out) return 0;
  auto bundle = platform::mac::MainBundle();
  const std::string path = bundle ? bundle->findResource("Extras", "plist") : std::string();
  if (path.empty()) return 0;
  platform::mac::PlistValue extras;
  if (platform::mac::ReadPropertyListFile(path, extras) != platform::mac::PlistError{}) return 1;
  // Each step passes null on, so a missing Product, a missing Version and a Version that is not a
  // string all end at the same check.
  const platform::mac::PlistValue* product = extras.find("Product");
  const platform::mac::PlistValue* version = product ? product->find("Version") : nullptr;
  const std::string* text = version ? version->asString() : nullptr;
  if (text) {
    std::u16string wide = qim::pc::ToUtf16(*text);
    std::memcpy(out, wide.data(), std::min<std::size_t>(wide.size(), kNameLength - 1) * sizeof(char16_t));
  }
  return 1;
}

}  // namespace ordrel
