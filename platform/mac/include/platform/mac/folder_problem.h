// Why a folder cannot take files, in words for a message that names it ("the order data folder
// <path> is read-only"): a disk mounted read-only is called so, any other cause is the system's
// reason.
#pragma once

#include <string>

namespace platform::mac {

// The words for an errno value left by making or writing into a folder: "is read-only" for
// EROFS, else "cannot be written (<reason>)".
std::string FolderProblemWords(int errnoValue);

// "" when files can be made in `folder`; else FolderProblemWords of why not. A folder not made
// yet is judged by the nearest folder above it that exists, where it would be made.
std::string FolderWriteProblem(const std::string& folder);

}  // namespace platform::mac
