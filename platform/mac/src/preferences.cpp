/*
 * Stores preference values per domain, each domain in its own property list file, with a copy in
 * memory guarded by a mutex. Reads come from the copy; writes first reload it if the file's stamp
 * has changed, then apply the changes and replace the file. The free functions find the shared
 * store for a domain in the user's preferences folder and pass the call on. Failed writes leave
 * the reason in errno.
 */
#include "platform/mac/preferences.h"

#include "platform/mac/atomic_file.h"
#include "platform/mac/damaged_file.h"
#include "platform/mac/folders.h"

#include <cerrno>
#include <map>
#include <memory>

#include <sys/stat.h>

namespace platform::mac {

namespace {

// The name becomes one file name inside the folder, so "", "..", ".hidden" and "a/b" are all
// refused.
bool IsPlainName(const std::string& name) {
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

}  // namespace

PreferenceDomain::PreferenceDomain(std::string domain, std::string folder) {
    // A refused name leaves path_ empty, which setValues later reports as EINVAL.
    if (!IsPlainName(domain) || folder.empty()) {
        writable_ = false;
        return;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    path_ = folder + "/" + domain + ".plist";
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
}

// Device, inode, size and modification time together tell whether the file was replaced or edited.
// The time is held in nanoseconds: 5 s and 7 ns give 5000000007. A file that cannot be examined
// gives the default stamp, so one that stays missing does not look changed.
PreferenceDomain::FileStamp PreferenceDomain::currentStamp() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return {};
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// The caller must hold mutex_. Values in memory are dropped first, including those a failed write
// left there.
void PreferenceDomain::loadLocked() {
    values_ = PlistValue::MakeDictionary();
    writable_ = !path_.empty();
    if (path_.empty()) return;
    PlistValue read;
    switch (ReadPropertyListFile(path_, read)) {
        case PlistError::None:
            if (read.asDictionary()) {
                values_ = std::move(read);
                break;
            }
            [[fallthrough]];  // a property list that is no dictionary is as good as damaged
        case PlistError::Malformed:
            // An empty result means the damaged file is still in place, so writing stays off to
            // avoid replacing it.
            writable_ = !KeepDamagedFile(path_).empty();
            break;
        case PlistError::Missing:
            break;
        case PlistError::Unreadable:
            writable_ = false;  // writing would replace what we could not read
            break;
    }
    stamp_ = currentStamp();
    // A missing file counts as stored too: it stands for the empty dictionary, so removing an
    // absent key creates no file.
    onDisk_ = writable_;
}

// Returns a copy, which stays valid after the lock is released. The file is not checked here, so
// another process's changes appear only after a write or synchronize.
std::optional<PlistValue> PreferenceDomain::value(std::string_view key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const PlistValue* found = values_.find(key);
    if (!found) return std::nullopt;
    return *found;
}

bool PreferenceDomain::setValue(std::string_view key, const PlistValue* value) {
    const PreferenceChange change{key, value};
    return setValues(std::span(&change, 1));
}

// Applies the whole batch in one write. A null value removes its key, and the last change to a key
// wins.
bool PreferenceDomain::setValues(std::span<const PreferenceChange> changes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (path_.empty()) {
        errno = EINVAL;
        return false;
    }
    if (currentStamp() != stamp_) loadLocked();  // another process wrote meanwhile
    PlistValue updated = values_;
    auto& entries = *updated.asDictionary();
    for (const PreferenceChange& change : changes) {
        if (change.value)
            entries.insert_or_assign(std::string(change.key), *change.value);
        else if (const auto it = entries.find(change.key); it != entries.end())
            entries.erase(it);
    }
    // Each write waits for the disk twice; one that would store what the file holds is left.
    if (onDisk_ && updated == values_) return true;
    // Text is made before values_ changes, so a refused batch leaves the memory copy as it was.
    std::string xml;
    if (!SerializePropertyList(updated, xml)) {  // text a file cannot carry is refused
        errno = EILSEQ;
        return false;
    }
    values_ = std::move(updated);
    // Stays false if the write fails: the new values remain readable, and the next call writes
    // again even when it changes nothing.
    onDisk_ = false;
    if (!writable_) {
        errno = EACCES;  // the file there could be neither read nor moved aside
        return false;
    }
    const auto slash = path_.find_last_of('/');
    if (!MakeFolders(path_.substr(0, slash), 0700) || !WriteFileAtomically(path_, xml, 0600))
        return false;
    stamp_ = currentStamp();
    onDisk_ = true;
    return true;
}

void PreferenceDomain::synchronize() {
    std::lock_guard<std::mutex> lock(mutex_);
    loadLocked();
}

namespace {

std::mutex g_domainsMutex;

// Stores are never erased and the map is never freed, so the returned pointer stays valid until
// the process ends. The key includes the folder, so a different preferences folder gets a separate
// store.
PreferenceDomain* DomainFor(std::string_view domain) {
    const std::string folder = FindFolder(FolderKind::UserPreferences, false);
    if (folder.empty()) return nullptr;
    static auto* domains = new std::map<std::string, std::unique_ptr<PreferenceDomain>>;
    const std::string key = folder + "/" + std::string(domain);
    std::lock_guard<std::mutex> lock(g_domainsMutex);
    auto& slot = (*domains)[key];
    if (!slot) slot = std::make_unique<PreferenceDomain>(std::string(domain), folder);
    return slot.get();
}

}  // namespace

std::optional<PlistValue> CopyPreferenceValue(std::string_view key, std::string_view domain) {
    PreferenceDomain* store = DomainFor(domain);
    return store ? store->value(key) : std::nullopt;
}

bool SetPreferenceValue(std::string_view key, const PlistValue* value, std::string_view domain) {
    const PreferenceChange change{key, value};
    return SetPreferenceValues(std::span(&change, 1), domain);
}

bool SetPreferenceValues(std::span<const PreferenceChange> changes, std::string_view domain) {
    PreferenceDomain* store = DomainFor(domain);
    if (!store) errno = ENOENT;
    return store && store->setValues(changes);
}

std::string PreferenceFilePath(std::string_view domain) {
    PreferenceDomain* store = DomainFor(domain);
    return store ? store->path() : std::string();
}

void SynchronizePreferences(std::string_view domain) {
    if (PreferenceDomain* store = DomainFor(domain)) store->synchronize();
}

}  // namespace platform::mac
