// Listing a folder's supported photos and sorting photo lists by taking time.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <string>
#include <vector>

#include "app/intake/exif/exif_param_reader.h"
#include "app/intake/folders/folder_search.h"
#include "intake_fixture.h"

namespace {

using namespace quillora::intake_testing;

// The record belongs to whoever holds the list and is freed by VecImage_free. An `exifTime` of 0
// stands for a photo without one.
_tagImageInfo* Record(const char* path, int32_t fileTime, int32_t exifTime) {
  auto* record = new _tagImageInfo{path};
  record->time = fileTime;
  record->exif.takenTime = exifTime;
  return record;
}

// Copies the paths, so the result stays usable after the records are freed; a null record shows up
// as "null" instead of being dereferenced.
std::vector<std::string> Paths(const std::vector<_tagImageInfo*>& list) {
  std::vector<std::string> paths;
  for (const _tagImageInfo* record : list) paths.push_back(record ? record->path : "null");
  return paths;
}

class FolderSearch : public ::testing::Test {
 protected:
  // `tz_` is built before this body runs, so tzset already reads UTC. The expected EXIF times rely
  // on it: 12:00:01 on 1 May 2007 is 1178020801 only in UTC.
  FolderSearch() : tz_("TZ", "UTC") { ::tzset(); }
  ~FolderSearch() override { ::tzset(); }
  ScopedEnv tz_;
  IntakeApp app_;
};

TEST_F(FolderSearch, SortsByExifTimeWhenBothHaveOneElseByFileTime) {
  // With an EXIF time on one side only, the directions are not mirror images. Ascending falls back
  // to file times, so 50 comes before 100; descending puts the EXIF photo first although its file
  // time 10 is older than 50.
  const struct {
    const char* label;
    int32_t aFile, aExif, bFile, bExif;  // exif 0 = none
    int32_t ascending;
    std::vector<std::string> order;
  } cases[] = {
      {"both EXIF, ascending", 100, 1178020805, 50, 1178020801, 1, {"b", "a"}},
      {"both EXIF, descending", 100, 1178020805, 50, 1178020801, 0, {"a", "b"}},
      {"one EXIF, ascending by file time", 100, 1178020805, 50, 0, 1, {"b", "a"}},
      {"one EXIF, descending puts it first", 10, 1178020805, 50, 0, 0, {"a", "b"}},
      {"no EXIF, descending by file time", 10, 0, 50, 0, 0, {"b", "a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<_tagImageInfo*> list{Record("a", c.aFile, c.aExif), Record("b", c.bFile, c.bExif)};
    SortVecImages(list, c.ascending);
    EXPECT_EQ(Paths(list), c.order);
    VecImage_free(list);
    EXPECT_TRUE(list.empty());
  }
  EXPECT_FALSE(LessImageTime(nullptr, nullptr));
  // This record lives on the stack and must not go into a list given to VecImage_free, which
  // deletes what it holds.
  _tagImageInfo one{"x"};
  EXPECT_FALSE(LessImageTime(&one, nullptr));
  EXPECT_FALSE(GreaterImageTime(nullptr, &one));
}

// Copied photos share one file time: equal times follow the file names in both directions,
// while a different time still comes first.
TEST_F(FolderSearch, EqualTimesFollowTheFileNames) {
  for (const int32_t ascending : {1, 0}) {
    SCOPED_TRACE(ascending);
    // The two EXIF records have file time 0, so they lead in both directions for different
    // reasons: ascending because 0 is the oldest file time, descending because they have an EXIF
    // time at all.
    std::vector<_tagImageInfo*> list{Record("/f/IMG_0004.JPG", 500, 0),       Record("/f/IMG_0001.JPG", 500, 0),
                                     Record("/f/IMG_0005.JPG", 500, 0),       Record("/f/IMG_0003.JPG", 500, 0),
                                     Record("/f/IMG_0002.JPG", 400, 0),       Record("/f/IMG_0009.JPG", 0, 1178020801),
                                     Record("/f/IMG_0008.JPG", 0, 1178020801)};
    SortVecImages(list, ascending);
    if (ascending) {
      EXPECT_EQ(Paths(list),
                (std::vector<std::string>{"/f/IMG_0008.JPG", "/f/IMG_0009.JPG", "/f/IMG_0002.JPG", "/f/IMG_0001.JPG",
                                          "/f/IMG_0003.JPG", "/f/IMG_0004.JPG", "/f/IMG_0005.JPG"}));
    } else {
      // Only the times are reversed: names still run upwards within the group at 500, and the
      // photo at 400 moves to the end.
      EXPECT_EQ(Paths(list),
                (std::vector<std::string>{"/f/IMG_0008.JPG", "/f/IMG_0009.JPG", "/f/IMG_0001.JPG", "/f/IMG_0003.JPG",
                                          "/f/IMG_0004.JPG", "/f/IMG_0005.JPG", "/f/IMG_0002.JPG"}));
    }
    VecImage_free(list);
  }
}

// Records with and without EXIF times in one list do not order consistently; sorting them
// must still keep every record and touch nothing outside the list.
TEST_F(FolderSearch, MixedTimesSortWithoutLosingRecords) {
  // Three records are enough for a circle. Take A with EXIF 10 and file time 3, B with no EXIF and
  // file time 2, C with EXIF 20 and file time 1: A comes before C by EXIF, C before B and B before
  // A by file time.
  std::vector<_tagImageInfo*> list;
  // Every third record has no EXIF time, and the + 1 keeps the others from getting 0, which would
  // mean the same. The remainders scatter the times so that the list starts unsorted.
  for (int32_t i = 0; i < 200; ++i)
    list.push_back(Record(std::to_string(i).c_str(), (i * 7919) % 211, i % 3 == 0 ? 0 : (i * 104729) % 977 + 1));
  // A null record sorts after all others, so it must still be last afterwards.
  list.push_back(nullptr);
  SortVecImages(list, 1);
  EXPECT_EQ(list.size(), 201u);
  EXPECT_EQ(list.back(), nullptr);
  VecImage_free(list);
}

TEST_F(FolderSearch, ListsRegularPhotoFilesOfTheFolderOnly) {
  const std::string folder = app_ / "shots";
  // The later time goes to a.JPG, so the expected order b, a can only come from the taking times
  // and not from the names.
  PhotoExif later, earlier;
  later.taken = "2007:05:01 12:00:05";
  earlier.taken = "2007:05:01 12:00:01";
  ASSERT_TRUE(WritePhoto(folder + "/b.jpg", 16, 12, earlier));
  ASSERT_TRUE(WritePhoto(folder + "/a.JPG", 16, 12, later));
  // A photo in a sub-folder, which the listing must not enter.
  ASSERT_TRUE(WritePhoto(folder + "/inner/c.jpg", 16, 12));
  // Two more entries to pass over: a text file, refused for its type, and a folder whose name ends
  // like a photo's, refused because it is not a regular file.
  WriteText(folder + "/notes.txt", "not a photo");
  ::mkdir((folder + "/folder.jpg").c_str(), 0755);

  std::vector<_tagImageInfo*> list;
  EXPECT_EQ(SearchSupportImages(folder.c_str(), 0, list), 1);
  // The lines below index the list, so a wrong count has to end the test here.
  ASSERT_EQ(Paths(list), (std::vector<std::string>{folder + "/b.jpg", folder + "/a.JPG"}));
  EXPECT_EQ(list[0]->exif.takenTime, 1178020801);
  EXPECT_EQ(list[1]->exif.takenTime, 1178020805);
  EXPECT_EQ(list[0]->exif.width, 16);
  EXPECT_EQ(list[0]->time, FileLocalTime(list[0]->path.c_str()));
  EXPECT_GT(list[0]->time, 0);

  // Not a folder: the list only gets sorted.
  std::vector<_tagImageInfo*> kept{Record("late", 20, 0), Record("early", 10, 0)};
  // One path is an existing file and the other does not exist; both fail the folder check and
  // still give 1.
  for (const std::string& path : {folder + "/b.jpg", app_ / "missing"}) {
    EXPECT_EQ(SearchSupportImages(path.c_str(), 0, kept), 1);
    EXPECT_EQ(Paths(kept), (std::vector<std::string>{"early", "late"}));
  }
  // A null folder is caught before the path is looked up, and the list is sorted as before.
  EXPECT_EQ(SearchSupportImages(nullptr, 0, kept), 1);
  VecImage_free(kept);
  VecImage_free(list);
}

TEST_F(FolderSearch, FileTimeIsTheModificationTimeAsLocalFields) {
  const std::string path = app_ / "dated.jpg";
  ASSERT_TRUE(WritePhoto(path, 8, 8));
  // utimes takes the access time first and the modification time second; the value is 14:03:09 UTC
  // on 1 May 2007.
  const timeval times[2] = {{1178028189, 0}, {1178028189, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
  EXPECT_EQ(FileLocalTime(path.c_str()), 1178028189);  // UTC has no daylight saving
  // A file that cannot be found has time 0, so in an ascending sort by file time it would come
  // before dated ones.
  EXPECT_EQ(FileLocalTime((app_ / "missing.jpg").c_str()), 0);
}

}  // namespace
