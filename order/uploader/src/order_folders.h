// Where the order files and the upload copies lie.
#pragma once

#include <string>

namespace remsa {

// <user Preferences>/com.zovanta.Ovelt (not created); "" when the
// Preferences folder cannot be determined.
std::string UserOrderDataFolder();

// Whether path names a regular file (not a link) inside the folders the
// print-ordering screens write upload copies to: <user Application
// Support>/Zovanta/Quillora/Upload and .../OrgStore.
bool IsTemporaryUploadCopy(const std::string& path);

}  // namespace remsa
