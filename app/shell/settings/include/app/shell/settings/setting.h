// Quillora's settings. The user's choices live in the preference domain "com.zovanta.quv5"
// (one property list in the user's Preferences folder, written at once, see
// profile_shims.h); fixed feature switches come from the main bundle's Info.plist.
// `g_setting` serves the whole program.
//
// Preference keys and their defaults when absent:
//   lastopenfolder, lastopentreefolder, lastsavefolder, DefaultExportPath   the Pictures folder
//   lastoutputsize 0, DayTipsIndex 0, needshowdaytips 1, bShowTips 1, MONITOR_DROG_NUM 0,
//   MONITOR_DROG_FILE<i> none, MONITOR_DROG_MODEL 0, LastExportQuality 100, LastExportType 0
// Info.plist switches, read at their first use and kept for the life of the object:
//   SupportManualFrame true, EnableWarning false, IsSupportRAW false, IsSupportTorva false;
//   Groupmaximages 40 is read at every call.
#pragma once

#include "app/shell/settings/profile_shims.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kQuilloraPreferenceDomain = "com.zovanta.quv5";

class CSetting {
 public:
  // Folder getters: the stored folder while it exists, else the user's Pictures folder (made
  // when missing), written whole with its zero into `size` bytes of `buffer`. A stored folder
  // too long for the buffer gives the Pictures folder too. 0 for a null buffer, and 0 with
  // an emptied buffer when not even the Pictures folder fits.
  char* GetLastOpenDir(char* buffer, unsigned long size) { return FolderOrPictures(kOpen, buffer, size); }
  char* GetLastOpenTreeDir(char* buffer, unsigned long size) { return FolderOrPictures(kOpenTree, buffer, size); }
  char* GetLastSaveDir(char* buffer, unsigned long size) { return FolderOrPictures(kSave, buffer, size); }
  char* GetDefautExportPath(char* buffer, unsigned long size = kProfilePathCapacity) {
    return FolderOrPictures(kExport, buffer, size);
  }
  void SetLastOpenDir(const char* path) { WriteFolder(kOpen, path); }
  void SetLastOpenTreeDir(const char* path) { WriteFolder(kOpenTree, path); }
  void SetLastSaveDir(const char* path) { WriteFolder(kSave, path); }
  void SetDefautExportPath(const char* path) { WriteFolder(kExport, path); }
  // The folder of the last PDF a print wrote, where a print killed while writing left its
  // temporary file: false (buffer untouched) when none is stored or it is gone.
  bool GetLastPrintDir(char* buffer, unsigned long size = kProfilePathCapacity);
  void SetLastPrintDir(const char* path) { WriteFolder(kPrint, path); }

  // Number getters give the stored value or the default above; setters return 1.
  long GetLastOutSize() { return ReadNumber(kLastOutSize); }
  long GetDayTipsIndex() { return ReadNumber(kDayTipsIndex); }
  long GetShowDayTips() { return ReadNumber(kShowDayTips); }
  long GetShowTips() { return ReadNumber(kShowTips); }
  long GetDrogNum() { return ReadNumber(kDrogNum); }
  long GetDrogStitchMode() { return ReadNumber(kDrogStitchMode); }
  long GetLastExportQuality() { return ReadNumber(kLastExportQuality); }
  long GetLastExportType() { return ReadNumber(kLastExportType); }
  long SetLastOutSize(long value) { return WriteNumber(kLastOutSize, value); }
  long SetDayTipsIndex(long value) { return WriteNumber(kDayTipsIndex, value); }
  long SetShowDayTips(long value) { return WriteNumber(kShowDayTips, value); }
  long SetShowTips(long value) { return WriteNumber(kShowTips, value); }
  long SetDrogNum(long value) { return WriteNumber(kDrogNum, value); }
  long SetDrogStitchMode(long value) { return WriteNumber(kDrogStitchMode, value); }
  long SetLastExportQuality(long value) { return WriteNumber(kLastExportQuality, value); }
  long SetLastExportType(long value) { return WriteNumber(kLastExportType, value); }

  // Dropped file i ("MONITOR_DROG_FILE<i>") into a buffer of kProfilePathCapacity bytes; the
  // buffer stays as it was when nothing (or nothing that fits) is stored. 0 for a null buffer.
  char* GetDrogFile(unsigned int index, char* buffer);
  void SetDrogFile(unsigned int index, const char* path);
  // A drop of these files: each file and their count in one write. A name the settings file
  // cannot carry is left out; the count stored is returned.
  long SetDroppedFiles(const std::vector<std::string>& paths);
  // The drop taken: count and stitch mode back to 0, in one write.
  void ClearDrop();

  bool SupportManualFrame() { return Switches().manualFrame; }
  bool IsEnableWarning() { return Switches().warning; }
  bool IsSupportRAW() { return Switches().raw; }
  bool IsSupportTorva() { return Switches().torva; }
  int GetGooupMaxImages();

  // The partner print site's address: none built in (empty), replaced by the Info.plist's
  // "Wendro" when it has one that fits `capacity` units. Always 0.
  long GetWendroURL(char16_t* buffer, std::size_t capacity);

  // Sharpening level of video mosaics.
  long GetSharpnessValue() const { return 10; }
  // The last panorama type is not kept.
  void SetLastPanoramaType(long /*type*/) {}

  // The first of base, base1, base2, ... for which no item named it plus any of the
  // "|"-separated extensions exists in `folder` (UTF-8); the base itself for an empty list.
  std::u16string BuildDefSaveFileName(const char* folder, const char16_t* base, const char16_t* extensions);

  // True when the file's name ends, ignoring case, with a photo extension of the folder list
  // (file_extensions.h). A null path or a name that is not valid UTF-8 is no photo.
  bool IsSupportOpenFile(const char* path);

  // The main bundle's CFBundleVersion, read once. With a buffer the text is copied into it
  // (cut to `capacity` units) and the buffer returned; otherwise the kept text.
  const char16_t* GetExeVersion(char16_t* buffer = nullptr, std::size_t capacity = 0);

 private:
  // A number kept in the preferences: its key and its value while none is stored.
  struct NumberKey {
    std::string_view name;
    long absent;
  };
  static constexpr NumberKey kLastOutSize{"lastoutputsize", 0}, kDayTipsIndex{"DayTipsIndex", 0},
      kShowDayTips{"needshowdaytips", 1}, kShowTips{"bShowTips", 1}, kDrogNum{"MONITOR_DROG_NUM", 0},
      kDrogStitchMode{"MONITOR_DROG_MODEL", 0}, kLastExportQuality{"LastExportQuality", 100},
      kLastExportType{"LastExportType", 0};
  static long ReadNumber(NumberKey key);
  static long WriteNumber(NumberKey key, long value);

  static constexpr std::string_view kOpen = "lastopenfolder", kOpenTree = "lastopentreefolder",
                                    kSave = "lastsavefolder", kExport = "DefaultExportPath", kPrint = "lastprintfolder";
  static char* FolderOrPictures(std::string_view key, char* buffer, unsigned long size);
  static void WriteFolder(std::string_view key, const char* path);

  struct InfoSwitches {
    bool manualFrame = true;
    bool warning = false;
    bool raw = false;
    bool torva = false;
  };
  const InfoSwitches& Switches();

  std::once_flag switchesRead_;
  InfoSwitches switches_;

  std::once_flag versionRead_;
  std::u16string version_;
};

extern CSetting g_setting;
