// The record every export writer receives (the chosen folder, the file name with its
// extension, the hide-extension flag) and what the writers share about it.
#pragma once

#include <string>
#include <string_view>

#include "app/shell/imagefiles/image_files.h"

using ExportTarget = tagExportInfo;

// folder/name as a UTF-8 path; "" for an empty name, or one that holds "/" or is "." or "..",
// which would leave the chosen folder.
std::string TargetPath(const std::string& folder, std::u16string_view name);

// The progress window's text while an export runs (string 0x26).
std::u16string ExportProgressText();

// Message 5 (warning): the export of `name` failed.
void ShowExportFailed(std::u16string_view name);

enum class FileMade { kCreated, kTaken, kFailed };
// Creates an empty file at `path`, or takes the regular file that is there already.
FileMade CreateOrTakeFile(const std::string& path);
