// Ordrel's file and path routines on UTF-16 paths (buffers of kPathChars units).
#pragma once

#include <string>

namespace ordrel {

// Deletes the regular file at path when it lies inside the Upload or OrgStore folder (Ordrel
// writes nothing else). Folders, symbolic links and anything outside those two folders are
// left where they are and logged. 1 when the file was deleted, else 0.
int DeleteFile(const char16_t* path);
int DeleteFilesAndSubfoldersInFolder(const char16_t* path);
int DeleteFolderWithSubfolders(const char16_t* path);

// path + one separator + more, written back into path (the result must fit kPathChars);
// returns path.
char16_t* MyPathAppend(char16_t* path, const char16_t* more);
// After the last "/" or "\", or path itself when it has neither.
const char16_t* MyPathFindFileName(const char16_t* path);
// 1 when path is not empty and starts with "/", else 0.
int MyPathIsRelative(const char16_t* path);
// Splits the path of an existing file into drive (always empty), folder, name and extension
// (without the dot), each written where its pointer is not null (kPathChars units each).
// Nothing is written for a missing file or a folder.
void _splitpath(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* name, char16_t* ext);

// Creates the file at path exclusively (empty). When the name is taken
// it tries "<name>-2.<ext>", "<name>-3.<ext>" ... in the same folder, and path becomes the one
// made. 1 when a file was made, 0 when none could be (path unchanged).
int CreateUniqueFile(std::u16string& path);

}  // namespace ordrel
