// Owner of one libxml2 document of the XML layer.
#pragma once

#include <libxml/tree.h>

#include <memory>

#include "order/common/xml_wrapper.h"

namespace OrderProducts {

struct XmlDocumentDeleter {
  void operator()(xmlDoc* document) const { XMLWrapper_FreeDocument(document); }
};
using XmlDocument = std::unique_ptr<xmlDoc, XmlDocumentDeleter>;

}  // namespace OrderProducts
