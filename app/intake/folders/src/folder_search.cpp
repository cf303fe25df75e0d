#include "app/intake/folders/folder_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "app/intake/exif/exif_param_reader.h"
#include "app/shell/settings/setting.h"

namespace {

constexpr size_t kPathCapacity = 1024;

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}  // namespace

int32_t SearchSupportImages(const char* folder, int32_t /*unused*/, std::vector<_tagImageInfo*>& list) {
  if (folder && *folder && IsFolder(folder)) {
    if (DIR* dir = ::opendir(folder)) {
      std::string base(folder);
      if (base.back() != '/') base += '/';
      while (const dirent* entry = ::readdir(dir)) {
        const std::string path = base + entry->d_name;
        if (path.size() >= kPathCapacity) continue;
        struct stat status {};
        // Regular files only: folders, links to folders and devices are passed over.
        if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
        if (!g_setting.IsSupportOpenFile(path.c_str())) continue;
        auto* record = new _tagImageInfo{path};
        record->time = FileLocalTime(path.c_str());
        ReadExifParam(path.c_str(), &record->exif);
        list.push_back(record);
      }
      ::closedir(dir);
    }
  }
  SortVecImages(list, 1);
  return 1;
}

bool LessImageTime(const _tagImageInfo* a, const _tagImageInfo* b) {
  if (!a || !b) return false;
  if (a->exif.takenTime != 0 && b->exif.takenTime != 0) return a->exif.takenTime < b->exif.takenTime;
  return a->time < b->time;
}

bool GreaterImageTime(const _tagImageInfo* a, const _tagImageInfo* b) {
  if (!a || !b) return false;
  const bool aHas = a->exif.takenTime != 0, bHas = b->exif.takenTime != 0;
  if (aHas && bHas) return a->exif.takenTime > b->exif.takenTime;
  if (aHas != bHas) return aHas;
  return a->time > b->time;
}

void SortVecImages(std::vector<_tagImageInfo*>& list, int32_t ascending) {
  // Mixing photos with and without EXIF times makes the order intransitive, which an
  // introsort may answer by reading outside the list; a merge sort stays inside it whatever
  // the comparison says. Null records sort last.
  // Photos of one time (copies often share a file time) follow their names, as a folder shows them.
  const auto order = [ascending](const _tagImageInfo* a, const _tagImageInfo* b) {
    if (!a || !b) return a && !b;
    const auto before = ascending ? LessImageTime : GreaterImageTime;
    if (before(a, b)) return true;
    if (before(b, a)) return false;
    return a->path < b->path;
  };
  std::stable_sort(list.begin(), list.end(), order);
}

void VecImage_free(std::vector<_tagImageInfo*>& list) {
  for (_tagImageInfo*& record : list) {
    delete record;
    record = nullptr;
  }
  list.clear();
}
