// Folder and file-name helpers of the video plug-in, and its narrow-to-wide conversion.
#pragma once

#include <cstdint>

namespace sprocka {

class CFileHelp {
 public:
  // Writes into `out` (at least 1024 units) the name `name` + `extension`, or the first free
  // "name_N" + extension, in `folder`; null (out untouched) when the folder does not exist.
  static char16_t* GetUniqueSaveFileName(const char16_t* folder, const char16_t* name, const char16_t* extension,
                                         char16_t* out);
  // 0 for an empty name, one starting with ".", or holding ":", "/" or NUL; else 1.
  static int IsValidFileName(const char16_t* name, int length = -1);
  static int IsPathWritable(const char16_t* path);
};

// Code page 0 Windows Latin-1, 65001 UTF-8, anything else Mac Roman. Length -1: up to the
// terminating zero. Capacity 0 answers length + 1; otherwise writes n - 1 characters and a
// zero into out (n at most capacity) and answers n.
int MultiByteToWideChar(uint32_t codePage, uint32_t flags, const char* text, int length, char16_t* out, int capacity);

}  // namespace sprocka
