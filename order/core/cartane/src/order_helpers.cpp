/*
 * Copies text out to callers and into owned buffers, maps resource type words, and answers the two
 * connection questions with a fixed yes.
 */
#include "order/cartane/order_helpers.h"

#include <new>

#include "qim/pc/wstring.h"

namespace OrderProducts {

int CopyWString(const char16_t* source, char16_t* buffer, uint32_t* length) {
  if (!source || !length) return 1;
  const auto needed = static_cast<uint32_t>(qim_wcslen(source) + 1);
  // For "jpg" needed is 4. A buffer of 3 gets nothing, but *length becomes 4, so the caller can
  // try again with enough room.
  const bool fits = buffer && *length >= needed;
  if (fits) qim_wcscpy(buffer, needed, source);
  *length = needed;
  return fits ? 0 : 1;
}

int CopyNewWString(const char16_t* source, char16_t** target) {
  if (!target) return 0;
  // The old text goes before the source is read, so source must not point into *target.
  delete[] * target;
  *target = nullptr;
  if (!source) return 0;
  const std::size_t size = qim_wcslen(source) + 1;
  *target = new (std::nothrow) char16_t[size];
  if (!*target) return 0;
  qim_wcscpy(*target, size, source);
  return 1;
}

EResType GetResType(const char16_t* word) {
  struct Entry {
    const char16_t* word;
    EResType type;
  };
  static constexpr Entry kWords[] = {
      {u"jpg", eResJpg}, {u"pcjpg", eResPcJpg}, {u"pdf", eResPdf}, {u"zipjpg", eResZipJpg}};
  if (!word) return eResNone;
  for (const Entry& entry : kWords)
    if (qim_wcsicmp(word, entry.word) == 0) return entry.type;
  return eResNone;
}

int IsInternetConnected() {
  return 1;
}

int CanContectZovanta(const char16_t*) {
  return 1;
}

}  // namespace OrderProducts
