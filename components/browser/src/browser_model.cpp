/*
 * Holds the displayed folder, its selection and the host's registrations, and tells the host what
 * changes. Choosing a category or folder leads to Scan, which rebuilds the file list, clears the
 * selection, refreshes the panel and notifies the scan-complete handlers. Clicks and events take
 * the opposite way: the registration is copied under mutex_, then called with the mutex free, so
 * the host may register or unregister from inside its callback. The panel is optional, and panel_
 * stays null until LoadView succeeds.
 */
#include "browser_model.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <thread>

#include "browser_panel.h"
#include "platform/mac/folders.h"
#include "platform/mac/preferences.h"
#include "qim/pc/utf.h"
#include "qim/timer.h"

namespace browser {

using namespace Tarvel;

namespace {

std::string LowerExtension(const std::string& name) {
    const auto dot = name.find_last_of('.');
    // A leading dot starts a hidden name and no extension: ".jpg" gives "", while "a.b.JPG" gives
    // "jpg".
    if (dot == std::string::npos || dot == 0) return {};
    std::string ext = name.substr(dot + 1);
    // The unsigned char parameter matters: tolower is undefined for the negative values that UTF-8
    // bytes can have as plain char.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

bool OneOf(const std::string& ext, std::initializer_list<const char*> list) {
    for (const char* e : list) {
        if (ext == e) return true;
    }
    return false;
}

// The folder of photos shown last is kept in the browser's preferences, as the program keeps
// its folder tree's.
constexpr std::string_view kPreferenceDomain = "com.Zovanta.Gallivo.TvlBrowserComponent";
constexpr std::string_view kLastFolderKey = "LastFolder";

// The folder of photos shown last while it still exists, else the Pictures folder.
std::string StartFolder() {
    const auto stored = platform::mac::CopyPreferenceValue(kLastFolderKey, kPreferenceDomain);
    const std::string* folder = stored ? stored->asString() : nullptr;
    std::error_code error;
    // The error_code form returns false for a folder that is gone or unreadable, where the other
    // form could throw.
    if (folder && std::filesystem::is_directory(*folder, error)) return *folder;
    return platform::mac::FindFolder(platform::mac::FolderKind::Pictures, false);
}

}  // namespace

const char16_t* CategoryId(int category) {
    return category == 1 ? kVideoCategory : kPhotoCategory;
}

bool IsPhotoName(const std::string& name) {
    return OneOf(LowerExtension(name), {"jpg", "jpeg", "jpe", "tif", "tiff", "png", "bmp"});
}

bool IsVideoName(const std::string& name) {
    return OneOf(LowerExtension(name),
                 {"mp4", "mov", "m4v", "avi", "mpg", "mpeg", "m2ts", "mts", "mkv", "wmv"});
}

BrowserModel::BrowserModel(BrowserEnvironment env) : env_(std::move(env)) {}

BrowserModel::~BrowserModel() {
    Shutdown();
}

// --- start and shutdown ---

bool BrowserModel::Start(const BrowserInitRecord& record) {
    // Written before the checks, so a record that is refused can still be inspected.
    env_.WriteInitRecord(&record, sizeof record);
    if (record.size != sizeof(BrowserInitRecord) || env_.FailStart()) return false;
    started_ = true;
    category_ = 0;
    folder_ = StartFolder();
    // Must come before the preset selection, because Scan sizes selected_ and clears every mark.
    // With three files, a preset of "0,5,-" then selects the first file, ignores 5 and sets the
    // pathless item.
    Scan();
    for (const PresetItem& item : env_.PresetSelection()) {
        if (item.index < 0) {
            pathlessSelected_ = true;
        } else if (size_t(item.index) < selected_.size()) {
            selected_[size_t(item.index)] = true;
        }
    }
    if (panel_) panel_->Refresh();
    return true;
}

// May run more than once, as the destructor calls it again: by then started_ is false and the
// lists are empty, so nothing is reported or released twice.
void BrowserModel::Shutdown() {
    if (started_ && !env_.LateClick().empty()) {
        BrowserSelectCallback callback;
        void* user;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            callback = selectCallback_, user = selectUser_;
        }
        const std::u16string path = qim::pc::PathToUtf16(env_.LateClick());
        if (callback) callback(path.c_str(), 1, user);
    }
    panel_.reset();
    std::vector<ITvlEventHandler*> handlers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The handlers are moved out here and released after the lock ends, since Release can run
        // host code that comes back to this model.
        handlers.swap(handlers_);
        selectCallback_ = nullptr, selectUser_ = nullptr;
        route_ = nullptr, routeUser_ = nullptr;
        changeCallback_ = {};
        // A posted timer holds a pointer to this model, so those still waiting must not outlive
        // it.
        for (uint64_t id : postedTimers_) qim::Timers().RemoveLoopTimer(id);
        postedTimers_.clear();
    }
    for (ITvlEventHandler* h : handlers) h->Release();
    started_ = false;
}

// --- folder and category ---

void BrowserModel::SetCategory(int category) {
    if (category != 0 && category != 1) return;
    // The host hears of the change while the old category and folder are still in place. Choosing
    // the current category again skips the callback but still returns to the start folder and
    // rescans.
    if (category != category_) {
        BrowserCallbackRecord change;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            change = changeCallback_;
        }
        if (change.callback)
            change.callback(CategoryId(category_), CategoryId(category), change.user);
    }
    category_ = category;
    folder_ = category == 0 ? StartFolder()
                            : platform::mac::FindFolder(platform::mac::FolderKind::Movies, false);
    Scan();
}

void BrowserModel::SetFolder(const std::string& folder) {
    folder_ = folder;
    Scan();
}

void BrowserModel::OpenFolder(const std::string& folder) {
    SetFolder(folder);
    if (category_ != 0) return;
    const platform::mac::PlistValue value = platform::mac::PlistValue::String(folder_);
    platform::mac::SetPreferenceValue(kLastFolderKey, &value, kPreferenceDomain);
}

bool BrowserModel::CanGoUp() const {
    const std::filesystem::path folder(folder_);
    // The root "/" has no relative part and so no parent to open; "/a" has one, and its parent is
    // "/".
    return !folder_.empty() && folder.has_relative_path();
}

// From "/a/b" this opens "/a". A trailing slash is removed first, because parent_path of "/a/b/"
// is only "/a/b" and the view would stay where it is.
bool BrowserModel::GoUp() {
    if (!CanGoUp()) return false;
    std::filesystem::path folder(folder_);
    // "/a/b/" names the same folder as "/a/b".
    if (!folder.has_filename()) folder = folder.parent_path();
    OpenFolder(folder.parent_path().string());
    return true;
}

// files_ and selected_ run in parallel: index i means the same file in both, so they are always
// replaced together. Indexes taken before a scan mean nothing after it.
void BrowserModel::Scan() {
    files_.clear();
    subfolders_.clear();
    std::error_code error;
    // A folder that cannot be read ends the loop without an exception and leaves the lists empty;
    // an error midway keeps the entries found so far.
    for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        // Kept apart from the loop's error, so one entry whose kind cannot be read is skipped and
        // the listing goes on.
        std::error_code kindError;
        if (it->is_directory(kindError)) {
            subfolders_.push_back(name);
            continue;
        }
        if (!it->is_regular_file(kindError)) continue;
        const bool video = IsVideoName(name);
        if (category_ == 1 ? !video : !IsPhotoName(name)) continue;
        BrowserFile file;
        file.path = it->path().string();
        file.video = video;
        // A name that is no UTF-8 is shown with U+FFFD and still reaches the host whole.
        file.path16 = qim::pc::PathToUtf16(file.path);
        files_.push_back(std::move(file));
    }
    std::sort(subfolders_.begin(), subfolders_.end());
    // Compares bytes, so capitals come first: "B.jpg" stands before "a.jpg".
    std::sort(files_.begin(), files_.end(),
              [](const BrowserFile& a, const BrowserFile& b) { return a.path < b.path; });
    selected_.assign(files_.size(), false);
    pathlessSelected_ = false;
    if (panel_) panel_->Refresh();
    // Sent last, so a handler that asks for the files or the selection gets the new ones.
    Notify(TVL_EVENT_SCAN_FOLDER_COMPLETE, 0, 0, nullptr);
}

// --- selection ---

std::vector<std::optional<size_t>> BrowserModel::SelectionItems() const {
    std::vector<std::optional<size_t>> items;
    for (size_t i = 0; i < selected_.size(); ++i) {
        if (selected_[i]) items.emplace_back(i);
    }
    // The pathless item follows the files: with files 0 and 2 selected the result is 0, 2, empty.
    if (pathlessSelected_) items.emplace_back(std::nullopt);
    return items;
}

// Paths must match exactly, and those not in the displayed folder are ignored. The selection
// callback is not run, since the request comes from the host itself.
void BrowserModel::SelectPaths(const std::vector<std::u16string>& paths, int32_t flag) {
    for (const std::u16string& path : paths) {
        for (size_t i = 0; i < files_.size(); ++i) {
            if (files_[i].path16 == path) selected_[i] = flag != 0;
        }
    }
    if (panel_) panel_->Refresh();
}

void BrowserModel::Click(size_t index) {
    if (index >= files_.size()) return;
    selected_[index] = !selected_[index];
    if (panel_) panel_->Refresh();
    ReportClick(index);
}

void BrowserModel::SetSelected(size_t index, bool selected) {
    // Setting a state the file already has reports nothing, so the host hears only real changes.
    if (index >= files_.size() || selected_[index] == selected) return;
    selected_[index] = selected;
    ReportClick(index);
}

void BrowserModel::ReportClick(size_t index) {
    BrowserSelectCallback callback;
    void* user;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        callback = selectCallback_, user = selectUser_;
    }
    if (!callback) return;
    // The text lives only during the call, as the host expects.
    const std::u16string path = files_[index].path16;
    // Path and state are both read before the call, because a callback that changes the folder
    // replaces files_ and selected_.
    const int32_t value = selected_[index] ? 1 : 0;
    OnReportingThread([&] { callback(path.c_str(), value, user); });
}

void BrowserModel::DoubleClick() {
    BrowserDbClickRoute route;
    void* user;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        route = route_, user = routeUser_;
    }
    if (route) route(user);
}

// The second thread is joined at once, so work may capture the caller's locals by reference. The
// calling thread is blocked meanwhile, and work must not wait for it.
void BrowserModel::OnReportingThread(const std::function<void()>& work) const {
    if (!env_.Threaded()) {
        work();
        return;
    }
    std::thread(work).join();
}

// --- registrations ---

void BrowserModel::SetSelectCallback(BrowserSelectCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(mutex_);
    selectCallback_ = callback, selectUser_ = user;
}

void BrowserModel::SetDbClickRoute(BrowserDbClickRoute route, void* user) {
    std::lock_guard<std::mutex> lock(mutex_);
    route_ = route, routeUser_ = user;
}

void BrowserModel::SetChangeCallback(const BrowserCallbackRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A disabled record is stored as an empty one, which lets SetCategory test the callback
    // pointer alone.
    changeCallback_ = record.enable ? record : BrowserCallbackRecord{};
}

void BrowserModel::AddHandler(ITvlEventHandler* handler) {
    if (!handler) return;
    // The list owns this reference until RemoveHandler or Shutdown gives it back. A handler added
    // twice is held, and notified, twice.
    handler->AddRef();
    std::lock_guard<std::mutex> lock(mutex_);
    handlers_.push_back(handler);
}

bool BrowserModel::RemoveHandler(ITvlEventHandler* handler) {
    if (!handler) return false;
    unsigned long wanted = 0;
    handler->GetID(&wanted);
    ITvlEventHandler* removed = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
            unsigned long id = 0;
            int equal = 0;
            // The event id is compared first, so Compare is asked only of handlers for the same
            // event. Both calls run under mutex_ and must not reach back into the registrations.
            if ((*it)->GetID(&id) >= 0 && id == wanted && (*it)->Compare(handler, &equal) >= 0 &&
                equal) {
                removed = *it;
                handlers_.erase(it);
                break;
            }
        }
    }
    // Released outside the lock, as this may be the last reference and the handler's clean-up may
    // call the model.
    if (removed) removed->Release();
    return removed != nullptr;
}

void BrowserModel::Notify(uint32_t eventId, uint32_t code, int32_t value, ITvlEventParam* param) {
    std::vector<ITvlEventHandler*> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (ITvlEventHandler* h : handlers_) {
            unsigned long id = 0;
            if (h->GetID(&id) >= 0 && id == eventId) {
                // The extra reference keeps a handler alive through the loop below even if it, or
                // one before it, unregisters it.
                h->AddRef();
                targets.push_back(h);
            }
        }
    }
    if (targets.empty()) return;
    OnReportingThread([&] {
        for (ITvlEventHandler* h : targets) h->Notify(code, value, param);
    });
    for (ITvlEventHandler* h : targets) h->Release();
}

void BrowserModel::PostNotify(uint32_t eventId, uint32_t code, int32_t value) {
    // The timer's work needs its own id to strike it from postedTimers_, but the id is known only
    // after installation. The shared cell is captured first and filled when InstallLoopTimer
    // returns.
    auto id = std::make_shared<uint64_t>(0);
    *id = qim::Timers().InstallLoopTimer(0, 0, [this, id, eventId, code, value] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            postedTimers_.erase(*id);
        }
        Notify(eventId, code, value, nullptr);
    });
    std::lock_guard<std::mutex> lock(mutex_);
    postedTimers_.insert(*id);
}

// --- library ---

int32_t BrowserModel::FileId(const std::u16string& path) const {
    // 0 stands for a path not in the library; real ids start at 1.
    const auto it = library_.find(path);
    return it == library_.end() ? 0 : it->second;
}

void BrowserModel::AddToLibrary(const std::u16string& path) {
    // Paths count only between BeginAdd and EndAdd; outside that span they are dropped.
    if (adding_) pendingAdds_.push_back(path);
}

void BrowserModel::EndAdd() {
    for (const std::u16string& path : pendingAdds_) {
        // A known path keeps its id, since ratings are stored by id and a new one would lose them.
        // Adding a, b, a to an empty library gives a 1 and b 2.
        if (!library_.count(path)) library_[path] = nextFileId_++;
    }
    pendingAdds_.clear();
    adding_ = false;
}

int32_t BrowserModel::Rating(int32_t fileId) const {
    const auto it = ratings_.find(fileId);
    return it == ratings_.end() ? TVL_RATING_NONE : it->second;
}

// Photos and videos are both accepted, whichever category is displayed.
int32_t BrowserModel::AllowInsert(const std::u16string& path) const {
    std::string utf8;
    if (!qim::pc::Utf16ToPath(path, utf8)) return 0;
    std::error_code error;
    if (!std::filesystem::is_regular_file(utf8, error)) return 0;
    return IsPhotoName(utf8) || IsVideoName(utf8) ? 1 : 0;
}

// --- view ---

bool BrowserModel::LoadView(qim::Panel* host) {
    if (!host) return false;
    auto panel = std::make_unique<BrowserPanel>(*this);
    if (!panel->Build(*host)) return false;
    // Replaces the former panel only once the new one is built, so a failed Build leaves the
    // present view in place.
    panel_ = std::move(panel);
    panel_->Refresh();
    return true;
}

void BrowserModel::ShowView(bool show) {
    if (panel_) panel_->Show(show);
}

}  // namespace browser
