/*
 * Keeps one picture with its title, type, flag and ids, and writes them as XML for the order
 * documents. AddResource fills the single resource and sets m_hasResource; until then the resource
 * getters and ModifyResource answer OPR_S_FALSE. AddBundleDesc reads the same fields, gets the
 * type's word from ResTypeWord and leaves the host's own XML to AppendCustomXml.
 */
#include "order/cart/bundle.h"

#include <string>
#include <string_view>

#include "order/cart/custom_xml.h"
#include "order/cartane/order_helpers.h"
#include "qim/pc/wstring.h"

namespace OrderProducts {

namespace {

// The extension of the path's last component, from its last "."; null when
// that component has none.
const char16_t* PathExtension(const char16_t* path) {
  const char16_t* dot = qim_wcsrchr(path, u'.');
  // A slash after the last dot means the dot sits in a folder name: "/a.b/photo" gives null,
  // "/a/photo.jpg" gives ".jpg".
  if (!dot || qim_wcschr(dot, u'/')) return nullptr;
  return dot;
}

}  // namespace

uint32_t CBundle::AddResource(EResType type, const char16_t* title, const char16_t* path, uint32_t, uint32_t flag) {
  if (!title || !path) return OPR_S_FALSE;
  m_resource.type = type;
  m_resource.flag = flag;
  m_resource.title = title;
  // A title holding a dot stays as given; otherwise the path's extension is added, so "Beach" with
  // "/p/1.jpg" becomes "Beach.jpg".
  const char16_t* extension = qim_wcschr(title, u'.') ? nullptr : PathExtension(path);
  if (extension) m_resource.title += extension;
  m_resource.path = path;
  m_hasResource = true;
  return OPR_S_OK;
}

uint32_t CBundle::GetResourceType(EResType* out) {
  if (!m_hasResource || !out) return OPR_S_FALSE;
  *out = m_resource.type;
  return OPR_S_OK;
}

uint32_t CBundle::GetResourceFlag(uint32_t* out) {
  if (!m_hasResource || !out) return OPR_S_FALSE;
  *out = m_resource.flag;
  return OPR_S_OK;
}

uint32_t CBundle::GetResourceTitle(char16_t* buffer, uint32_t* length) {
  if (!m_hasResource) return OPR_S_FALSE;
  return CopyWString(m_resource.title, buffer, length);
}

uint32_t CBundle::GetResourceFilePath(char16_t* buffer, uint32_t* length) {
  if (!m_hasResource) return OPR_S_FALSE;
  return CopyWString(m_resource.path, buffer, length);
}

// Unlike AddResource, takes the title as it is, without adding an extension, and keeps the earlier
// flag.
uint32_t CBundle::ModifyResource(EResType type, const char16_t* title, const char16_t* path) {
  if (!m_hasResource) return OPR_S_FALSE;
  m_resource.type = type;
  m_resource.title = title;
  m_resource.path = path;
  return OPR_S_OK;
}

uint32_t CBundle::SetCustomViewXML(const char16_t* xml) {
  m_customView = xml;
  return OPR_S_OK;
}

uint32_t CBundle::GetCustomViewXML(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_customView, buffer, length);
}

uint32_t CBundle::SetCustomID(uint32_t id) {
  m_customId = id;
  return OPR_S_OK;
}

uint32_t CBundle::GetCustomID(uint32_t* out) {
  if (out) *out = m_customId;
  return OPR_S_OK;
}

uint32_t CBundle::SetID(uint32_t id) {
  m_id = id;
  return OPR_S_OK;
}

uint32_t CBundle::GetID(uint32_t* out) {
  if (!out) return OPR_S_FALSE;
  *out = m_id;
  return OPR_S_OK;
}

int CBundle::AddBundleDesc(CPubXmlNode parent, ResourcePath path) const {
  CPubXmlNode bundle = parent.AddChild(u"bundle");
  if (!bundle.IsValid()) return 0;
  bundle.SetPropValue(u"id", m_id);
  bundle.SetPropValue(u"customid", m_customId);
  AppendCustomXml(bundle.AddChild(u"customview"), m_customView);
  const char16_t* word = ResTypeWord(m_resource.type);
  // A type without a word still counts as written: the bundle element stays, with no resource
  // child.
  if (!word) return 1;
  CPubXmlNode resource = bundle.AddChild(u"resource");
  resource.SetPropValue(u"id", u"1");
  resource.SetPropValue(u"title", m_resource.title);
  resource.SetPropValue(u"type", word);
  const std::u16string_view local = static_cast<const char16_t*>(m_resource.path);
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is kept;
  // "/p/1.jpg" becomes "1.jpg".
  const std::u16string written(path == ResourcePath::kFileName ? local.substr(local.rfind(u'/') + 1) : local);
  resource.SetPropValue(u"path", written.c_str());
  resource.SetPropValue(u"flag", m_resource.flag);
  return 1;
}

}  // namespace OrderProducts
