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
  char* GetLastOpenDir(char* buffer, unsigned long size);
  char* GetLastOpenTreeDir(char* buffer, unsigned long size);
  char* GetLastSaveDir(char* buffer, unsigned long size);
  char* GetDefautExportPath(char* buffer, unsigned long size = kProfilePathCapacity);
  void SetLastOpenDir(const char* path);
  void SetLastOpenTreeDir(const char* path);
  void SetLastSaveDir(const char* path);
  void SetDefautExportPath(const char* path);
  // The folder of the last PDF a print wrote, where a print killed while writing left its
  // temporary file: false (buffer untouched) when none is stored or it is gone.
  bool GetLastPrintDir(char* buffer, unsigned long size = kProfilePathCapacity);
  void SetLastPrintDir(const char* path);

  // Number getters give the stored value or the default above; setters return 1.
  long GetLastOutSize();
  long SetLastOutSize(long value);
  long GetDayTipsIndex();
  long SetDayTipsIndex(long value);
  long GetShowDayTips();
  long SetShowDayTips(long value);
  long GetShowTips();
  long SetShowTips(long value);
  long GetDrogNum();
  long SetDrogNum(long value);
  long GetDrogStitchMode();
  long SetDrogStitchMode(long value);
  long GetLastExportQuality();
  long SetLastExportQuality(long value);
  long GetLastExportType();
  long SetLastExportType(long value);

  // Dropped file i ("MONITOR_DROG_FILE<i>") into a buffer of kProfilePathCapacity bytes; the
  // buffer stays as it was when nothing (or nothing that fits) is stored. 0 for a null buffer.
  char* GetDrogFile(unsigned int index, char* buffer);
  void SetDrogFile(unsigned int index, const char* path);
  // A drop of these files: each file and their count in one write. A name the settings file
  // cannot carry is left out; the count stored is returned.
  long SetDroppedFiles(const std::vector<std::string>& paths);
  // The drop taken: count and stitch mode back to 0, in one write.
  void ClearDrop();

  bool SupportManualFrame();
  bool IsEnableWarning();
  bool IsSupportRAW();
  bool IsSupportTorva();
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
  void ReadSwitches();

  std::once_flag switchesRead_;
  bool supportManualFrame_ = true;
  bool enableWarning_ = false;
  bool supportRaw_ = false;
  bool supportTorva_ = false;

  std::once_flag versionRead_;
  std::u16string version_;
};

extern CSetting g_setting;
