/*
 * Keeps one resource version per product in a map and carries the versions between starts in an
 * XML file. LoadVersion comes first: it fills the map and records the path that the saving methods
 * write to. Those methods parse the file again and edit that tree, so elements they do not touch
 * survive. Product versions and catalog information are saved by separate calls, and neither call
 * writes the other's part.
 */
#include "order/updates/version_mgr.h"

#include "order/common/xml_node.h"
#include "qim/pc/wstring.h"
#include "xml_document.h"

namespace OrderProducts {
namespace {

// Copies the attribute when the source has it.
void CopyAttribute(const CPubXmlNode& from, CPubXmlNode& to, const char16_t* name) {
  CQimStringW value;
  if (from.GetPropValue(name, value)) to.SetPropValue(name, value);
}

// Reuses an existing child, so that repeated saves do not pile up elements of the same name.
CPubXmlNode ChildOrNew(CPubXmlNode& parent, const char16_t* name) {
  CPubXmlNode child;
  if (parent.GetFirstChildByName(name, child)) return child;
  return parent.AddChild(name);
}

CQimStringW ChildText(const CPubXmlNode& parent, const char16_t* name) {
  CQimStringW text;
  CPubXmlNode child;
  if (parent.GetFirstChildByName(name, child)) child.GetContentValue(text);
  return text;
}

// The text between elements is a node of its own in a libxml2 tree, so the product loops have to
// skip it.
bool IsElement(const CPubXmlNode& node) {
  return node.IsValid() && node.GetNode()->type == XML_ELEMENT_NODE;
}

}  // namespace

CVersionMgr::CVersionMgr() : m_position(m_versions.end()), m_path{} {}

int CVersionMgr::LoadVersion(const char16_t* path) {
  if (!path) return 0;
  // Recorded before parsing, because SaveCatalogInfo may have to create the file at this path.
  qim_wcscpy(m_path, kPathCapacity, path);
  XmlDocument document(XMLWrapper_LoadXML(m_path));
  if (!document) return 0;
  const CPubXmlNode root(XMLWrapper_GetRootNode(document.get()));
  m_region = u"en";
  CPubXmlNode region;
  if (root.GetFirstChildByName(u"region", region)) region.GetContentValue(m_region);

  CPubXmlNode catalog, resource;
  // A file refused here adds nothing to the map, but the region and whatever was read before the
  // failing check stay set.
  if (!root.GetFirstChildByName(u"catalog", catalog) ||
      !catalog.GetPropValue(u"serverversion", m_catalogServerVersion) || !catalog.GetPropValue(u"site", m_site) ||
      !root.GetFirstChildByName(u"resource", resource)) {
    return 0;
  }
  for (CPubXmlNode product = resource.GetChild(); product.IsValid(); product = product.NextSibling()) {
    uint32_t id = 0, version = 0;
    // An entry without "resversion" is skipped, so its product counts as not listed.
    if (IsElement(product) && product.GetPropValue(u"id", id) && product.GetPropValue(u"resversion", version)) {
      m_versions.emplace(id, version);  // the first entry of an id wins
    }
  }
  // A walk begins with GetProductFirstResVersion; until then the next-call finds nothing.
  m_position = m_versions.end();
  return 1;
}

int CVersionMgr::GetProductFirstResVersion(uint32_t* id, uint32_t* version) {
  m_position = m_versions.begin();
  return GetProductNextResVersion(id, version);
}

// The position is already on the following entry. Inserting into a map keeps iterators valid, so
// UpdateProductVer may be called during a walk; a new id is still visited only if it sorts after
// that entry.
int CVersionMgr::GetProductNextResVersion(uint32_t* id, uint32_t* version) {
  if (m_position == m_versions.end()) return 0;
  if (id) *id = m_position->first;
  if (version) *version = m_position->second;
  ++m_position;
  return 1;
}

int CVersionMgr::GetProductResVersionByProdID(uint32_t id, uint32_t* version) const {
  const auto found = m_versions.find(id);
  if (version) *version = found == m_versions.end() ? 0 : found->second;
  return found == m_versions.end() ? 0 : 1;
}

int CVersionMgr::UpdateProductVer(uint32_t id, uint32_t version) {
  const auto found = m_versions.find(id);
  if (found != m_versions.end()) {
    found->second = version;
    return 1;
  }
  // Memory gets the real version and the file gets "0". For id 77 at version 2, a later start
  // reads 0 until SaveProductVer has written the 2.
  m_versions.emplace(id, version);
  XmlDocument document(XMLWrapper_LoadXML(m_path));
  CPubXmlNode resource;
  if (document && CPubXmlNode(XMLWrapper_GetRootNode(document.get())).GetFirstChildByName(u"resource", resource)) {
    CPubXmlNode product = resource.AddChild(u"product");
    product.SetPropValue(u"id", id);
    product.SetPropValue(u"resversion", u"0");
    XMLWrapper_Save(document.get(), m_path);
  }
  return 0;
}

int CVersionMgr::SaveProductVer() {
  XmlDocument document(XMLWrapper_LoadXML(m_path));
  CPubXmlNode resource;
  if (!document || !CPubXmlNode(XMLWrapper_GetRootNode(document.get())).GetFirstChildByName(u"resource", resource)) {
    return 0;
  }
  for (CPubXmlNode product = resource.GetChild(); product.IsValid(); product = product.NextSibling()) {
    uint32_t id = 0;
    if (!IsElement(product) || !product.CompareNodeName(u"product") || !product.GetPropValue(u"id", id)) continue;
    const auto found = m_versions.find(id);
    // Only entries already in the file are changed. If an id is there twice, both entries get the
    // map's version.
    if (found != m_versions.end()) product.SetPropValue(u"resversion", found->second);
  }
  return XMLWrapper_Save(document.get(), m_path) ? 1 : 0;
}

// Changes the file only; the getters show the new values after another LoadVersion.
int CVersionMgr::SaveCatalogInfo(const char16_t* newFile) {
  XmlDocument fresh(newFile ? XMLWrapper_LoadXML(newFile) : nullptr);
  if (!fresh) return 0;
  const CPubXmlNode freshRoot(XMLWrapper_GetRootNode(fresh.get()));
  CPubXmlNode freshCatalog;
  freshRoot.GetFirstChildByName(u"catalog", freshCatalog);

  XmlDocument own(XMLWrapper_LoadXML(m_path));
  bool madeNew = false;
  if (!own) {
    own.reset(XMLWrapper_CreateDocument());
    if (!own || !XMLWrapper_CreateRootNode(own.get(), u"sales")) return 0;
    madeNew = true;
  }
  CPubXmlNode root(XMLWrapper_GetRootNode(own.get()));
  CopyAttribute(freshRoot, root, u"version");
  CopyAttribute(freshRoot, root, u"language");
  CPubXmlNode catalog = ChildOrNew(root, u"catalog");
  for (const char16_t* name : {u"serverversion", u"latestdate", u"site"}) CopyAttribute(freshCatalog, catalog, name);
  // Unlike the attributes above, which keep their old value when the new file has none, these two
  // texts are replaced by empty ones.
  ChildOrNew(root, u"currency").SetContentValue(ChildText(freshRoot, u"currency"));
  ChildOrNew(root, u"region").SetContentValue(ChildText(freshRoot, u"region"));
  // LoadVersion refuses a file without this element, so a new file gets an empty list.
  if (madeNew) root.AddChild(u"resource");
  return XMLWrapper_Save(own.get(), m_path) ? 1 : 0;
}

}  // namespace OrderProducts
