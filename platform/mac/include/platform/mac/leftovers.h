// What a killed process leaves behind: private temporary folders nobody removes at exit, and
// temporary siblings of files it was writing. Both are named so that they can be recognised
// and cleared later, and only by their owner.
#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform::mac {

// The name of a private temporary folder: prefix, the owning process id, '.', then six
// characters for mkdtemp to fill ("<prefix><pid>.XXXXXX").
std::string TemporaryFolderPattern(const std::string& base, std::string_view prefix);

// Removes folders in `base` named by TemporaryFolderPattern with this prefix whose process no
// longer runs, owned by this user and not symbolic links. Returns how many were removed.
int RemoveOrphanedTemporaryFolders(const std::string& base, std::string_view prefix);

// Removes the atomic-write siblings of `path` ("<path>.XXXXXX", regular files of this user)
// last changed more than `olderThanSeconds` ago. Returns how many were removed.
int RemoveStaleWriteSiblings(const std::string& path, int olderThanSeconds = 60);

}  // namespace platform::mac
