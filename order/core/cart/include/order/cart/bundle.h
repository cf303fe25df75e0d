// The one picture file uploaded for a created product.
#pragma once

#include "order/cartane/opr_unknown.h"
#include "order/common/xml_node.h"
#include "qim/strings/qim_string.h"

namespace OrderProducts {

struct tagResource {
  EResType type = eResNone;  // 5 until a resource is set
  uint32_t flag = 0;         // bit 0: the uploader deletes the file once the order is completed
  CQimStringW title;         // file name shown and sent to the server
  CQimStringW path;          // full path of the file to upload
};

// What a bundle description writes as its resource's "path".
enum class ResourcePath { kLocal, kFileName };

class CBundle : public COprObject<IBundle, g_IBundle> {
 public:
  uint32_t AddResource(EResType type, const char16_t* title, const char16_t* path, uint32_t, uint32_t flag) override;
  uint32_t GetResourceType(EResType* out) override;
  uint32_t GetResourceFlag(uint32_t* out) override;
  uint32_t GetResourceTitle(char16_t* buffer, uint32_t* length) override;
  uint32_t GetResourceFilePath(char16_t* buffer, uint32_t* length) override;
  uint32_t ModifyResource(EResType type, const char16_t* title, const char16_t* path) override;
  uint32_t SetCustomViewXML(const char16_t* xml) override;
  uint32_t GetCustomViewXML(char16_t* buffer, uint32_t* length) override;
  uint32_t SetCustomID(uint32_t id) override;
  uint32_t GetCustomID(uint32_t* out) override;
  uint32_t SetID(uint32_t id) override;
  uint32_t GetID(uint32_t* out) override;

  uint32_t ID() const { return m_id; }
  uint32_t CustomID() const { return m_customId; }
  const CQimStringW& CustomViewXml() const { return m_customView; }
  bool HasResource() const { return m_hasResource; }
  const tagResource& Resource() const { return m_resource; }

  // The bundle as requests and order files describe it: "bundle" with "id"
  // and "customid", its "customview", and, for a resource type with a word,
  // "resource" with "id" 1, "title", "type", "path" and "flag". 0 when the
  // element cannot be made. Order files keep the local path (the uploader reads it);
  // a request to the server names only the file.
  int AddBundleDesc(CPubXmlNode parent, ResourcePath path = ResourcePath::kLocal) const;

 private:
  uint32_t m_id = 0;
  tagResource m_resource;
  CQimStringW m_customView;
  uint32_t m_customId = 0;
  bool m_hasResource = false;
};

}  // namespace OrderProducts
