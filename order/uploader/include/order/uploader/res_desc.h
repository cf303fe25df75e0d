// One resource (one picture file) of one order as the uploader sends it.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "qim/strings/qim_string.h"

struct ResDesc {
  static constexpr std::size_t kMd5Capacity = 1024;

  ResDesc() { szMD5[0] = 0; }
  ResDesc(const ResDesc& other) = default;
  ResDesc& operator=(const ResDesc& other) = default;

  uint32_t dwOrderID = 0;
  uint32_t dwBundleID = 0;
  uint32_t dwResourceID = 0;  // the server's image id
  CQimStringW strRandom;      // the order's random-number text
  CQimStringW strType;        // carried along, never interpreted
  CQimStringW strPath;        // the local file
  CQimStringW strState;       // "waiting" or "uploaded"
  CQimStringW strTitle;
  CQimStringW strTransID;
  char szMD5[kMd5Capacity];     // the server's digest of the part it holds
  uint32_t dwUploadedSize = 0;  // bytes the server holds (the resume offset)
  uint32_t dwFileSize = 0;      // size of the local file
  int32_t dwStatusCode = 0;
};

using ResDescList = std::vector<ResDesc>;
