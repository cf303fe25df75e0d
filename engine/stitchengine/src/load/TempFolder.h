// The engine's temporary folder: private to one instance (mode 0700, made
// with mkdtemp under ${TMPDIR:-/tmp}, named "QUV_Tmp.<pid>.XXXXXX" so that folders
// of killed runs are recognised and removed by a later run).
#pragma once

#include "FileLayer.h"

// Makes a new private folder and writes its path; false on failure.
bool MakePrivateTempFolder(PathSlot& path);
bool IsFolder(const PathSlot& path);
// Removes the folder with every file in it; an empty path is ignored.
void RemoveTempFolder(const PathSlot& path);
