/*
 * Reads numbered strings out of layout resources and keeps loaded resources and layouts by path.
 * The loader's LoadString goes through its own resource cache and lends the result to a
 * short-lived helper, so the first lookup loads the file and later ones reuse it.
 */
#include "order/common/string_loader.h"

#include <string>

#include "order/common/aui_loading.h"

int CQimLoadStringHelper::LoadString(uint32_t id, char16_t* buffer, uint32_t* size) const {
  if (!m_resource || !size) return 0;
  const qim::StaticText* text = m_resource->GetString(static_cast<int32_t>(id));
  if (!text) return 0;
  const std::u16string& characters = text->GetText();
  const auto length = static_cast<uint32_t>(characters.size());
  if (!buffer) {
    *size = length;
    return 1;
  }
  // The size passed in counts the terminator, the one passed back does not: a text of 5 units
  // needs a size of at least 6 and answers 5.
  if (*size <= length) return 0;
  characters.copy(buffer, length);
  buffer[length] = 0;
  *size = length;
  return 1;
}

CQimStringW CQimLoadStringHelper::LoadString(uint32_t id) const {
  uint32_t length = 0;
  // The first call only measures; the second one copies into a buffer with room for the
  // terminator.
  if (!LoadString(id, nullptr, &length)) return CQimStringW();
  std::u16string buffer(length + 1, u'\0');
  uint32_t size = length + 1;
  if (!LoadString(id, buffer.data(), &size)) return CQimStringW();
  return CQimStringW(buffer.c_str());
}

qim::AuiResource* CQimAuiLoader::LoadResAuiFile(const char16_t* path) {
  if (!path) return nullptr;
  const CQimStringW key(path);
  if (auto found = m_resources.find(key); found != m_resources.end()) return found->second.get();
  qim::Ref<qim::AuiResource> resource = qim::Ref<qim::AuiResource>::Adopt(CreateAUI(path));
  // A failed load is not cached, so the next call with the same path tries again.
  if (!resource) return nullptr;
  return m_resources.emplace(key, std::move(resource)).first->second.get();
}

qim::Panel* CQimAuiLoader::LoadAuiFile(const char16_t* path) {
  if (!path) return nullptr;
  const CQimStringW key(path);
  if (auto found = m_layouts.find(key); found != m_layouts.end()) return found->second.get();
  // CreateLayout loads the resource itself, so m_resources is neither consulted nor filled here.
  qim::Ref<qim::Panel> layout = qim::Ref<qim::Panel>::Adopt(CreateLayout(path));
  if (!layout) return nullptr;
  return m_layouts.emplace(key, std::move(layout)).first->second.get();
}

CQimStringW CQimAuiLoader::LoadString(const char16_t* path, uint32_t id) {
  const qim::AuiResource* resource = LoadResAuiFile(path);
  if (!resource) return CQimStringW();
  CQimLoadStringHelper helper;
  helper.SetResAui(resource);
  return helper.LoadString(id);
}

void CQimAuiLoader::Clear() {
  m_resources.clear();
  m_layouts.clear();
}
