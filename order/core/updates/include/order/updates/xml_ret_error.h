// The server's refusal: a reply whose root element is "error" with the
// attributes "code", "message" and "language".
#pragma once

#include "order/common/xml_node.h"
#include "qim/strings/qim_string.h"

class CXmlRetError {
 public:
  // 0 for an invalid node; otherwise reads the attributes (a missing code is
  // -1, missing texts are empty) and returns 1.
  int Init(const CPubXmlNode& node);
  // 0 and null while not valid.
  int GetErrorCode() const { return m_valid ? m_code : 0; }
  const char16_t* GetErrorMsg() const { return m_valid ? static_cast<const char16_t*>(m_message) : nullptr; }
  const char16_t* GetLanguage() const { return m_valid ? static_cast<const char16_t*>(m_language) : nullptr; }
  int IsValid() const { return m_valid; }

 private:
  int m_valid = 0;
  int m_code = -1;
  CQimStringW m_message;
  CQimStringW m_language;
};

// True when the node is the root of an error reply ("error", any case).
bool IsErrorReply(const CPubXmlNode& root);
