// What a killed process leaves behind: private temporary folders nobody removes at exit, and
// temporary siblings of files it was writing. Both are named so that they can be recognised
// and cleared later, and only by their owner.
#pragma once

#include <ctime>
#include <functional>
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

// Removes the regular files of this user in `folder` whose name `matches`, last changed before
// `before`; links are neither followed nor removed. Returns how many were removed.
int RemoveOldFiles(const std::string& folder, std::time_t before,
                   const std::function<bool(std::string_view name)>& matches);

// The mark between a file's name and the six characters of its atomic-write temporary:
// "<path>.quillora-XXXXXX". A user's file never carries it, so a folder can be swept.
inline constexpr std::string_view kWriteTemporaryMark = ".quillora-";

// The part of a file name its atomic-write temporary starts with: the whole name, or as much
// of it (whole UTF-8 characters) as leaves room for the mark and six characters within the
// longest name a folder holds, so that every name a folder takes can be written.
std::string WriteTemporaryStem(std::string_view fileName);

// Removes the atomic-write siblings of `path` (regular files of this user) last changed more
// than `olderThanSeconds` ago. Returns how many were removed.
int RemoveStaleWriteSiblings(const std::string& path, int olderThanSeconds = 60);

// Removes every atomic-write temporary in `folder` (regular files of this user, links never
// followed) last changed before `before`. Returns how many were removed.
int RemoveWriteTemporaries(const std::string& folder, std::time_t before);

// When this process started, from the system's process table; 0 when that cannot be read
// (so that nothing is older than it).
std::time_t ProgramStartTime();

}  // namespace platform::mac
