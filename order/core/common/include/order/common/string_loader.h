// Numbered strings of layout resources and a cache of loaded layout files.
#pragma once

#include <cstdint>
#include <map>

#include "qim/aui.h"
#include "qim/panel.h"
#include "qim/strings/qim_string.h"

class CQimLoadStringHelper {
 public:
  virtual ~CQimLoadStringHelper() = default;

  // The resource read from (borrowed).
  void SetResAui(const qim::AuiResource* resource) { m_resource = resource; }

  // Without buffer: *size receives the text length. With buffer: copies the
  // text when *size is larger than its length and sets *size to the length;
  // 0 (nothing copied) without resource, size, string or room.
  int LoadString(uint32_t id, char16_t* buffer, uint32_t* size) const;
  // The text of id, or the empty string.
  CQimStringW LoadString(uint32_t id) const;

 private:
  const qim::AuiResource* m_resource = nullptr;
};

// Loads each layout file once per loader; handed-out objects are borrowed and
// stay valid until Clear or destruction.
class CQimAuiLoader {
 public:
  CQimAuiLoader() = default;
  CQimAuiLoader(const CQimAuiLoader&) = delete;
  CQimAuiLoader& operator=(const CQimAuiLoader&) = delete;
  virtual ~CQimAuiLoader() { Clear(); }

  qim::AuiResource* LoadResAuiFile(const char16_t* path);
  qim::Panel* LoadAuiFile(const char16_t* path);
  CQimStringW LoadString(const char16_t* path, uint32_t id);
  void Clear();

 private:
  std::map<CQimStringW, qim::Ref<qim::AuiResource>> m_resources;
  std::map<CQimStringW, qim::Ref<qim::Panel>> m_layouts;
};
