// Preferences: one XML property list per domain, <user Preferences>/<domain>.plist.
// Every change is written through at once, atomically; a value set by another process
// in the meantime is kept. A file that no longer reads as a property list is moved
// aside as <domain>.plist.damaged-<time> and the domain starts from its defaults.
#pragma once

#include "platform/mac/property_list.h"

#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace platform::mac {

// One key's new value; a null value removes the key.
struct PreferenceChange {
    std::string_view key;
    const PlistValue* value = nullptr;
};

class PreferenceDomain {
public:
    // `domain` must be a plain file name ("com.zovanta.quv5"); otherwise the domain
    // holds nothing and every change fails.
    PreferenceDomain(std::string domain, std::string folder);
    PreferenceDomain(const PreferenceDomain&) = delete;
    PreferenceDomain& operator=(const PreferenceDomain&) = delete;

    std::optional<PlistValue> value(std::string_view key) const;
    // Sets (or, with null, removes) the value and writes the domain. False when the file
    // could not be written (the new value stays in effect for this run) or the domain is
    // unusable; nothing on disk is lost either way. errno then tells why (EILSEQ: text a
    // property list cannot carry, which is not kept).
    bool setValue(std::string_view key, const PlistValue* value);
    // As setValue for several keys at once, in one write of the file. A change that leaves
    // every value as the file already holds it writes nothing.
    bool setValues(std::span<const PreferenceChange> changes);
    // Reads the file again, taking up changes made by other processes.
    void synchronize();

    const std::string& path() const { return path_; }  // "" for an invalid domain name

private:
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = -1;
        long long modifiedNs = 0;
        bool operator==(const FileStamp&) const = default;
    };
    void loadLocked();
    FileStamp currentStamp() const;

    std::string path_;
    mutable std::mutex mutex_;
    PlistValue values_;
    FileStamp stamp_;
    bool writable_ = true;  // false while an existing file could be neither read nor moved aside
    bool onDisk_ = false;   // the file holds values_ (false after a failed write)
};

// The process's domains in the user's Preferences folder (CFPreferences for the current
// user and host).
std::optional<PlistValue> CopyPreferenceValue(std::string_view key, std::string_view domain);
bool SetPreferenceValue(std::string_view key, const PlistValue* value, std::string_view domain);
bool SetPreferenceValues(std::span<const PreferenceChange> changes, std::string_view domain);
// The file of a domain ("" when there is no Preferences folder or the name is unusable).
std::string PreferenceFilePath(std::string_view domain);
void SynchronizePreferences(std::string_view domain);

}  // namespace platform::mac
