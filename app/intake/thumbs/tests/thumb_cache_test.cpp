// The folder thumbnail cache: its task list, what it answers for a photo, how it trims
// itself, and its worker thread, with the real decoder and with one that is watched.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <memory>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "app/intake/thumbs/thumb_folder.h"
#include "intake_fixture.h"

namespace {

using namespace quillora::intake_testing;
using namespace std::chrono_literals;

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string comes
// back.
std::string Name(const std::string& path) {
  return path.substr(path.find_last_of('/') + 1);
}

// Writes `count` photos p00.jpg, p01.jpg, ... taken one second apart (so the folder lists them
// in name order).
std::string MakeFolder(const IntakeApp& app, const std::string& name, int32_t count, int32_t width = 64,
                       int32_t height = 48) {
  const std::string folder = app / name;
  for (int32_t i = 0; i < count; ++i) {
    char file[32], taken[32];
    // Two digits keep name order equal to number order for up to 100 photos: p100.jpg would sort
    // before p11.jpg.
    std::snprintf(file, sizeof file, "/p%02d.jpg", i);
    std::snprintf(taken, sizeof taken, "2007:05:01 12:%02d:%02d", i / 60, i % 60);
    PhotoExif exif;
    exif.taken = taken;
    // EXPECT rather than ASSERT, because the ASSERT macros can only be used in a function that
    // returns void.
    EXPECT_TRUE(WritePhoto(folder + file, width, height, exif, 0x102030u * uint32_t(i + 1)));
  }
  return folder;
}

// A cache whose decodes are recorded (file name and box side) and can be made to fail.
class WatchedFolder : public CThumbFolder {
 public:
  // The worker calls the DecodeThumb below, which uses lock_ and the lists. Freeing here ends the
  // thread while they still exist; the base destructor runs after they are gone.
  ~WatchedFolder() override { FreeMemory(); }

  std::vector<std::string> Decoded() {
    std::lock_guard lock(lock_);
    return decoded_;
  }
  // Waits until `count` decodes were made (bounded, for a loaded machine).
  bool WaitForDecodes(size_t count) {
    // The wait releases the lock, so DecodeThumb can record meanwhile. Decodes made before the
    // call count too; false means that the time ran out.
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, 60s, [&] { return decoded_.size() >= count; });
  }
  void Fail(const std::string& name) {
    std::lock_guard lock(lock_);
    failing_.insert(name);
  }

 protected:
  // An entry such as p07.jpg@160 is written after the decode has finished, for failed decodes as
  // well, so WaitForDecodes counts attempts and not pictures.
  qim::Picture* DecodeThumb(const char* path, SIZE box) override {
    bool fail = false;
    {
      // The lock covers only the lookup, so a slow decode does not hold up Decoded() or Fail() on
      // the test's thread.
      std::lock_guard lock(lock_);
      fail = failing_.count(Name(path)) > 0;
    }
    qim::Picture* picture = fail ? nullptr : CThumbFolder::DecodeThumb(path, box);
    std::lock_guard lock(lock_);
    decoded_.push_back(Name(path) + "@" + std::to_string(box.cx));
    changed_.notify_all();
    return picture;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> decoded_;
  std::set<std::string> failing_;
};

class ThumbCache : public ::testing::Test {
 protected:
  IntakeApp app_;
};

TEST_F(ThumbCache, TaskListKeepsOneTaskPerPhotoAndClass) {
  WatchedFolder folder;
  folder.SetFolderPath(MakeFolder(app_, "ten", 10).c_str());
  // Held so that the tasks stay in the list and can be compared; a running worker would take them
  // out.
  folder.PauseCacheThread(1);
  ASSERT_EQ(folder.GetThumbnailCount(), 10);
  // A task is a photo index and a box side, and the sides fall into a small and a large class.
  // Within a class the newest side wins, even a smaller one: 480 then 320 leaves 320, and 160 then
  // 100 leaves 100.
  const struct {
    const char* label;
    std::vector<std::pair<TASK_ITEM, int32_t>> added;  // task, front
    std::vector<TASK_ITEM> queued;
  } cases[] = {
      {"small twice", {{{5, 160}, 0}, {{5, 160}, 0}}, {{5, 160}}},
      {"a large one replaces a large one", {{{5, 480}, 0}, {{5, 320}, 0}}, {{5, 320}}},
      {"small and large both stay", {{{5, 160}, 0}, {{5, 320}, 0}}, {{5, 160}, {5, 320}}},
      {"front tasks come first, last added first",
       {{{1, 160}, 0}, {{2, 160}, 0}, {{9, 160}, 1}, {{8, 160}, 1}, {{7, 160}, 1}},
       {{7, 160}, {8, 160}, {9, 160}, {1, 160}, {2, 160}}},
      {"a queued task moves to the front", {{{1, 160}, 0}, {{2, 160}, 0}, {{2, 100}, 1}}, {{2, 100}, {1, 160}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    folder.ClearTask();
    for (const auto& [task, front] : c.added) EXPECT_EQ(folder.AddTask(task, front), 1);
    EXPECT_EQ(folder.Tasks(), c.queued);
    // Despite the name, 1 means that tasks are waiting; the drained list further down gives 0.
    EXPECT_EQ(folder.IsIdleTask(), 1);
  }
  EXPECT_EQ(folder.AddTask({10, 160}, 0), 0);  // past the photo list

  // Tasks 1 and 2 at the back and 9, 8, 7 at the front give 7, 8, 9, 1, 2. Removing {7, 160}
  // leaves 8, 9, 1, 2.
  folder.ClearTask();
  for (uint32_t i : {1u, 2u}) folder.AddTask({i, 160}, 0);
  for (uint32_t i : {9u, 8u, 7u}) folder.AddTask({i, 160}, 1);
  folder.RemeoveTask({7, 160});
  folder.RemeoveTask({1, 320});  // another size: stays
  EXPECT_EQ(folder.Tasks(), (std::vector<TASK_ITEM>{{8, 160}, {9, 160}, {1, 160}, {2, 160}}));

  // The worker serves them front first once resumed.
  folder.AddTask({7, 160}, 1);
  folder.PauseCacheThread(0);
  ASSERT_TRUE(folder.WaitForDecodes(5));
  EXPECT_EQ(folder.Decoded(),
            (std::vector<std::string>{"p07.jpg@160", "p08.jpg@160", "p09.jpg@160", "p01.jpg@160", "p02.jpg@160"}));
  // The fifth decode is recorded before DecodeThumb has returned its picture, so the count below
  // relies on this pause to let that task finish.
  folder.PauseCacheThread(1);
  EXPECT_EQ(folder.IsIdleTask(), 0);
  EXPECT_EQ(folder.GetCacheCount(), 5);
}

TEST_F(ThumbCache, AnswersForCachedUncachedAndForcedPhotos) {
  WatchedFolder folder;
  const std::string dir = MakeFolder(app_, "four", 4, 640, 480);
  // Set before the folder is opened, so no decode can run ahead of it.
  folder.Fail("p03.jpg");
  folder.SetFolderPath(dir.c_str());
  folder.PauseCacheThread(1);  // nothing happens behind the test's back
  const std::string p0 = dir + "/p00.jpg", p1 = dir + "/p01.jpg", p2 = dir + "/p02.jpg", p3 = dir + "/p03.jpg";
  // The rows share one folder and run in order, each on the cache left by the row before. Result 2
  // means that nothing is cached yet, 1 that a picture is handed out, 0 that the entry exists but
  // has no picture.
  const struct {
    const char* label;
    std::string path;
    SIZE size;
    int32_t force;
    int32_t result;
    int32_t width;  // of the picture handed out; 0 for none
    int32_t cacheCount;
  } cases[] = {
      {"not cached, not forced", p0, {160, 160}, 0, 2, 0, 0},
      {"forced small makes the entry", p0, {160, 160}, 1, 1, 160, 1},
      {"size 0 is the small size", p0, {0, 0}, 0, 1, 160, 1},
      {"forced large is handed out, not cached", p1, {320, 320}, 1, 1, 320, 1},
      {"cached, large not made yet: the small one", p0, {320, 320}, 0, 1, 160, 1},
      {"undecodable, forced: no picture but an entry", p3, {160, 160}, 1, 0, 0, 2},
      {"undecodable, cached: still none", p3, {160, 160}, 0, 0, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    qim::Picture* picture = reinterpret_cast<qim::Picture*>(&folder);  // must be overwritten
    EXPECT_EQ(folder.GetThumbnailByFilePath(c.path.c_str(), &picture, c.size, c.force), c.result);
    EXPECT_EQ(picture ? picture->Width() : 0, c.width);
    // A picture handed out carries a reference for the caller, who has to release it.
    if (picture) picture->Release();
    EXPECT_EQ(folder.GetCacheCount(), c.cacheCount);
  }
  // The record of a cached photo carries the cached values.
  EXPECT_EQ(folder.GetImageInfoByFilePath(p0.c_str())->exif.width, 640);
  EXPECT_EQ(folder.FindCacheThumb(p2.c_str()), -1);
  // A photo that is not in the folder gets a record of its own.
  qim::Picture* picture = nullptr;
  // The first folder has a p00.jpg too, so this shows that the full path decides and not the file
  // name. The new record goes to the end, index 4 of 5.
  const std::string outside = MakeFolder(app_, "other", 1) + "/p00.jpg";
  EXPECT_EQ(folder.GetThumbnailByFilePath(outside.c_str(), &picture, {160, 160}, 0), 2);
  EXPECT_EQ(folder.GetThumbnailCount(), 5);
  EXPECT_EQ(folder.GetThumbnailIndex(outside.c_str()), 4);
  // Replacing an entry with a given picture, and removing it.
  qim::Ref<qim::Picture> given = qim::Ref<qim::Picture>::Adopt(qim::Picture::Create(10, 10));
  qim::Picture* in = given.get();
  EXPECT_EQ(folder.AddCacheThumb(p0.c_str(), &in), 1);
  // The cache hands back the given object itself, not a scaled copy, with a reference that is
  // released below.
  qim::Picture* cached = folder.GetThumbnailFromCache(p0.c_str());
  EXPECT_EQ(cached, given.get());
  cached->Release();
  EXPECT_EQ(folder.RemoveCacheThumb(p0.c_str()), 1);
  EXPECT_EQ(folder.RemoveCacheThumb(p0.c_str()), 0);
}

TEST_F(ThumbCache, SwapCacheKeepsTheFourHundredNearestTheCentre) {
  // Entries 0 to 400 are one too many, and the end farther from the centre goes. From 399 the ends
  // lie 399 and 1 away, so 0 goes; from 200 both lie 200 away and the low end loses; from 0 it is
  // 400.
  const struct {
    const char* label;
    int32_t centre;
    std::vector<int32_t> lost;  // photo indexes whose entries go
  } cases[] = {
      {"centre near the end", 399, {0}},
      {"centre exactly halfway loses the low end", 200, {0}},
      {"centre at the start", 0, {400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CThumbFolder folder;
    folder.SetFolderPath((app_ / "empty").c_str());
    qim::Ref<qim::Picture> small = qim::Ref<qim::Picture>::Adopt(qim::Picture::Create(4, 3));
    std::vector<std::string> paths;
    // Three digits keep the paths sorted in the order they are added, so entry i is photo i. The
    // files need not exist, since the picture is given.
    for (int32_t i = 0; i <= kCacheLimit; ++i) {
      char path[64];
      std::snprintf(path, sizeof path, "/nowhere/p%03d.jpg", i);
      paths.push_back(path);
      qim::Picture* in = small.get();
      ASSERT_EQ(folder.AddCacheThumb(path, &in), 1);
    }
    // Adding does not trim; the cache stays over the limit until SwapCache runs.
    ASSERT_EQ(folder.GetCacheCount(), kCacheLimit + 1);
    folder.SwapCache(c.centre);
    EXPECT_EQ(folder.GetCacheCount(), kCacheLimit);
    for (int32_t i : c.lost) EXPECT_EQ(folder.FindCacheThumb(paths[size_t(i)].c_str()), -1) << i;
  }
}

TEST_F(ThumbCache, SwapCacheSkipsUncachedEndsAndDropsLargeThumbnails) {
  CThumbFolder folder;
  folder.SetFolderPath((app_ / "empty").c_str());
  // The request below leaves a record without a thumbnail at index 0; q1000.jpg to q1400.jpg
  // follow as 1 to 401.
  qim::Picture* none = nullptr;
  EXPECT_EQ(folder.GetThumbnailByFilePath("/nowhere/first.jpg", &none, {160, 160}, 0), 2);  // a record only
  qim::Ref<qim::Picture> small = qim::Ref<qim::Picture>::Adopt(qim::Picture::Create(4, 3));
  for (int32_t i = 0; i <= kCacheLimit; ++i) {
    qim::Picture* in = small.get();
    folder.AddCacheThumb(("/nowhere/q" + std::to_string(1000 + i) + ".jpg").c_str(), &in);
  }
  // The high end is 1 away from centre 400, so the low end gives way. Index 0 has nothing to drop:
  // if it were taken for the lost entry, 401 would remain.
  folder.SwapCache(kCacheLimit);
  EXPECT_EQ(folder.GetCacheCount(), kCacheLimit);
  EXPECT_EQ(folder.FindCacheThumb("/nowhere/q1000.jpg"), -1);  // the lowest cached photo, not the record
  EXPECT_GE(folder.FindCacheThumb("/nowhere/q1001.jpg"), 0);
}

TEST_F(ThumbCache, ManagerRefusesIndexesOutside) {
  CThumbManager manager;
  qim::Ref<qim::Picture> picture = qim::Ref<qim::Picture>::Adopt(qim::Picture::Create(4, 3));
  EXPECT_EQ(manager.AddCahcheThumb(nullptr, picture.get()), 0);
  EXPECT_EQ(manager.IsFileInAlbum("/a.jpg"), -1);
  EXPECT_EQ(manager.AddCahcheThumb("/B.jpg", picture.get()), 1);
  EXPECT_EQ(manager.AddCahcheThumb("/a.jpg", nullptr), 1);
  EXPECT_EQ(manager.IsFileInAlbum("/b.JPG"), 1);  // sorted, case ignored
  // With two entries, -1 and 2 are the nearest indexes outside.
  for (int32_t i : {-1, 2}) {
    EXPECT_EQ(manager.SetLargeThumb(i, picture.get()), 0);
    EXPECT_EQ(manager.DeleteImage(i), 0);
    EXPECT_EQ(manager.RetainThumbnail(i), nullptr);
    EXPECT_FALSE(manager.IsExistLargeThumb(i));
    _tagExifParam exif{};
    EXPECT_EQ(manager.GetExifInfo(i, &exif), 0);
    EXPECT_EQ(manager.GetImageName(i, nullptr), nullptr);
  }
  EXPECT_EQ(manager.SetLargeThumb(0, picture.get()), 1);
  EXPECT_TRUE(manager.IsExistLargeThumb(0));
  manager.FreeLargeThumbs();
  EXPECT_FALSE(manager.IsExistLargeThumb(0));
  char name[1024];
  EXPECT_STREQ(manager.GetImageName(0, name), "/a.jpg");
  EXPECT_EQ(CThumbManager::CompareCacheThumb(nullptr, nullptr), -1);
  // The other reference is `picture` itself; the one SetLargeThumb took went with FreeLargeThumbs.
  EXPECT_EQ(picture->RetainCount(), 2);  // the entry of /B.jpg holds one
}

TEST_F(ThumbCache, FreeingEndsThePausedAndTheIdleThread) {
  const std::string dir = MakeFolder(app_, "five", 5);
  for (bool paused : {true, false}) {
    SCOPED_TRACE(paused ? "paused" : "idle");
    auto folder = std::make_unique<WatchedFolder>();
    folder->SetFolderPath(dir.c_str());
    ASSERT_TRUE(folder->HasThread());
    if (paused) {
      folder->PauseCacheThread(1);
      for (uint32_t i = 0; i < 5; ++i) folder->AddTask({i, 160}, 0);
    }
    // A paused thread must end without a resume and without serving its five tasks; any it did
    // serve would show in Decoded().
    folder->FreeMemory();
    EXPECT_FALSE(folder->HasThread());
    EXPECT_EQ(folder->GetThumbnailCount(), 0);
    EXPECT_EQ(folder->IsIdleTask(), 0);
    if (paused) {
      EXPECT_TRUE(folder->Decoded().empty());
    }
    // A freed object can open a folder again. Destroying it while paused then relies on FreeMemory
    // in the destructor.
    folder->SetFolderPath(dir.c_str());
    folder->PauseCacheThread(1);
    folder.reset();  // destroyed while paused
  }
}

// The real decoder on the worker while the main thread reads, looks up and appends.
TEST_F(ThumbCache, WorkerFillsTheCacheWhileTheMainThreadReads) {
  const int32_t count = 24;
  const std::string dir = MakeFolder(app_, "busy", count, 320, 240);
  WriteText(dir + "/zz_broken.jpg", "not a JPEG at all");
  CThumbFolder folder;
  folder.SetFolderPath(dir.c_str());
  ASSERT_EQ(folder.GetThumbnailCount(), count + 1);
  // `<=` takes in zz_broken.jpg, which sorts last, at index 24.
  for (uint32_t i = 0; i <= uint32_t(count); ++i) folder.AddTask({i, 160}, 0);
  for (uint32_t i = 0; i < 3; ++i) folder.AddTask({i, 320}, 1);

  // Appends three records while the worker runs. The requests are not forced, so these photos get
  // no thumbnail and do not count in the cache.
  const std::string extra = MakeFolder(app_, "extra", 3);
  for (int32_t i = 0; i < 3; ++i) {
    qim::Picture* picture = nullptr;
    const std::string path = extra + "/p0" + std::to_string(i) + ".jpg";
    EXPECT_EQ(folder.GetThumbnailByFilePath(path.c_str(), &picture, {160, 160}, 0), 2);
  }
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  // Both conditions are needed: the count can reach 25 while large tasks are still waiting.
  while ((folder.GetCacheCount() < count + 1 || folder.IsIdleTask()) && std::chrono::steady_clock::now() < deadline) {
    for (int32_t i = 0; i < folder.GetThumbnailCount(); ++i) {
      _tagImageInfo* info = folder.GetImageInfoByIndex(i);
      ASSERT_NE(info, nullptr);
      if (qim::Picture* picture = folder.GetThumbnailFromCache(info->path.c_str())) picture->Release();
    }
    std::this_thread::yield();
  }
  ASSERT_EQ(folder.IsIdleTask(), 0);
  folder.PauseCacheThread(1);
  EXPECT_EQ(folder.GetCacheCount(), count + 1);  // the broken file counts too
  EXPECT_EQ(folder.GetThumbnailCount(), count + 1 + 3);
  // Stops at index 24, because 25 to 27 are the appended photos, which have no thumbnail.
  for (int32_t i = 0; i <= count; ++i) {
    const _tagImageInfo* info = folder.GetImageInfoByIndex(i);
    if (Name(info->path) == "zz_broken.jpg") continue;
    EXPECT_EQ(info->exif.width, 320) << i;
    qim::Picture* small = folder.GetThumbnailFromCache(info->path.c_str());
    ASSERT_NE(small, nullptr) << i;
    EXPECT_EQ(small->Width(), 160);
    small->Release();
  }
  EXPECT_EQ(folder.GetThumbnailFromCache((dir + "/zz_broken.jpg").c_str()), nullptr);
  qim::Picture* large = nullptr;
  EXPECT_EQ(folder.GetThumbnailByFilePath((dir + "/p01.jpg").c_str(), &large, {320, 320}, 0), 1);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(large->Width(), 320);
  large->Release();
  // 25 entries are far below the limit of 400, yet the call still drops the large thumbnails, and
  // the same request falls back to the small one.
  folder.SwapCache(0);
  EXPECT_EQ(folder.GetThumbnailByFilePath((dir + "/p01.jpg").c_str(), &large, {320, 320}, 0), 1);
  EXPECT_EQ(large->Width(), 160);  // large ones do not outlive a trim
  large->Release();
}

}  // namespace
