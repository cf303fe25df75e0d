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

// Message 5 (warning): the export to `path` (the file the person chose) failed, and why (a write error code of
// platform/mac/write_errors.h, or a writer's own code).
void ShowExportFailed(const std::string& path, int errorCode);
// The write error code of the errno a failed file call left.
int LastWriteError();

enum class FileMade { kCreated, kTaken, kFailed };
// Creates an empty file at `path`, or takes the regular file that is there already; errno
// tells why it failed.
FileMade CreateOrTakeFile(const std::string& path);
