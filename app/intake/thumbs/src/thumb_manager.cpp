/*
 * Keeps small and large thumbnail pictures and photo data in memory, one entry per path, in a
 * vector sorted by ComparePaths. A path is first turned into an index by IsFileInAlbum; the index
 * methods then work on that number and refuse one that is out of range. Indexes shift when an
 * entry is added or deleted. The region guards the vector and its entries. An entry holds its own
 * references to its pictures, and a caller that is handed a picture gets a further reference,
 * which it must release.
 */
#include <strings.h>

#include <algorithm>

#include "app/intake/exif/exif_param_reader.h"
#include "app/intake/thumbs/thumb_folder.h"
#include "region_lock.h"

namespace {

using quillora::intake::RegionLock;

void ReleasePicture(qim::Picture*& picture) {
  if (picture) picture->Release();
  picture = nullptr;
}

}  // namespace

int32_t ComparePaths(const char* a, const char* b) {
  return ::strncasecmp(a, b, kPathCompareBytes);
}

CThumbManager::CThumbManager() {
  Zov_InitializeCriticalSection(&region_);
}

CThumbManager::~CThumbManager() {
  for (_tagTHUMBDATA* entry : entries_) {
    ReleasePicture(entry->small);
    ReleasePicture(entry->large);
    delete entry;
  }
  entries_.clear();
  Zov_DeleteCriticalSection(&region_);
}

// Exposes the region the methods lock themselves, so a caller can hold it from IsFileInAlbum to
// the use of the index. Methods then lock it a second time, which needs a region that one thread
// may enter repeatedly.
void CThumbManager::Enter() {
  Zov_EnterCriticalSection(&region_);
}
void CThumbManager::Leave() {
  Zov_LeaveCriticalSection(&region_);
}

// The operands are swapped, so the sign is the reverse of ComparePaths(a, b): positive when a
// sorts first.
int32_t CThumbManager::CompareCacheThumb(const _tagTHUMBDATA* a, const _tagTHUMBDATA* b) {
  if (!a || !b) return -1;
  return ComparePaths(b->path.c_str(), a->path.c_str());
}

// Gives the place where path is or would be inserted, possibly entries_.size(), so callers must
// still compare the entry there. With b.jpg and d.jpg held, c.jpg yields 1, the index of d.jpg.
// The caller holds the region.
size_t CThumbManager::Find(const char* path) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), path, [](const _tagTHUMBDATA* e, const char* key) {
    return ComparePaths(e->path.c_str(), key) < 0;
  });
  return size_t(it - entries_.begin());
}

int32_t CThumbManager::IsFileInAlbum(const char* path) {
  if (!path) return -1;
  RegionLock lock(&region_);
  if (entries_.empty()) return -1;
  const size_t i = Find(path);
  return i < entries_.size() && ComparePaths(entries_[i]->path.c_str(), path) == 0 ? int32_t(i) : -1;
}

int32_t CThumbManager::AddCahcheThumb(const char* path, qim::Picture* picture, const ThumbSource& source) {
  if (!path) return 0;
  RegionLock lock(&region_);
  const size_t i = Find(path);
  _tagTHUMBDATA* entry = nullptr;
  if (i < entries_.size() && ComparePaths(entries_[i]->path.c_str(), path) == 0) {
    entry = entries_[i];
    ReleasePicture(entry->small);
  } else {
    entry = new _tagTHUMBDATA{path};
    entries_.insert(entries_.begin() + std::ptrdiff_t(i), entry);
  }
  if (picture) picture->Retain();
  entry->small = picture;
  entry->source = source;
  entry->exif = _tagExifParam{};
  ReadExifParam(picture, &entry->exif, nullptr);
  // A picture that brings no taken time gets the file's own time instead.
  if (entry->exif.takenTime == 0) entry->exif.takenTime = FileLocalTime(path);
  return 1;
}

bool CThumbManager::IsCurrent(int32_t i, const ThumbSource& now) {
  RegionLock lock(&region_);
  if (i < 0 || size_t(i) >= entries_.size()) return false;
  const _tagTHUMBDATA* entry = entries_[size_t(i)];
  // An entry stored without a known source never counts as current, whatever is compared with it.
  return entry->small && entry->source.known && entry->source == now;
}

int32_t CThumbManager::SetLargeThumb(int32_t i, qim::Picture* picture) {
  RegionLock lock(&region_);
  if (i < 0 || size_t(i) >= entries_.size()) return 0;
  _tagTHUMBDATA* entry = entries_[size_t(i)];
  // Retaining first keeps the picture alive when it is the one already stored.
  if (picture) picture->Retain();
  ReleasePicture(entry->large);
  entry->large = picture;
  return 1;
}

void CThumbManager::FreeLargeThumbs() {
  RegionLock lock(&region_);
  for (size_t i = 0; i < entries_.size(); ++i) SetLargeThumb(int32_t(i), nullptr);
}

int32_t CThumbManager::DeleteImage(int32_t i) {
  RegionLock lock(&region_);
  if (i < 0 || size_t(i) >= entries_.size()) return 0;
  _tagTHUMBDATA* entry = entries_[size_t(i)];
  entries_.erase(entries_.begin() + i);
  ReleasePicture(entry->small);
  ReleasePicture(entry->large);
  delete entry;
  return 1;
}

qim::Picture* CThumbManager::RetainThumbnail(int32_t i) {
  return RetainPicture(i, &_tagTHUMBDATA::small);
}

qim::Picture* CThumbManager::ReatinLargeThumb(int32_t i) {
  return RetainPicture(i, &_tagTHUMBDATA::large);
}

qim::Picture* CThumbManager::RetainPicture(int32_t i, qim::Picture* _tagTHUMBDATA::*which) {
  RegionLock lock(&region_);
  if (i < 0 || size_t(i) >= entries_.size()) return nullptr;
  qim::Picture* picture = entries_[size_t(i)]->*which;
  // The reference is taken while the region is held, so deleting the entry right afterwards cannot
  // free the picture the caller received.
  if (picture) picture->Retain();
  return picture;
}

bool CThumbManager::IsExistLargeThumb(int32_t i) {
  RegionLock lock(&region_);
  return i >= 0 && size_t(i) < entries_.size() && entries_[size_t(i)]->large;
}

int32_t CThumbManager::GetExifInfo(int32_t i, _tagExifParam* out) {
  RegionLock lock(&region_);
  if (i < 0 || size_t(i) >= entries_.size() || !out) return 0;
  *out = entries_[size_t(i)]->exif;
  return 1;
}

const char* CThumbManager::GetImageName(int32_t i, char* buffer) {
  RegionLock lock(&region_);
  if (i < 0 || size_t(i) >= entries_.size()) return nullptr;
  const std::string& path = entries_[size_t(i)]->path;
  if (!buffer) return path.c_str();
  // The buffer needs room for kPathCompareBytes; a longer path is cut to leave space for the
  // terminator.
  const size_t n = std::min(path.size(), kPathCompareBytes - 1);
  std::copy_n(path.data(), n, buffer);
  buffer[n] = 0;
  return buffer;
}

int32_t CThumbManager::Count() {
  RegionLock lock(&region_);
  return int32_t(entries_.size());
}
