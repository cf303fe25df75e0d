// The thumbnail cache of one folder: its photo list, the cached small (160 x 160) thumbnails
// with the camera values of each photo, the larger ones made on request, and one worker
// thread that makes thumbnails for a list of tasks in the background.
//
// Threads: every caller runs on the main thread; only BuildCacheThread runs on the worker,
// which never touches the user interface. Regions, always taken in this order: pause, then
// thumbnails, then the cache manager's entries; the task region is taken alone. The photo
// list has a lock of its own, held only for the list itself and never around another lock.
// The worker holds the pause region for one task at a time, so a pause waits for the task in
// hand; with nothing to do it sleeps until a task is added, the thread is resumed or stopped.
// Only the main thread writes the photo records.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "app/shared/geometry_types.h"
#include "app/shell/settings/thread_shims.h"
#include "app/shell/workflow/image_info.h"
#include "qim/picture/picture.h"

inline constexpr int32_t kSmallThumbSize = 160;  // small thumbnails fit this square; also the task class boundary
inline constexpr int32_t kCacheLimit = 400;      // entries SwapCache keeps
inline constexpr size_t kPathCompareBytes = 1024;

// Case-insensitive comparison of two paths over at most 1024 bytes (<0, 0, >0).
int32_t ComparePaths(const char* a, const char* b);

struct TASK_ITEM {
  uint32_t index;  // position of the photo in the folder list
  uint32_t size;   // wanted side: at most 160 asks for the cached small one
  friend bool operator==(const TASK_ITEM&, const TASK_ITEM&) = default;
};

// A photo file's size and time of change, as read before its thumbnail was decoded from it;
// empty when the thumbnail came from elsewhere or the file could not be read.
struct ThumbSource {
  std::filesystem::file_time_type changed{};
  uintmax_t size = 0;
  bool known = false;
  friend bool operator==(const ThumbSource&, const ThumbSource&) = default;
};

// One cache entry; holds one reference on each picture.
struct _tagTHUMBDATA {
  std::string path;
  _tagExifParam exif{};
  qim::Picture* small = nullptr;
  qim::Picture* large = nullptr;
  ThumbSource source{};  // of the small thumbnail
};

// Entries sorted by path. Every operation takes the region; Enter/Leave let a caller make a
// look-up and a use of its index one step (indexes shift when another thread inserts).
class CThumbManager {
 public:
  CThumbManager();
  ~CThumbManager();
  CThumbManager(const CThumbManager&) = delete;
  CThumbManager& operator=(const CThumbManager&) = delete;

  void Enter();
  void Leave();

  // The entry's index, -1 when missing.
  int32_t IsFileInAlbum(const char* path);
  // Inserts or replaces the entry's small thumbnail and reads its camera values from the
  // picture; a taking time of 0 becomes the file's time. 0 for a null path, else 1.
  int32_t AddCahcheThumb(const char* path, qim::Picture* picture, const ThumbSource& source = {});
  // True when the entry's small thumbnail was decoded from the file as it is now.
  bool IsCurrent(int32_t i, const ThumbSource& now);
  int32_t SetLargeThumb(int32_t i, qim::Picture* picture);
  void FreeLargeThumbs();
  int32_t DeleteImage(int32_t i);
  // One added reference for the caller; null when i is outside.
  qim::Picture* RetainThumbnail(int32_t i);
  qim::Picture* ReatinLargeThumb(int32_t i);
  bool IsExistLargeThumb(int32_t i);
  int32_t GetExifInfo(int32_t i, _tagExifParam* out);
  // Copies into buffer (1024 bytes) and returns it, or the entry's own path without a buffer.
  const char* GetImageName(int32_t i, char* buffer);
  int32_t Count();

  // Compares two entries' paths, b first; -1 when either is missing.
  static int32_t CompareCacheThumb(const _tagTHUMBDATA* a, const _tagTHUMBDATA* b);

 private:
  // Lower bound of the key, or the equal entry.
  size_t Find(const char* path) const;
  // The entry's small or large picture with a reference for the caller.
  qim::Picture* RetainPicture(int32_t i, qim::Picture* _tagTHUMBDATA::*which);

  ZovCriticalSection region_{};
  std::vector<_tagTHUMBDATA*> entries_;
};

class CThumbFolder {
 public:
  CThumbFolder();
  virtual ~CThumbFolder();
  CThumbFolder(const CThumbFolder&) = delete;
  CThumbFolder& operator=(const CThumbFolder&) = delete;

  // Lists the folder's photos and starts the worker thread. 1.
  int32_t SetFolderPath(const char* path);
  // Stops and joins the thread, drops the cache, the tasks and the photo list.
  void FreeMemory();
  const char* GetFolderPath(char* buffer) const;

  int32_t GetThumbnailCount();
  int32_t GetThumbnailIndex(const char* path);
  // The photo's record, with its cached camera values copied in first; null when missing.
  _tagImageInfo* GetImageInfoByIndex(int32_t i);
  _tagImageInfo* GetImageInfoByFilePath(const char* path);
  // Lists a photo known from elsewhere without making its thumbnail (main thread only): when
  // the list lacks it, a record with the path, time and camera values of `photo` is added;
  // the cached camera values take over once its thumbnail is made. The photo's record.
  _tagImageInfo* AddPhotoRecord(const _tagImageInfo& photo);

  // 1: *picture set (one reference for the caller); 2: not cached and not forced; 0: no
  // thumbnail. A size of (0, 0) means 160 x 160. Forcing makes the thumbnail here and now.
  int32_t GetThumbnailByFilePath(const char* path, qim::Picture** picture, SIZE size, int32_t force);
  qim::Picture* GetThumbnailFromCache(const char* path);
  int32_t FindCacheThumb(const char* path);
  // With *picture set, that picture becomes the entry's small thumbnail; otherwise one is
  // decoded (and handed out through picture when it is not null). Non-zero when a picture
  // was stored.
  int32_t AddCacheThumb(const char* path, qim::Picture** picture);
  // Decodes the photo's small thumbnail again unless the cached one was decoded from the file
  // as it is now. Non-zero when the entry has a picture.
  int32_t RefreshCacheThumb(const char* path);
  int32_t RemoveCacheThumb(const char* path);
  int32_t GetCacheCount();

  // 0 for an index outside the photo list; otherwise drops queued tasks of the same index and
  // size class, queues this one at the front or the back, and wakes the worker. 1.
  int32_t AddTask(TASK_ITEM task, int32_t front);
  void RemeoveTask(TASK_ITEM task);
  // Non-zero while tasks are queued.
  int32_t IsIdleTask();
  void ClearTask();
  std::vector<TASK_ITEM> Tasks();  // a copy, front first

  // Keeps at most 400 entries, dropping those farthest from `centre`; frees every large one.
  void SwapCache(int32_t centre);
  // Non-zero pauses (waiting for the task in hand); 0 resumes.
  void PauseCacheThread(int32_t pause);
  int32_t IsPaused() const { return paused_; }
  bool HasThread() const { return threadRunning_; }

  // The worker's routine; `folder` is the CThumbFolder.
  static void* BuildCacheThread(void* folder);

 protected:
  // Decodes a thumbnail fitting the box (any thread). A class that overrides it must call
  // FreeMemory in its own destructor, before the worker can see a half-destroyed object.
  virtual qim::Picture* DecodeThumb(const char* path, SIZE box);

 private:
  // Runs one task; false when the list was empty.
  bool ServeOneTask();
  // The photo at index i: its path, or empty when outside.
  std::string PathAt(uint32_t i);
  // Finds the photo or appends a new record (main thread only).
  void EnsurePhoto(const char* path);
  int32_t MakeCacheEntry(const char* path, qim::Picture** picture, bool copyToRecord);
  void CopyCachedExif(_tagImageInfo* info);
  void WakeWorker();

  std::string folderPath_;
  std::vector<_tagImageInfo*> photos_;
  std::mutex photosLock_;
  CThumbManager* cache_ = nullptr;
  std::list<TASK_ITEM> tasks_;
  ZovCriticalSection taskRegion_{};
  ZovCriticalSection thumbRegion_{};
  ZovCriticalSection pauseRegion_{};
  pthread_t thread_{};
  bool threadRunning_ = false;
  int32_t paused_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex wakeLock_;
  std::condition_variable wake_;
};
