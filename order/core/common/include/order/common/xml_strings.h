// String holders of the XML layer: a wide text with its UTF-8 copy made on
// demand, and the owner of one string that libxml2 allocated.
#pragma once

#include <libxml/xmlstring.h>

#include <string>

class CPubXMLStringHelper {
 public:
  CPubXMLStringHelper() = default;
  explicit CPubXMLStringHelper(const char16_t* text) { operator=(text); }
  explicit CPubXMLStringHelper(const char* utf8) { operator=(utf8); }
  virtual ~CPubXMLStringHelper() = default;

  CPubXMLStringHelper(const CPubXMLStringHelper&) = delete;
  CPubXMLStringHelper& operator=(const CPubXMLStringHelper&) = delete;

  // Replace both copies; null gives an empty helper.
  CPubXMLStringHelper& operator=(const char16_t* text);
  CPubXMLStringHelper& operator=(const char* utf8);

  // Form 0: the wide text; 1 or 2: a fresh UTF-8 copy (replacing the previous
  // one); null for any other form or an empty helper.
  const void* GetString(int form);
  // The wide text, or a shared empty text when the helper holds nothing.
  const char16_t* GetString() const;
  // Characters + 1 of the text held, 0 when empty.
  int GetCount() const { return m_count; }
  void release();

  // The UTF-8 copy (form 1) as libxml2 takes it.
  const xmlChar* Utf8() { return static_cast<const xmlChar*>(GetString(1)); }

 private:
  int m_count = 0;
  std::u16string m_text;
  std::string m_utf8;
};

// Owner of one libxml2 string, freed with xmlFree on destruction or reassignment.
class CPubAutoReleaseXMLChar {
 public:
  CPubAutoReleaseXMLChar() = default;
  explicit CPubAutoReleaseXMLChar(xmlChar* text) : m_text(text) {}
  CPubAutoReleaseXMLChar(CPubAutoReleaseXMLChar&& other) noexcept : m_text(other.m_text) { other.m_text = nullptr; }
  CPubAutoReleaseXMLChar& operator=(CPubAutoReleaseXMLChar&& other) noexcept;
  CPubAutoReleaseXMLChar(const CPubAutoReleaseXMLChar&) = delete;
  CPubAutoReleaseXMLChar& operator=(const CPubAutoReleaseXMLChar&) = delete;
  virtual ~CPubAutoReleaseXMLChar();

  CPubAutoReleaseXMLChar& operator=(xmlChar* text);
  operator unsigned char*() const { return m_text; }
  // 1 when a string is held: the application's XML code reads it that way.
  int operator!() const { return m_text != nullptr; }

 private:
  xmlChar* m_text = nullptr;
};

// The application's names for the same holders.
using CXMLStringHelper = CPubXMLStringHelper;
using CAutoReleaseXMLChar = CPubAutoReleaseXMLChar;
