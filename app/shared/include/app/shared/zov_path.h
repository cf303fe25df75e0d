// Helpers on narrow (UTF-8) POSIX paths. '/' separates components; looking
// backwards, '\' counts as a separator too. Writers take the buffer capacity
// in bytes, the zero included.
#pragma once

#include <cstddef>

// Cuts the last component, keeping the separator before it ("/a/b/c.jpg"
// becomes "/a/b/"); a path ending in a separator stays as it is. 1 for a
// non-empty path, 0 for an empty or null one.
int MyPathRemoveFileSpec(char* path);
// Removes trailing spaces; 1 for a non-empty path, 0 for an empty or null one.
int MyPathRemoveLastSpace(char* path);
// The last '.' of the last component, or the end of the string.
const char* MyPathFindExtension(const char* path);
char* MyPathFindExtension(char* path);
const char* Mac_PathFindExtension(const char* path);
char* Mac_PathFindExtension(char* path);
// After the last '/', or the whole path.
const char* Mac_PathFindFileName(const char* path);
char* Mac_PathFindFileName(char* path);
// dst = folder, a '/' unless the folder is empty or ends with one, then name.
// dst may be folder. Returns dst; null (dst unchanged) when an argument is
// null or the result does not fit.
char* MyPathCombine(char* dst, std::size_t capacity, const char* folder, const char* name);
// Appends '/' to a path of 1 to 1024 bytes that does not end with one, when it
// fits; returns path.
char* MyPathAddBackslash(char* path, std::size_t capacity);
// For an existing file: drive "", dir the absolute path of its folder, name the
// last component without its extension, ext the extension without the dot.
// 1 when filled; 0 with nothing filled for a folder, a missing path, or parts
// that do not fit their buffers.
int splitpath(const char* path, char* drive, std::size_t driveSize, char* dir, std::size_t dirSize,
              char* name, std::size_t nameSize, char* ext, std::size_t extSize);
// Always 0.
int IsPathWritable(const char* path);
// The UTF-16 units of the main bundle's Resources/UI folder into out, without
// a zero. `bundle` is not consulted. 1 on success; 0 when out is null, the
// folder is missing or its path exceeds capacity units.
int GetUIPath(const void* bundle, char16_t* out, std::size_t capacity);
