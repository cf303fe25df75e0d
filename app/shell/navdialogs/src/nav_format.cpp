/*
 * Decides which files a navigation dialog lists and how a save name changes with the chosen
 * format. SplitNavExtensions turns a format's bar-separated extensions into a list, which both the
 * filter and the renaming walk in table order. Suffixes are compared without regard to ASCII case,
 * so .jpg and .JPG count as the same extension.
 */
#include "app/shell/navdialogs/nav_format.h"

#include <algorithm>
#include <cmath>

namespace {

char16_t Upper(char16_t c) {
  return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

bool EndsWithNoCase(std::u16string_view text, std::u16string_view suffix) {
  // An empty suffix never matches, so a match found by NavRenameExtension always has a length
  // above zero.
  if (suffix.empty() || suffix.size() > text.size()) return false;
  const auto tail = text.substr(text.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(),
                    [](char16_t a, char16_t b) { return Upper(a) == Upper(b); });
}

bool Matches(const tagNavFormat& format, std::u16string_view name, uint32_t fileType) {
  // A zero fileType means no type is known, and only the name can decide.
  if (fileType != 0 && fileType == format.type) return true;
  if (name.empty()) return false;
  for (const auto& extension : SplitNavExtensions(format.extensions))
    if (EndsWithNoCase(name, extension)) return true;
  return false;
}

}  // namespace

std::vector<std::u16string> SplitNavExtensions(std::u16string_view extensions) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  while (start <= extensions.size()) {
    // Without a further bar this is the end of the text, so start then passes the size and the
    // loop ends. Empty pieces are dropped: ".JPG||.TIF" gives two parts.
    const size_t bar = std::min(extensions.find(u'|', start), extensions.size());
    if (bar > start) parts.emplace_back(extensions.substr(start, bar - start));
    start = bar + 1;
  }
  return parts;
}

bool NavFilterItem(const std::vector<tagNavFormat>& formats, long selected, std::u16string_view name, bool isFolder,
                   uint32_t fileType) {
  if (formats.empty() || isFolder) return true;
  if (selected < 0 || size_t(selected) >= formats.size()) return false;
  const tagNavFormat& chosen = formats[size_t(selected)];
  if (chosen.type != kNavAnyType) return Matches(chosen, name, fileType);
  // An any-type choice still hides files that none of the concrete formats match.
  return std::any_of(formats.begin(), formats.end(),
                     [&](const tagNavFormat& f) { return f.type != kNavAnyType && Matches(f, name, fileType); });
}

std::u16string NavRenameExtension(const std::vector<tagNavFormat>& formats, std::u16string_view name, long selected) {
  while (!name.empty() && name.front() == u'.') name.remove_prefix(1);
  while (!name.empty() && name.back() == u'.') name.remove_suffix(1);
  std::u16string newExtension;
  if (selected >= 0 && size_t(selected) < formats.size()) {
    const auto extensions = SplitNavExtensions(formats[size_t(selected)].extensions);
    if (!extensions.empty()) newExtension = extensions.front();
  }
  if (newExtension.empty()) return std::u16string(name);  // a format without extensions keeps the name
  size_t known = 0;
  for (const auto& format : formats) {
    for (const auto& extension : SplitNavExtensions(format.extensions)) {
      if (EndsWithNoCase(name, extension)) {
        known = extension.size();
        break;
      }
    }
    if (known) break;
  }
  // With .TIF chosen, "pano.jpg" loses its 4 known characters and becomes "pano.TIF", while
  // "pano.xyz" becomes "pano.xyz.TIF".
  return std::u16string(name.substr(0, name.size() - known)) + newExtension;
}

int32_t NavQualityPageStep(int32_t minimum, int32_t maximum) {
  // A range of 0 to 100 gives 10; 0 to 4 rounds to 0 and is raised to 1, so paging still moves.
  return std::max<int32_t>(1, int32_t(std::lround((maximum - minimum) / 10.0)));
}
