/*
 * Loads the media browser's bundle, starts one browser object from it and turns the host's calls
 * into calls on that object's interfaces. Nearly all of it hangs on browser_, which Initialize
 * sets and UninitMediaService clears; without it, calls do nothing or give their fallback answer.
 * Stopping takes the callbacks back before the browser goes, and the loaded bundle stays for a
 * later start. In the other direction, clicks and finished folder scans arrive through static
 * callbacks or event handlers and leave as messages to the host window.
 */
#include "media_service.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <new>

#include "platform/mac/atomic_file.h"
#include "platform/mac/bundle.h"
#include "platform/mac/folders.h"
#include "qim/pc/utf.h"
#include "qim/pc/wformat.h"
#include "qim/pc/wstring.h"
#include "qim/window/application.h"
#include "tarvel/tvl_class_factory.h"

namespace solvik {

using namespace Tarvel;

namespace {

std::atomic<int32_t> g_instances{0};

constexpr char kBrowserBundle[] = "Zovanta/Gallivo/TvlBrowserComponent.bundle";
constexpr size_t kMaxSupportPathBytes = 1023;
constexpr char16_t kConfigName[] = u"QUVConfigure.xml";
constexpr char16_t kBrowserConfigName[] = u"QUVBrowserConfig.xml";
constexpr char16_t kPhotoCategory[] = u"14C22222-2218-408f-8AB7-A609A38847CB";
constexpr char16_t kVideoCategory[] = u"D659C1A1-45CD-4347-A0BB-44619C33920A";
constexpr size_t kCommandChars = 1024;

// One reference to a browser object, taken from an out-parameter and released at scope end.
template <class T>
class Owned {
public:
    Owned() = default;
    // A copy would release the same single reference a second time.
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    // A return half-way through a chain of queries thus gives back the references got so far.
    ~Owned() {
        if (object_) object_->Release();
    }
    T** put() { return &object_; }
    void** put_void() { return reinterpret_cast<void**>(&object_); }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Empties the owner, so the reference passes to the caller; Initialize keeps the browser this
    // way.
    T* release() {
        T* out = object_;
        object_ = nullptr;
        return out;
    }

private:
    T* object_ = nullptr;
};

// Copies `text` into a 260-unit field; false (nothing written) when it does not fit whole.
bool CopyWhole(char16_t (&field)[kBrowserTextChars], const std::u16string& text) {
    // Equal is already too long, because the ending zero needs a unit: the longest text that fits
    // has 259.
    if (text.size() >= kBrowserTextChars) return false;
    std::memcpy(field, text.data(), text.size() * sizeof(char16_t));
    field[text.size()] = 0;
    return true;
}

// Joins a folder and a name with one '/' between them.
std::u16string PathAppend(const std::u16string& folder, const char16_t* name) {
    std::u16string out = folder;
    // An empty folder yields the bare name, not a path from the root.
    if (!out.empty() && out.back() != u'/') out += u'/';
    return out + name;
}

// <user Application Support>/Zovanta/Quillora5, made when missing.
std::string UserDataFolder() {
    const std::string support =
        platform::mac::FindFolder(platform::mac::FolderKind::UserApplicationSupport, true);
    // An empty result stands for failure, here and when the folder cannot be made; FillInitRecord
    // then refuses the start.
    if (support.empty()) return {};
    const std::string folder = support + "/Zovanta/Quillora5";
    return platform::mac::MakeFolders(folder) ? folder : std::string();
}

// The browser installed for all users; without one there, the one the application ships in its
// SharedSupport. Empty when the all-users folder's path is too long to hand on.
std::string BrowserBundlePath(const std::string& contentsFolder) {
    const std::string local =
        platform::mac::FindFolder(platform::mac::FolderKind::LocalApplicationSupport, true);
    if (local.empty() || local.size() > kMaxSupportPathBytes) return {};
    const std::string installed = local + "/" + kBrowserBundle;
    // With the error code the check does not throw for a file system error; such an error counts
    // as not installed and leads to the shipped copy.
    std::error_code error;
    if (std::filesystem::exists(installed, error)) return installed;
    // The folder must end in '/', as nothing is put between the two parts; InitMediaService adds
    // it.
    return contentsFolder + "SharedSupport/" + kBrowserBundle;
}

}  // namespace

CMediaService::CMediaService() {
    ++g_instances;
}

CMediaService::~CMediaService() {
    // The browser's code lives in the library, so the browser has to be released before the
    // library is.
    UninitMediaService();
    if (library_) qim::pc::QimFreeLibrary(library_);
    --g_instances;
}

int32_t CMediaService::Instances() {
    return g_instances.load();
}

int32_t CMediaService::QueryInterface(const GUID& iid, void** out) {
    // The one interface answered. For another id *out is not written, and a null out goes
    // unnoticed since the id is tested first.
    if (!(iid == IID_IDRMediaService)) return DR_E_NOINTERFACE;
    if (!out) return DR_E_POINTER;
    *out = static_cast<IDRMediaService*>(this);
    AddRef();
    return DR_S_OK;
}

int32_t CMediaService::AddRef() {
    return ++count_;
}

int32_t CMediaService::Release() {
    // The new count is kept in a local because the member is gone after the delete, and because
    // another thread may change it in between.
    const int32_t now = --count_;
    if (now == 0) delete this;
    return now;
}

// --- start and stop ---

int32_t CMediaService::InitMediaService(qim::Window* window, const char16_t* title, int32_t) {
    try {
        const auto main = platform::mac::MainBundle();
        if (!main) return 0;
        return Initialize(window, title, main->contentsFolder() + "/");
    } catch (const std::bad_alloc&) {
        // Running out of memory ends as 0 like other failed starts, so the host falls back to its
        // own folder view instead of meeting the exception.
        return 0;
    }
}

int32_t CMediaService::Initialize(qim::Window* window, const char16_t* title,
                                  const std::string& contentsFolder) {
    if (browser_) UninitMediaService();  // a second start replaces the first browser
    // The window must be an open window of the toolkit this code reaches: a host that does not
    // share its toolkit with plug-ins would never hear of a click, so it keeps its folder view.
    if (window && qim::Application::Get().FindWindow(window->GetId()) != window) return 0;
    // Loaded on the first start and kept through stops and restarts; only the destructor lets it
    // go.
    if (!library_) {
        const std::string bundle = BrowserBundlePath(contentsFolder);
        if (bundle.empty()) return 0;
        library_ = qim::pc::QimLoadLibrary(bundle);
        if (!library_) return 0;
    }
    auto factory = reinterpret_cast<MyDllGetClassObjectProc>(
        qim::pc::QimGetProcAddress(library_, "MyDllGetClassObject"));
    if (!factory) return 0;
    Owned<ITvlBrowserComponent> browser;
    // A result that is not negative does not suffice: the pointer must have been filled in as
    // well.
    if (factory(CLSID_TvlBrowserComponent, IID_ITvlBrowserComponent, browser.put_void()) < 0 ||
        !browser)
        return 0;

    auto record = std::make_unique<BrowserInitRecord>();
    // The zeroing is relied upon: fields that are not set stay 0, and the title gets its ending
    // zero from here.
    std::memset(record.get(), 0, sizeof(BrowserInitRecord));
    if (!FillInitRecord(*record, window, title, contentsFolder)) return 0;  // never a cut path
    browser_ = browser.release();
    if (browser_->Initialize(record.get()) < 0)
        return 0;  // the browser stays held until un-initialised

    // Hooked up only once the browser has initialised, as the framework is reached through it.
    ChangeEventHandlers(true);
    SendCallbackRecord(true);
    InitQimWindMessage(window);
    return 1;
}

bool CMediaService::FillInitRecord(BrowserInitRecord& record, qim::Window* window,
                                   const char16_t* title, const std::string& contentsFolder) {
    record.size = sizeof(BrowserInitRecord);
    record.hostBundle = 0;
    record.hostWindow = window;
    if (title) {
        const std::u16string_view text(title);
        // The title may be cut, to 259 units, since it is only text to show. The paths below must
        // fit whole or the start fails, as a cut path would name another place.
        const size_t units = qim::pc::Utf16PrefixLength(text, kBrowserTextChars - 1);
        std::memcpy(record.title, text.data(), units * sizeof(char16_t));
    }
    const std::string dataFolder = UserDataFolder();
    std::u16string dataFolder16, contents16;
    if (dataFolder.empty() || !qim::pc::Utf8ToUtf16(dataFolder, dataFolder16) ||
        !qim::pc::Utf8ToUtf16(contentsFolder, contents16)) {
        return false;
    }
    // The first configuration goes as a bare name, the browser's as a full path: "/A/Contents/"
    // becomes "/A/Contents/QUVBrowserConfig.xml". The limit of 259 units holds for the joined path
    // too, so a contents folder that fits by itself can still fail here.
    if (!CopyWhole(record.dataFolder, dataFolder16) ||
        !CopyWhole(record.contentsFolder, contents16) ||
        !CopyWhole(record.configName, kConfigName) ||
        !CopyWhole(record.browserConfigPath, PathAppend(contents16, kBrowserConfigName))) {
        return false;
    }
    record.word2 = 0xFFFF;
    return true;
}

// Adds or removes the three event handlers. The objects made for adding are not remembered:
// removal builds new ones from the same member, object and event, so both directions must go
// through this one table.
void CMediaService::ChangeEventHandlers(bool add) {
    Owned<ITvlFramework> framework;
    if (browser_->GetFramework(framework.put()) < 0) return;
    struct Binding {
        TvlResult (CMediaService::*member)(unsigned int, int32_t, ITvlEventParam*);
        uint32_t event;
    };
    const Binding bindings[] = {
        {&CMediaService::sFileChangeRating, TVL_EVENT_RATING_CHANGED},
        {&CMediaService::sFileChange, TVL_EVENT_FILE_CHANGED},
        {&CMediaService::sScanFolderComplete, TVL_EVENT_SCAN_FOLDER_COMPLETE},
    };
    for (const Binding& b : bindings) {
        auto* handler = new (std::nothrow) CTvlEvetnHandler(b.member, this, b.event);
        // Without memory for one handler the others are still handled; that one event is skipped.
        if (!handler) continue;
        // Our reference for the call; the framework keeps its own when it adds the handler.
        handler->AddRef();
        if (framework) {
            framework->AddRef();
            if (add) {
                framework->AddEventHandler(handler);
            } else {
                framework->RemoveEventHandler(handler);
            }
            framework->Release();
        }
        handler->Release();
    }
}

void CMediaService::SendCallbackRecord(bool enable) {
    Owned<ITvlBrowserInterFunction> functions;
    if (browser_->QueryInterface(IID_ITvlBrowserInterFunction, functions.put_void()) < 0 ||
        !functions)
        return;
    // The same function and object are named when switching on and off; only the flag differs. The
    // object goes along as the user pointer, so this has to be switched off before the object
    // dies.
    const BrowserCallbackRecord record{sizeof(BrowserCallbackRecord), enable ? 1u : 0u,
                                       &CMediaService::sChangeVideoPhoto, this};
    functions->Command(kBrowserCommandCallback, &record, 0);
}

int32_t CMediaService::UninitMediaService() {
    // Nothing to undo counts as done, so the destructor can call this after the host already has.
    if (!browser_) return 1;
    // The handlers and the callback go first, while browser_ still leads to the framework and its
    // interfaces; after Uninitialize and Release there would be no way to reach them.
    ChangeEventHandlers(false);
    SendCallbackRecord(false);
    // The exchange takes the pointer out in one step, so it is released once, and a click arriving
    // from now on finds null and is dropped.
    if (ITvlAssociateSelector* selector = selector_.exchange(nullptr)) selector->Release();
    browser_->Uninitialize();
    browser_->Release();
    browser_ = nullptr;
    return 1;
}

// --- showing and listing ---

int32_t CMediaService::Show(bool show) {
    if (!browser_) return 0;
    const TvlResult result = browser_->Show(show ? 1 : 0, 0, 0);
    // Follows a show but not a hide, and has no part in the answer.
    if (show) browser_->AfterShow();
    return result >= 0 ? 1 : 0;
}

// Walks one of the browser's lists until Next fails or answers 1, and returns how many paths were
// read. An item whose path cannot be read is passed over: five items with one such give 4. A null
// callback still counts. The path handed to the callback lies in a buffer that the next item
// overwrites, so the callback must copy what it wants to keep.
int32_t CMediaService::WalkItems(int32_t kind, MediaPathCallback callback, void* user,
                                 bool readThumbnails) {
    if (!browser_) return 0;
    Owned<ITvlEnumerator> items;
    if (browser_->GetEnumerator(kind, items.put()) < 0 || !items) return 0;
    Owned<ITvlBrowserItem> item;
    auto path = std::make_unique<BrowserPathRecord>();
    auto thumb = readThumbnails ? std::make_unique<BrowserThumbRecord>() : nullptr;
    int32_t count = 0;
    for (;;) {
        const TvlResult next = items->Next(item.put());
        if (next < 0 || next == 1) break;
        if (!item) continue;
        // The buffer is used for all items, so it is cleared to keep the tail of a longer path out
        // of the next one.
        std::memset(path.get(), 0, sizeof(BrowserPathRecord));
        path->size = sizeof(BrowserPathRecord);
        if (item->GetInfo(path.get(), kBrowserInfoPath) < 0) continue;
        // Ends the text even if the browser filled the field without a zero.
        path->path[1023] = 0;
        if (thumb) {
            std::memset(thumb.get(), 0, sizeof(BrowserThumbRecord));
            thumb->size = sizeof(BrowserThumbRecord);
            item->GetInfo(thumb.get(), kBrowserInfoThumbnail);
        }
        if (callback) callback(path->path, user);
        ++count;
    }
    return count;
}

int32_t CMediaService::GetSelectedPictures(MediaPathCallback callback, void* user) {
    return WalkItems(kBrowserEnumSelection, callback, user, false);
}

int32_t CMediaService::GetFolderPicturesInSort(MediaPathCallback callback, void* user) {
    return WalkItems(kBrowserEnumDisplayedFolder, callback, user, false);
}

// The callback's arguments are not settled by any caller: the records are read and it is not
// called.
int32_t CMediaService::GetThumbnailInfo(MediaThumbnailCallback, void*) {
    if (!browser_) return 0;
    // WalkItems gives 0 both for an empty selection and for a list that cannot be had. This
    // separate request tells them apart, so an empty selection still answers 1.
    Owned<ITvlEnumerator> probe;
    if (browser_->GetEnumerator(kBrowserEnumSelection, probe.put()) < 0 || !probe) return 0;
    WalkItems(kBrowserEnumSelection, nullptr, nullptr, true);
    return 1;
}

void CMediaService::SetDisplayDbClickRoute(MediaDbClickRoute route, void* user) {
    // Without a browser the route is dropped, not remembered, so the host must set it after a
    // successful start, and again after a restart. The same goes for the panel and the drag target
    // below.
    if (browser_) browser_->SetDisplayDbClickRoute(0, route, user);
}

void CMediaService::LoadMediaService(qim::Panel* panel) {
    if (browser_) browser_->LoadView(panel);
}

void CMediaService::RegisterMediaDragTarget(ITvlDropTarget* target, int32_t flags) {
    if (browser_) browser_->RegisterDragTarget(target, flags);
}

// --- the browser's library ---

namespace {

// The library's services as the file-id road reaches them; `last` is the last result seen.
struct LibraryRoad {
    // Members are destroyed in reverse order, so the services are released before the library they
    // came from, and the library before the framework.
    Owned<ITvlFramework> framework;
    Owned<ITvlUnknown> library;
    Owned<ITvlRatingService> rating;
    Owned<ITvlLibraryService2> service2;
    // Begins as a failure, so that a road without a browser reports one.
    TvlResult last = TVL_E_FAIL;

    // The library and its rating service.
    bool Open(ITvlBrowserComponent* browser) {
        if (!browser) return false;
        if ((last = browser->GetFramework(framework.put())) < 0 || !framework) return false;
        if ((last = framework->GetLibrary(library.put())) < 0 || !library) return false;
        if ((last = library->QueryInterface(IID_ITvlRatingService, rating.put_void())) < 0 ||
            !rating)
            return false;
        return true;
    }

    // ... and its file ids.
    bool OpenFileIds(ITvlBrowserComponent* browser) {
        if (!Open(browser)) return false;
        if ((last = library->QueryInterface(IID_ITvlLibraryService2, service2.put_void())) < 0 ||
            !service2)
            return false;
        return true;
    }

    // The file's id, adding it to the library when it has none; 0 when that fails.
    int32_t FileId(const char16_t* path) {
        if (!path) return 0;
        // Zero means the library does not know the file. A negative result is an error and is
        // returned as it is, without trying to add the file, which is why callers test for id <=
        // 0.
        int32_t id = last = service2->GetFileId(path);
        if (id != 0) return id;
        auto file = std::make_unique<LibraryFileRecord>();
        std::memset(file.get(), 0, sizeof(LibraryFileRecord));
        file->size = sizeof(LibraryFileRecord);
        const size_t length = qim_wcslen(path);
        // Equal is too long as well: the path must leave a unit for the zero that the cleared
        // record supplies.
        if (length >= std::size(file->path)) return 0;
        std::memcpy(file->path, path, length * sizeof(char16_t));
        LibraryAddRequest request;
        std::memset(&request, 0, sizeof request);
        request.size = sizeof(LibraryAddRequest);
        request.fileCount = 1;
        request.files = file.get();
        // The adding is enclosed in a begin and an end call, and its own results are not looked
        // at: the second lookup decides whether the file is now known.
        service2->BeginAddFiles();
        service2->AddFiles(&request);
        service2->EndAddFiles();
        return last = service2->GetFileId(path);
    }
};

}  // namespace

int32_t CMediaService::AddRating(const char16_t* path, TVL_RATING_TYPE2 rating) {
    LibraryRoad road;
    if (!road.OpenFileIds(browser_)) return road.last;
    // The lookup adds an unknown file, so a file can be rated before the library has seen it.
    int32_t id = road.FileId(path);
    if (id <= 0) return road.last;
    return road.rating->SetRating(rating, &id, 1);
}

int32_t CMediaService::QueryRating(const char16_t* path, TVL_RATING_TYPE2* out) {
    LibraryRoad road;
    if (!road.OpenFileIds(browser_)) return road.last;
    // Asking has a side effect: a file the library does not know is added by the lookup.
    const int32_t id = road.FileId(path);
    if (id <= 0) return road.last;
    if (road.last >= 0 && out) {
        // The rating comes back as the result itself, so *out and the return value carry the same
        // number.
        road.last = road.rating->GetRating(id);
        *out = static_cast<TVL_RATING_TYPE2>(road.last);
    }
    return road.last;
}

int32_t CMediaService::QueryFileID(const char16_t* path) {
    LibraryRoad road;
    if (!road.OpenFileIds(browser_)) return 0;
    const int32_t id = road.FileId(path);
    // Error codes are folded into 0, so a positive answer is an id. As above, the lookup may have
    // added the file.
    return id > 0 ? id : 0;
}

int32_t CMediaService::AllowInsertToLibrary(const char16_t* path) {
    LibraryRoad road;
    // Open is enough because no file id is needed, so this question does not add the file, unlike
    // the three methods above.
    if (!road.Open(browser_)) return 0;
    Owned<ITvlLibraryService3> service3;
    if (road.library->QueryInterface(IID_ITvlLibraryService3, service3.put_void()) < 0 || !service3)
        return 0;
    return service3->AllowInsertToLibrary(path, 0);
}

// --- events through the framework ---

int32_t CMediaService::PostEvent(uint32_t eventId, uint32_t code, int32_t value) {
    // With no browser or no framework the event is dropped, and the answer is 1 all the same.
    // SendEvent follows the same path and differs in the framework method it ends in.
    Owned<ITvlFramework> framework;
    if (browser_ && browser_->GetFramework(framework.put()) >= 0 && framework)
        framework->PostEvent(eventId, code, value, nullptr);
    return 1;
}

int32_t CMediaService::SendEvent(uint32_t eventId, uint32_t code, int32_t value) {
    Owned<ITvlFramework> framework;
    if (browser_ && browser_->GetFramework(framework.put()) >= 0 && framework)
        framework->SendEvent(eventId, code, value, nullptr);
    return 1;
}

int32_t CMediaService::GetDragDropFormat() {
    Owned<ITvlFramework> framework;
    if (!browser_ || browser_->GetFramework(framework.put()) < 0 || !framework) return 0;
    return framework->GetDragDropFormat();
}

// --- the current view: clicks, selection, preview ---

ITvlUnknown* CMediaService::CurrentView() {
    // The road runs from the browser through the framework and the display manager to its second
    // interface, then to the view; a missing link gives null. The view's reference passes to the
    // caller, and both callers put it straight into an Owned.
    Owned<ITvlFramework> framework;
    Owned<ITvlUnknown> manager;
    Owned<ITvlDisplayManager2> manager2;
    ITvlUnknown* view = nullptr;
    if (!browser_ || browser_->GetFramework(framework.put()) < 0 || !framework) return nullptr;
    if (framework->GetDisplayManager(manager.put()) < 0 || !manager) return nullptr;
    if (manager->QueryInterface(IID_ITvlDisplayManager2, manager2.put_void()) < 0 || !manager2)
        return nullptr;
    if (manager2->GetCurrentView(&view) < 0) return nullptr;
    return view;
}

int32_t CMediaService::RegisterSetSelectedCallBack() {
    Owned<ITvlUnknown> view;
    *view.put() = CurrentView();
    if (!view) return 0;
    ITvlAssociateSelector* selector = nullptr;
    if (view->QueryInterface(IID_ITvlAssociateSelector, reinterpret_cast<void**>(&selector)) < 0 ||
        !selector)
        return 0;
    // Stored before the callback is registered, because sSetClickFile drops clicks while selector_
    // is null. A repeated call replaces the selector of an earlier view and releases it.
    if (ITvlAssociateSelector* old = selector_.exchange(selector)) old->Release();
    selector->RegisterSelectCallback(&CMediaService::sSetClickFile, this);
    return 1;
}

void CMediaService::SelectFiles(const char16_t* paths, int32_t flag) {
    // Does nothing until RegisterSetSelectedCallBack has stored a selector, or after a stop has
    // taken it away.
    if (ITvlAssociateSelector* selector = selector_.load()) selector->SelectFiles(paths, flag);
}

void CMediaService::ClosePreviewTips() {
    Owned<ITvlUnknown> view;
    *view.put() = CurrentView();
    if (!view) return;
    Owned<ITvlPreview> preview;
    if (view->QueryInterface(IID_ITvlPreview, preview.put_void()) >= 0 && preview)
        preview->ClosePreviewTip();
}

// --- category and folder ---

int32_t CMediaService::SetGategory(int32_t category) {
    // The value is checked because the choice below takes whatever is not 0 as videos.
    if (!browser_ || (category != 0 && category != 1)) return 0;
    Owned<ITvlBrowserInterFunction> functions;
    if (browser_->QueryInterface(IID_ITvlBrowserInterFunction, functions.put_void()) < 0 ||
        !functions)
        return 0;
    functions->Command(kBrowserCommandCategory, category == 0 ? kPhotoCategory : kVideoCategory, 0);
    return 0;
}

int32_t CMediaService::SetFolder(const char16_t* folder) {
    // The folder goes between double quotes: one inside it would end the argument early.
    if (!folder || qim_wcschr(folder, u'"')) return 1;
    // The folder "/Clips" becomes -full "/Clips". The wrapping takes 8 units and the ending zero
    // one more, so a folder of up to 1015 units fits.
    char16_t command[kCommandChars];
    if (qim_swprintf(command, kCommandChars, u"-full \"%s\"", folder) < 0)
        return 1;  // never a cut command
    Owned<ITvlFramework> framework;
    Owned<ITvlCommand> commands;
    if (!browser_ || browser_->GetFramework(framework.put()) < 0 || !framework) return 1;
    if (framework->GetCommand(commands.put()) < 0 || !commands) return 1;
    commands->Execute(0, command);
    return 0;
}

// --- callbacks from the browser (any thread) ---

int32_t CMediaService::sSetClickFile(const char16_t* path, int32_t value, void* user) {
    auto* self = static_cast<CMediaService*>(user);
    // The object arrives as the user pointer given at registration. A null selector_ means that
    // the service was stopped or not yet registered, and the click is ignored.
    if (self && self->selector_.load()) self->SendOrPostText(MediaFileClickedMessage, path, value);
    return 0;
}

int32_t CMediaService::sChangeVideoPhoto(const char16_t*, const char16_t*, void*) {
    return 0;
}

TvlResult CMediaService::sScanFolderComplete(unsigned int, int32_t, ITvlEventParam*) {
    // On the UI thread the window is told at once. From another thread the message is posted, so
    // the window handles it on its own thread and the browser's thread does not wait for it.
    if (OnUiThread()) {
        SendMessage(ScanFolderCompleteMessage, 0, 0);
    } else {
        PostMessage(ScanFolderCompleteMessage, 0, 0);
    }
    return 0;
}

// Registered like the scan event, but it passes nothing on to the host; the rating handler below
// does the same.
TvlResult CMediaService::sFileChange(unsigned int, int32_t, ITvlEventParam*) {
    return 0;
}

TvlResult CMediaService::sFileChangeRating(unsigned int, int32_t, ITvlEventParam*) {
    return 0;
}

}  // namespace solvik
