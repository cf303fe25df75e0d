/*
 * Recognises an error reply by its root element and keeps its code and texts for the caller.
 */
#include "order/updates/xml_ret_error.h"

#include <cstdint>

int CXmlRetError::Init(const CPubXmlNode& node) {
  if (!node.IsValid()) return 0;
  uint32_t code = 0;
  m_code = node.GetPropValue(u"code", code) ? static_cast<int>(static_cast<int32_t>(code)) : -1;
  // Cleared first, so that a second Init does not keep texts of an earlier reply.
  m_message = u"";
  m_language = u"";
  node.GetPropValue(u"message", m_message);
  node.GetPropValue(u"language", m_language);
  m_valid = 1;
  return 1;
}

bool IsErrorReply(const CPubXmlNode& root) {
  return root.IsValid() && root.CompareNodeName(u"error");
}
