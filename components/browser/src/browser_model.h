// The browser's state behind all its objects: the displayed folder and its files, the
// selection, the host's registrations (event handlers, selection callback, double-click
// route) and the library of file ids and ratings. UI thread, except where noted.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "browser_environment.h"
#include "gallivo/browser_interfaces.h"
#include "gallivo/browser_records.h"

namespace browser {

struct BrowserFile {
    std::string path;  // UTF-8
    std::u16string path16;
    bool video = false;
};

class BrowserPanel;

class BrowserModel {
public:
    explicit BrowserModel(BrowserEnvironment env);
    ~BrowserModel();
    const BrowserEnvironment& Env() const { return env_; }

    // --- start and shutdown ---
    // Takes the host's start-up record; false when the start fails.
    bool Start(const Tarvel::BrowserInitRecord& record);
    // Reports the late click (test setting), takes the view out of the host, and drops every
    // registration of the host.
    void Shutdown();

    // --- folder and category ---
    // 0 shows photos of the folder last shown (the Pictures folder at first), 1 videos of the
    // Movies folder.
    void SetCategory(int category);
    void SetFolder(const std::string& folder);
    const std::string& Folder() const { return folder_; }
    // The displayed folder's subfolders, by name; they come before the files on screen.
    const std::vector<std::string>& Subfolders() const { return subfolders_; }
    const std::vector<BrowserFile>& Files() const { return files_; }
    // The person opens a folder: it is shown and, for photos, remembered for the next start
    // (a folder the host sets is not).
    void OpenFolder(const std::string& folder);
    // Opens the parent folder; false at the top of the file system.
    bool GoUp();
    bool CanGoUp() const;

    // --- selection ---
    bool IsSelected(size_t index) const { return index < selected_.size() && selected_[index]; }
    // The selection in display order; an empty optional is an item that has no path.
    std::vector<std::optional<size_t>> SelectionItems() const;
    // Selects (flag non-zero) or deselects the listed files of the displayed folder.
    void SelectPaths(const std::vector<std::u16string>& paths, int32_t flag);
    // A click on a file: its selection toggles and the host's selection callback hears of it.
    void Click(size_t index);
    // The selection of a file set (by the keys): the host hears of a change as of a click.
    void SetSelected(size_t index, bool selected);
    // A double click: the host's route runs.
    void DoubleClick();

    // --- the host's registrations (any thread) ---
    void SetSelectCallback(Tarvel::BrowserSelectCallback callback, void* user);
    void SetDbClickRoute(Tarvel::BrowserDbClickRoute route, void* user);
    void SetChangeCallback(const Tarvel::BrowserCallbackRecord& record);
    void AddHandler(Tarvel::ITvlEventHandler* handler);
    // Removes the first handler of the same event that compares equal.
    bool RemoveHandler(Tarvel::ITvlEventHandler* handler);
    // Runs the handlers of the event now (on a second thread with the test setting).
    void Notify(uint32_t eventId, uint32_t code, int32_t value, Tarvel::ITvlEventParam* param);
    // Runs them on a later turn of the host's event loop.
    void PostNotify(uint32_t eventId, uint32_t code, int32_t value);

    // --- library ---
    int32_t FileId(const std::u16string& path) const;
    void BeginAdd() { adding_ = true; }
    void AddToLibrary(const std::u16string& path);
    void EndAdd();
    void SetRating(int32_t fileId, int32_t rating) { ratings_[fileId] = rating; }
    int32_t Rating(int32_t fileId) const;
    int32_t AllowInsert(const std::u16string& path) const;

    // --- view ---
    bool LoadView(qim::Panel* host);
    void ShowView(bool show);

private:
    void Scan();
    void ReportClick(size_t index);
    // Runs `work` here, or on a second thread and waits, as the test setting says.
    void OnReportingThread(const std::function<void()>& work) const;

    BrowserEnvironment env_;
    bool started_ = false;
    int category_ = 0;
    std::string folder_;
    std::vector<std::string> subfolders_;
    std::vector<BrowserFile> files_;
    std::vector<bool> selected_;
    bool pathlessSelected_ = false;

    mutable std::mutex mutex_;  // the registrations below
    Tarvel::BrowserSelectCallback selectCallback_ = nullptr;
    void* selectUser_ = nullptr;
    Tarvel::BrowserDbClickRoute route_ = nullptr;
    void* routeUser_ = nullptr;
    Tarvel::BrowserCallbackRecord changeCallback_{};
    std::vector<Tarvel::ITvlEventHandler*> handlers_;  // one reference each
    std::set<uint64_t> postedTimers_;

    std::map<std::u16string, int32_t> library_;
    int32_t nextFileId_ = 1;
    std::vector<std::u16string> pendingAdds_;
    bool adding_ = false;
    std::map<int32_t, int32_t> ratings_;
    std::unique_ptr<BrowserPanel> panel_;
};

// The category ids the host names them by: 0 photos, 1 videos.
inline constexpr char16_t kPhotoCategory[] = u"14C22222-2218-408f-8AB7-A609A38847CB";
inline constexpr char16_t kVideoCategory[] = u"D659C1A1-45CD-4347-A0BB-44619C33920A";
const char16_t* CategoryId(int category);

// Whether a file name's extension is one of the category's (photos or videos).
bool IsVideoName(const std::string& name);
bool IsPhotoName(const std::string& name);

}  // namespace browser
