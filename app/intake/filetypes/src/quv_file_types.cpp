/*
 * Sorts files into photo, video and other by comparing the extension with two lists.
 * GetSupportFileExt cuts the pattern strings into extensions with their dot, ExtensionOf takes the
 * same form from a path, and ListHas compares the two. JudgeFileType ties them together and looks
 * at the photo list first, so an extension in both lists counts as a photo.
 */
#include "app/intake/filetypes/quv_function.h"

#include "app/shell/settings/file_extensions.h"
#include "qim/pc/wstring.h"

#include <string_view>

namespace {

constexpr std::size_t kMaxExtensionUnits = 1024;

// From the last "." of the last path component, with the dot; empty without one.
std::u16string_view ExtensionOf(std::u16string_view path) {
  // Dropping the folders first keeps their dots out: "/a.b/name" has no extension, while
  // "/a.b/x.y.JPG" gives ".JPG".
  const auto slash = path.find_last_of(u'/');
  const auto name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of(u'.');
  return dot == std::u16string_view::npos ? std::u16string_view{} : name.substr(dot);
}

bool ListHas(const std::vector<CQimStringW>& list, const std::u16string& extension) {
  for (const auto& entry : list)
    if (qim_wcsicmp(entry, extension.c_str()) == 0) return true;
  return false;
}

// Built on first use, kept for the life of the process.
struct ClassificationLists {
  std::vector<CQimStringW> photo;
  std::vector<CQimStringW> video;
  ClassificationLists() {
    QUVFUNCTION::GetSupportFileExt(photo, kClassifyPhotoExtensionList);
    QUVFUNCTION::GetSupportFileExt(video, kClassifyVideoExtensionList);
  }
};

}  // namespace

namespace QUVFUNCTION {

std::size_t GetSupportFileExt(std::vector<CQimStringW>& extensions, const char16_t* list) {
  // The result is 0 here even if the list already holds entries; otherwise it counts the earlier
  // entries too.
  if (!list) return 0;
  std::u16string_view rest = list;
  while (!rest.empty()) {
    const auto semicolon = rest.find(u';');
    const auto element = rest.substr(0, semicolon);
    // Takes the first dot, whereas ExtensionOf takes the last, so a classification pattern can
    // match only if it has a single dot.
    if (const auto dot = element.find(u'.'); dot != std::u16string_view::npos) {
      const std::u16string entry(element.substr(dot, kMaxExtensionUnits));
      extensions.emplace_back(entry.c_str());
    }
    if (semicolon == std::u16string_view::npos) break;
    rest.remove_prefix(semicolon + 1);
  }
  return extensions.size();
}

enQUVFileType JudgeFileType(const char16_t* path) {
  // Initialised once, even when several threads make the first call together.
  static const ClassificationLists lists;
  if (!path) return QUV_FILE_OTHER;
  const std::u16string extension(ExtensionOf(path));
  if (extension.empty()) return QUV_FILE_OTHER;
  if (ListHas(lists.photo, extension)) return QUV_FILE_PHOTO;
  if (ListHas(lists.video, extension)) return QUV_FILE_VIDEO;
  return QUV_FILE_OTHER;
}

long IsSupportOpenAllMediaFile(const char16_t* path) {
  return JudgeFileType(path) != QUV_FILE_OTHER ? 1 : 0;
}

}  // namespace QUVFUNCTION
