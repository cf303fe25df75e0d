// The resource version file ("resversion.xml" and the server's
// "resversionnew.xml"): the catalog's server version and one resource version
// per product. The map is what the resource thread compares; the file is what
// carries it from one start to the next.
#pragma once

#include <cstdint>
#include <map>

#include "qim/strings/qim_string.h"

namespace OrderProducts {

class CVersionMgr {
 public:
  static constexpr int kPathCapacity = 1024;

  CVersionMgr();

  // Records the path (also for a file that turns out unreadable); 1 when the
  // file has a "catalog" element with "serverversion" and "site" and a
  // "resource" element, else 0.
  int LoadVersion(const char16_t* path);

  // Ascending id order; 0 when there is no (further) entry.
  int GetProductFirstResVersion(uint32_t* id, uint32_t* version);
  int GetProductNextResVersion(uint32_t* id, uint32_t* version);
  // 1 and the version when listed; 0 and version 0 otherwise.
  int GetProductResVersionByProdID(uint32_t id, uint32_t* version) const;

  // Listed: the version changes in memory, 1. Not listed: added to the map and
  // to the file's "resource" element with "resversion" = "0", 0.
  int UpdateProductVer(uint32_t id, uint32_t version);
  // Writes the map's versions into the file's "product" entries; 0 when the
  // file or its "resource" element is missing.
  int SaveProductVer();
  // Takes the root's "version" and "language", the "catalog" attributes and
  // the "currency" and "region" texts of another version file (never its
  // products); makes a new file when the own one does not parse.
  int SaveCatalogInfo(const char16_t* newFile);

  uint32_t GetCatalogServerVersion() const { return m_catalogServerVersion; }
  const CQimStringW& GetRegion() const { return m_region; }
  const CQimStringW& GetSite() const { return m_site; }

 private:
  uint32_t m_catalogServerVersion = 0;
  std::map<uint32_t, uint32_t> m_versions;
  std::map<uint32_t, uint32_t>::const_iterator m_position;
  char16_t m_path[kPathCapacity];
  CQimStringW m_region;
  CQimStringW m_site;
};

}  // namespace OrderProducts
