/*
 * Copies a string resource into a fixed buffer and cuts it into the entries that GetAt serves by
 * index. The list is cleared before anything can fail, so a failed load leaves no old entries.
 */
#include "app/intake/filetypes/file_type_filter.h"

#include "app/shell/framework/string_res.h"

#include <string_view>

namespace {

constexpr int32_t kFilterTextUnits = 1024;

}  // namespace

CFileTypeFilter::CFileTypeFilter(int resourceId) {
  Load(resourceId);
}

void CFileTypeFilter::Load(int resourceId) {
  entries_.clear();
  if (resourceId < 1) return;
  char16_t text[kFilterTextUnits + 1] = {};
  if (ResLoadString(resourceId, text, kFilterTextUnits + 1) <= 0) return;
  std::u16string_view rest = text;
  for (;;) {
    const auto bar = rest.find(u'|');
    // Without a further bar the count is npos, which takes the whole rest.
    entries_.emplace_back(rest.substr(0, bar));
    if (bar == std::u16string_view::npos) break;
    rest.remove_prefix(bar + 1);
  }
}

std::u16string CFileTypeFilter::GetAt(unsigned index) const {
  return index < entries_.size() ? entries_[index] : std::u16string(u" ");
}
