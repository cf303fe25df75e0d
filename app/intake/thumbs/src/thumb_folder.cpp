/*
 * Turns photo paths into cached thumbnails, either at once for a caller or one queued task at a
 * time on the worker. Both routes meet in MakeCacheEntry, which decodes and stores under
 * thumbRegion_. The worker leaves the photo records alone, so camera values reach them when a
 * later look-up runs CopyCachedExif. SetFolderPath has to come before any caching, because without
 * cache_ nothing is stored. A photo's position in photos_ is what tasks refer to, so the list only
 * grows until FreeMemory empties it.
 */
#include "app/intake/thumbs/thumb_folder.h"

#include <algorithm>

#include "app/intake/exif/exif_param_reader.h"
#include "app/intake/folders/folder_search.h"
#include "app/shell/imagefiles/image_files.h"
#include "region_lock.h"

using quillora::intake::RegionLock;

namespace {

bool IsSmall(uint32_t size) {
  return size <= uint32_t(kSmallThumbSize);
}
// Both sides must fit: 160 x 120 is small, 160 x 200 is not.
bool IsSmall(SIZE size) {
  return size.cx <= kSmallThumbSize && size.cy <= kSmallThumbSize;
}

// If either read fails the result is wholly empty, so a time without its size is never taken for a
// known state of the file.
ThumbSource ThumbSourceOf(const char* path) {
  std::error_code error;
  ThumbSource source;
  source.changed = std::filesystem::last_write_time(path, error);
  if (!error) source.size = std::filesystem::file_size(path, error);
  if (error) return {};
  source.known = true;
  return source;
}

}  // namespace

CThumbFolder::CThumbFolder() {
  Zov_InitializeCriticalSection(&taskRegion_);
  Zov_InitializeCriticalSection(&thumbRegion_);
  Zov_InitializeCriticalSection(&pauseRegion_);
}

CThumbFolder::~CThumbFolder() {
  FreeMemory();
  Zov_DeleteCriticalSection(&taskRegion_);
  Zov_DeleteCriticalSection(&thumbRegion_);
  Zov_DeleteCriticalSection(&pauseRegion_);
}

qim::Picture* CThumbFolder::DecodeThumb(const char* path, SIZE box) {
  return OpenImgFileThumb(path, box);
}

// The cache and the photo list are in place before the thread starts, since ServeOneTask uses
// cache_ without checking it for null.
int32_t CThumbFolder::SetFolderPath(const char* path) {
  FreeMemory();
  // Keeps at most 1023 bytes, so the path and its ending zero fit a buffer of 1024; a null path
  // becomes an empty one.
  folderPath_ = path ? std::string(path).substr(0, kPathCompareBytes - 1) : std::string();
  cache_ = new CThumbManager;
  std::vector<_tagImageInfo*> found;
  SearchSupportImages(folderPath_.c_str(), 0, found);
  {
    std::lock_guard lock(photosLock_);
    photos_ = std::move(found);
  }
  stop_ = false;
  threadRunning_ = Zov_CreateThread(&CThumbFolder::BuildCacheThread, this, &thread_);
  return 1;
}

void CThumbFolder::FreeMemory() {
  if (threadRunning_) {
    // The worker sees the flag at its loop head or in its wait, never inside a task.
    stop_ = true;
    // A paused worker is blocked on the pause region and could not reach its stop check, so the
    // join below would never return.
    PauseCacheThread(0);
    WakeWorker();
    pthread_join(thread_, nullptr);
    threadRunning_ = false;
    thread_ = {};
  }
  // Only after the join: the worker reads the cache_ pointer itself without a lock.
  delete cache_;
  cache_ = nullptr;
  ClearTask();
  {
    std::lock_guard lock(photosLock_);
    VecImage_free(photos_);
  }
  folderPath_.clear();
}

// The buffer needs room for the path and its ending zero. The returned pointer goes stale when the
// folder is changed or freed.
const char* CThumbFolder::GetFolderPath(char* buffer) const {
  if (buffer) std::copy_n(folderPath_.c_str(), folderPath_.size() + 1, buffer);
  return folderPath_.c_str();
}

int32_t CThumbFolder::GetThumbnailCount() {
  std::lock_guard lock(photosLock_);
  return int32_t(photos_.size());
}

int32_t CThumbFolder::GetThumbnailIndex(const char* path) {
  if (!path) return -1;
  std::lock_guard lock(photosLock_);
  for (size_t i = 0; i < photos_.size(); ++i)
    if (ComparePaths(photos_[i]->path.c_str(), path) == 0) return int32_t(i);
  return -1;
}

// Returns a copy, so the worker can go on using the path after the lock is released, while the
// main thread appends photos.
std::string CThumbFolder::PathAt(uint32_t i) {
  std::lock_guard lock(photosLock_);
  return i < photos_.size() ? photos_[i]->path : std::string();
}

// The look-up and the append lock separately, which holds up because no other thread adds photos.
// Callers rule out a null path first.
void CThumbFolder::EnsurePhoto(const char* path) {
  if (GetThumbnailIndex(path) >= 0) return;
  auto* record = new _tagImageInfo{path};
  record->time = FileLocalTime(path);
  std::lock_guard lock(photosLock_);
  photos_.push_back(record);
}

void CThumbFolder::CopyCachedExif(_tagImageInfo* info) {
  if (!info || !cache_) return;
  // Held over both calls, because the worker may insert an entry in between and shift the index.
  cache_->Enter();
  const int32_t i = cache_->IsFileInAlbum(info->path.c_str());
  if (i >= 0) cache_->GetExifInfo(i, &info->exif);
  cache_->Leave();
}

_tagImageInfo* CThumbFolder::GetImageInfoByIndex(int32_t i) {
  _tagImageInfo* info = nullptr;
  {
    std::lock_guard lock(photosLock_);
    if (i < 0 || size_t(i) >= photos_.size()) return nullptr;
    info = photos_[size_t(i)];
  }
  CopyCachedExif(info);
  return info;
}

_tagImageInfo* CThumbFolder::GetImageInfoByFilePath(const char* path) {
  const int32_t i = GetThumbnailIndex(path);
  return i < 0 ? nullptr : GetImageInfoByIndex(i);
}

_tagImageInfo* CThumbFolder::AddPhotoRecord(const _tagImageInfo& photo) {
  if (GetThumbnailIndex(photo.path.c_str()) < 0) {
    auto* record = new _tagImageInfo{photo.path, photo.time, photo.exif};
    std::lock_guard lock(photosLock_);
    photos_.push_back(record);
  }
  return GetImageInfoByFilePath(photo.path.c_str());
}

// An existing entry settles the call even when forced: if it holds no picture the answer is 0,
// with no new decode. When a large picture is wanted but not cached, the small one is handed out
// with 1.
int32_t CThumbFolder::GetThumbnailByFilePath(const char* path, qim::Picture** picture, SIZE size, int32_t force) {
  if (!picture) return 0;
  *picture = nullptr;
  if (!path) return 0;
  EnsurePhoto(path);
  if (size.cx == 0 && size.cy == 0) size = {kSmallThumbSize, kSmallThumbSize};
  const bool small = IsSmall(size);

  if (cache_) {
    cache_->Enter();
    const int32_t i = cache_->IsFileInAlbum(path);
    if (i >= 0) {
      *picture = small || !cache_->IsExistLargeThumb(i) ? cache_->RetainThumbnail(i) : cache_->ReatinLargeThumb(i);
      cache_->Leave();
      CopyCachedExif(GetImageInfoByFilePath(path));
      return *picture ? 1 : 0;
    }
    cache_->Leave();
  }
  if (!force) return 2;
  {
    // MakeCacheEntry enters this region again, which works because it is re-entrant. A large
    // picture decoded here goes to the caller only and is not cached.
    RegionLock lock(&thumbRegion_);
    if (small)
      MakeCacheEntry(path, picture, true);
    else
      *picture = DecodeThumb(path, size);
  }
  if (!*picture) return 0;
  // Called for its side effect: it copies the cached camera values into the record.
  GetImageInfoByFilePath(path);
  return 1;
}

qim::Picture* CThumbFolder::GetThumbnailFromCache(const char* path) {
  if (!cache_ || !path) return nullptr;
  cache_->Enter();
  // A missing path gives index -1, for which RetainThumbnail returns null.
  qim::Picture* picture = cache_->RetainThumbnail(cache_->IsFileInAlbum(path));
  cache_->Leave();
  return picture;
}

int32_t CThumbFolder::FindCacheThumb(const char* path) {
  return cache_ ? cache_->IsFileInAlbum(path) : -1;
}

int32_t CThumbFolder::AddCacheThumb(const char* path, qim::Picture** picture) {
  return MakeCacheEntry(path, picture, true);
}

int32_t CThumbFolder::RefreshCacheThumb(const char* path) {
  if (!cache_ || !path) return 0;
  const ThumbSource now = ThumbSourceOf(path);
  cache_->Enter();
  const bool current = cache_->IsCurrent(cache_->IsFileInAlbum(path), now);
  cache_->Leave();
  if (current) {
    GetImageInfoByFilePath(path);
    return 1;
  }
  return MakeCacheEntry(path, nullptr, true);
}

int32_t CThumbFolder::MakeCacheEntry(const char* path, qim::Picture** picture, bool copyToRecord) {
  if (!cache_ || !path) return 0;
  RegionLock lock(&thumbRegion_);
  if (copyToRecord) EnsurePhoto(path);
  int32_t result = 0;
  if (picture && *picture) {
    // Stored without a source, as the given picture may not match the file on disk.
    result = cache_->AddCahcheThumb(path, *picture);
  } else {
    // Read first: a change made while decoding shows as a newer file next time.
    const ThumbSource source = ThumbSourceOf(path);
    qim::Picture* decoded = DecodeThumb(path, {kSmallThumbSize, kSmallThumbSize});
    // A failed decode is passed on too, with a null picture; the result is then 0.
    cache_->AddCahcheThumb(path, decoded, source);
    result = decoded ? 1 : 0;
    // The decode's own reference goes to the caller or is released; the cache holds a separate
    // one.
    if (picture)
      *picture = decoded;
    else if (decoded)
      decoded->Release();
  }
  // Only the main thread writes photo records; the worker's entries reach them when the grid
  // asks for the picture.
  if (copyToRecord) GetImageInfoByFilePath(path);
  return result;
}

int32_t CThumbFolder::RemoveCacheThumb(const char* path) {
  if (!cache_ || !path) return 0;
  cache_->Enter();
  const int32_t result = cache_->DeleteImage(cache_->IsFileInAlbum(path));
  cache_->Leave();
  return result;
}

int32_t CThumbFolder::GetCacheCount() {
  return cache_ ? cache_->Count() : 0;
}

int32_t CThumbFolder::AddTask(TASK_ITEM task, int32_t front) {
  if (int64_t(task.index) >= int64_t(GetThumbnailCount())) return 0;
  {
    RegionLock lock(&taskRegion_);
    // With {5, 160} queued, adding {5, 120} replaces it, while {5, 400} is of the other class and
    // stays.
    tasks_.remove_if([&](const TASK_ITEM& queued) {
      return queued.index == task.index && IsSmall(queued.size) == IsSmall(task.size);
    });
    if (front)
      tasks_.push_front(task);
    else
      tasks_.push_back(task);
  }
  // Called after the task region is released: the waiting worker takes that region while holding
  // wakeLock_, so the opposite order here could deadlock.
  WakeWorker();
  return 1;
}

void CThumbFolder::RemeoveTask(TASK_ITEM task) {
  RegionLock lock(&taskRegion_);
  tasks_.remove(task);
}

int32_t CThumbFolder::IsIdleTask() {
  RegionLock lock(&taskRegion_);
  return tasks_.empty() ? 0 : 1;
}

void CThumbFolder::ClearTask() {
  RegionLock lock(&taskRegion_);
  tasks_.clear();
}

std::vector<TASK_ITEM> CThumbFolder::Tasks() {
  RegionLock lock(&taskRegion_);
  return {tasks_.begin(), tasks_.end()};
}

// Walks inward from both ends of the photo list, skipping uncached photos. With 1000 cached photos
// and centre 300, the high end goes first (699 away against 300) until hi is 600; from there both
// ends shrink in turn.
void CThumbFolder::SwapCache(int32_t centre) {
  if (!cache_) return;
  cache_->Enter();
  if (cache_->Count() > kCacheLimit) {
    std::vector<std::string> paths;
    {
      std::lock_guard lock(photosLock_);
      for (const _tagImageInfo* info : photos_) paths.push_back(info->path);
    }
    int32_t lo = 0, hi = int32_t(paths.size()) - 1;
    while (cache_->Count() > kCacheLimit && lo < hi) {
      // Looked up afresh on each turn, since every deletion shifts the indexes.
      const int32_t low = cache_->IsFileInAlbum(paths[size_t(lo)].c_str());
      if (low < 0) {
        ++lo;
        continue;
      }
      const int32_t high = cache_->IsFileInAlbum(paths[size_t(hi)].c_str());
      if (high < 0) {
        --hi;
        continue;
      }
      if (centre - lo >= hi - centre) {
        cache_->DeleteImage(low);
        ++lo;
      } else {
        cache_->DeleteImage(high);
        --hi;
      }
    }
  }
  // Runs even when the count is within the limit.
  cache_->FreeLargeThumbs();
  cache_->Leave();
}

// The calling thread owns the pause region from pause to resume, so both must come from the same
// thread. Pauses do not nest: one resume ends any number of them.
void CThumbFolder::PauseCacheThread(int32_t pause) {
  if (pause && !paused_) {
    Zov_EnterCriticalSection(&pauseRegion_);
  } else if (!pause && paused_) {
    Zov_LeaveCriticalSection(&pauseRegion_);
  }
  paused_ = pause ? 1 : 0;
  if (!paused_) WakeWorker();
}

void CThumbFolder::WakeWorker() {
  // Without the lock, a wake-up could fall between the worker's check and its sleep and be lost.
  std::lock_guard lock(wakeLock_);
  wake_.notify_all();
}

bool CThumbFolder::ServeOneTask() {
  TASK_ITEM task{};
  {
    RegionLock lock(&taskRegion_);
    if (tasks_.empty()) return false;
    // The task stays queued while it is served, so IsIdleTask still counts it.
    task = tasks_.front();
  }
  const std::string path = PathAt(task.index);
  if (!path.empty()) {
    // An entry without a picture counts as well, so a photo that failed is not decoded again for
    // each task.
    const bool hadEntry = FindCacheThumb(path.c_str()) >= 0;
    if (!hadEntry) MakeCacheEntry(path.c_str(), nullptr, false);
    if (!IsSmall(task.size)) {
      RegionLock lock(&thumbRegion_);
      const SIZE box{int32_t(task.size), int32_t(task.size)};
      qim::Picture* large = DecodeThumb(path.c_str(), box);
      cache_->Enter();
      // The index is looked up after the decode, because the main thread may have changed the
      // entries meanwhile.
      cache_->SetLargeThumb(cache_->IsFileInAlbum(path.c_str()), large);
      cache_->Leave();
      if (large) large->Release();
    }
  }
  // Removed by value, not from the front, where the main thread may have put another task by now.
  RemeoveTask(task);
  return true;
}

void* CThumbFolder::BuildCacheThread(void* argument) {
  auto* folder = static_cast<CThumbFolder*>(argument);
  while (!folder->stop_) {
    Zov_EnterCriticalSection(&folder->pauseRegion_);
    const bool served = folder->ServeOneTask();
    // Released before sleeping; otherwise an idle worker would block the main thread's next pause.
    Zov_LeaveCriticalSection(&folder->pauseRegion_);
    if (!served) {
      // Nothing queued: sleep until a task comes, the thread is resumed or told to stop.
      std::unique_lock lock(folder->wakeLock_);
      folder->wake_.wait(lock, [folder] { return folder->stop_ || folder->IsIdleTask(); });
    }
  }
  return nullptr;
}
