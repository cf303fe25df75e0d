// The standard folders of the user and the machine.
//
//   user Preferences               ${XDG_CONFIG_HOME:-$HOME/.config}
//   local (all users) Preferences  <local Application Support>/Preferences when that folder
//                                  exists or can be made and is writable, else
//                                  <user Application Support>/Local Preferences
//   user Application Support       ${XDG_DATA_HOME:-$HOME/.local/share}
//   local Application Support      ${QUILLORA_LOCAL_SUPPORT:-/usr/local/share}
//   Documents, Pictures, Movies    $XDG_DOCUMENTS_DIR, $XDG_PICTURES_DIR, $XDG_VIDEOS_DIR, else
//                                  the same names in <user Preferences>/user-dirs.dirs, else
//                                  ~/Documents, ~/Pictures, ~/Videos
//   start-up items                 <user Preferences>/autostart
//   temporary items                a private folder of this process (mode 0700) under
//                                  ${TMPDIR:-/tmp}, removed when the process exits
//
// Relative values of the environment variables are ignored, as the XDG rules ask.
#pragma once

#include <string>

namespace platform::mac {

enum class FolderKind {
    UserPreferences,
    LocalPreferences,
    UserApplicationSupport,
    LocalApplicationSupport,
    Documents,
    Pictures,
    Movies,
    StartupItems,
    TemporaryItems,
};

// Absolute path of the folder without a trailing slash, or "" when it cannot be
// determined (or, with `create`, cannot be made).
std::string FindFolder(FolderKind kind, bool create);

// The home folder: $HOME, else the password database entry.
std::string HomeFolder();

// This process's private temporary folder, made on first use (mode 0700) and removed
// with its contents when the process exits normally. "" when it cannot be made.
std::string TemporaryItemsFolder();

}  // namespace platform::mac
