/*
 * Keeps a string in UTF-16 and converts it to UTF-8 when asked, and owns libxml2 strings so that
 * each goes back through xmlFree.
 */
#include "order/common/xml_strings.h"

#include <libxml/globals.h>

#include "qim/pc/utf.h"

CPubXMLStringHelper& CPubXMLStringHelper::operator=(const char16_t* text) {
  release();
  if (text && *text) {
    m_text = text;
    // The count includes the terminator, so "ab" gives 3, and 0 is left to mean "no text".
    m_count = static_cast<int>(m_text.size()) + 1;
  }
  return *this;
}

CPubXMLStringHelper& CPubXMLStringHelper::operator=(const char* utf8) {
  release();
  if (utf8 && *utf8) {
    m_text = qim::pc::ToUtf16(utf8);
    m_count = static_cast<int>(m_text.size()) + 1;
  }
  return *this;
}

const void* CPubXMLStringHelper::GetString(int form) {
  if (m_count == 0) return nullptr;
  if (form == 0) return m_text.c_str();
  if (form != 1 && form != 2) return nullptr;
  // The returned pointer lasts until the next conversion or assignment rewrites m_utf8.
  m_utf8 = qim::pc::ToUtf8(m_text);
  return m_utf8.c_str();
}

const char16_t* CPubXMLStringHelper::GetString() const {
  return m_count ? m_text.c_str() : u"";
}

void CPubXMLStringHelper::release() {
  m_count = 0;
  m_text.clear();
  m_utf8.clear();
}

CPubAutoReleaseXMLChar& CPubAutoReleaseXMLChar::operator=(CPubAutoReleaseXMLChar&& other) noexcept {
  if (this != &other) {
    operator=(other.m_text);
    other.m_text = nullptr;
  }
  return *this;
}

CPubAutoReleaseXMLChar::~CPubAutoReleaseXMLChar() {
  if (m_text) xmlFree(m_text);
}

CPubAutoReleaseXMLChar& CPubAutoReleaseXMLChar::operator=(xmlChar* text) {
  // Assigning the pointer already held must not free it, or m_text would dangle.
  if (m_text && m_text != text) xmlFree(m_text);
  m_text = text;
  return *this;
}
