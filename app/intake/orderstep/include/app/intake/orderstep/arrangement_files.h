// Photo files as the order step and the tile step take them: the open dialog of "Add...",
// adding the chosen files with the messages that follow, and checking the saved photos when
// the user comes back from the result view. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/intake/thumbs/thumb_folder.h"
#include "app/shell/workflow/image_info.h"

namespace intake {

// The open dialog over the main window with the formats of filter 189 (camera raw files only
// when they are supported), starting in the last open folder, which the chosen files' folder
// updates. Several files may be chosen at once; they come back in the order chosen (none when
// the dialog was cancelled).
std::vector<std::string> ChoosePhotoFiles();

// What adding needs to know of a strip or board.
struct PhotoAdder {
  std::function<bool(const char* path)> holds;   // the photo is already there (any letter case)
  std::function<bool()> full;                    // no room for another photo (null: never)
  std::function<int32_t(const char* path)> add;  // 0, or the code of a refusal
};

// Adds the files in order: a file already there is skipped, and so is every file while there
// is no room; a memory failure (-2) shows message 4 at once and ends the list. Afterwards
// messages 6 (duplicates), 226 (unreadable), 14 (refused by the size check) and 218 (no room)
// are shown, each once, in that order. The number of photos added.
int32_t AddPhotoFiles(const std::vector<std::string>& paths, const PhotoAdder& adder);

// Checks the saved photos before they are reloaded: each file must still exist (else message
// 32 and false, the list unchanged); each is put into the cache, and the list is replaced by
// copies of the cache's records, each keeping its saved word (the tile board's cell).
bool CheckSavedPhotos(std::vector<_tagImageInfo*>& saved, CThumbFolder& cache);

// Whether a photo's file still exists.
bool PhotoFileExists(const std::string& path);

}  // namespace intake
