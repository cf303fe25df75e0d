// The browser's Tarvel objects. Each holds the shared model; every call is logged when the
// test log is on (see browser_environment.h).
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "browser_model.h"

namespace browser {

using Tarvel::ITvlUnknown;
using Tarvel::TVL_GUID;
using Tarvel::TvlResult;

// B: the component the host creates through MyDllGetClassObject.
class BrowserComponent final : public Tarvel::ITvlBrowserComponent,
                               public Tarvel::ITvlBrowserInterFunction,
                               public Tarvel::CTvlUnknown {
public:
    // Creates the model at once, but only Initialize starts it.
    BrowserComponent();
    ~BrowserComponent() override;
    TVL_FORWARD_UNKNOWN
    TvlResult DefaultQueryInterface(const TVL_GUID& iid, void** out) override;

    TvlResult Initialize(Tarvel::BrowserInitRecord* record) override;
    TvlResult Uninitialize() override;
    TvlResult Show(int32_t show, int32_t, int32_t) override;
    TvlResult GetFramework(Tarvel::ITvlFramework** out) override;
    TvlResult SetDisplayDbClickRoute(int32_t, Tarvel::BrowserDbClickRoute route,
                                     void* user) override;
    // Takes kBrowserEnumSelection or kBrowserEnumDisplayedFolder; another kind gives
    // TVL_E_NOINTERFACE and leaves `out` untouched.
    TvlResult GetEnumerator(int32_t kind, Tarvel::ITvlEnumerator** out) override;
    TvlResult AfterShow() override;
    TvlResult LoadView(qim::Panel* panel) override;
    // Keeps one target at a time: a new one replaces the old, and null only clears it.
    TvlResult RegisterDragTarget(Tarvel::ITvlDropTarget* target, int32_t flags) override;
    // What `data` must point to depends on the command: a BrowserCallbackRecord for
    // kBrowserCommandCallback, a null-terminated UTF-16 id for kBrowserCommandCategory. Null is
    // refused for both.
    TvlResult Command(int32_t command, const void* data, int32_t flags) override;

    // Components alive in this bundle (MyDllCanUnloadNow).
    static int32_t Instances();

private:
    // Shared with the framework and enumerator objects handed out from here, so the model can
    // outlive this component.
    std::shared_ptr<BrowserModel> model_;
    // Owns one reference, taken in RegisterDragTarget and given back when the target is replaced,
    // in Uninitialize or in the destructor. Null when no target is registered.
    Tarvel::ITvlDropTarget* dropTarget_ = nullptr;
};

// F: events, commands, the display manager and the library.
class BrowserFramework final : public Tarvel::ITvlFramework, public Tarvel::CTvlUnknown {
public:
    explicit BrowserFramework(std::shared_ptr<BrowserModel> model) : model_(std::move(model)) {}
    TVL_FORWARD_UNKNOWN
    TvlResult SendEvent(uint32_t eventId, uint32_t code, int32_t value,
                        Tarvel::ITvlEventParam* param) override;
    TvlResult PostEvent(uint32_t eventId, uint32_t code, int32_t value,
                        Tarvel::ITvlEventParam* param) override;
    TvlResult GetCommand(Tarvel::ITvlCommand** out) override;
    // Each call makes a new manager with one reference, which the caller must release.
    TvlResult GetDisplayManager(ITvlUnknown** out) override;
    TvlResult GetLibrary(ITvlUnknown** out) override;
    TvlResult AddEventHandler(Tarvel::ITvlEventHandler* handler) override;
    TvlResult RemoveEventHandler(Tarvel::ITvlEventHandler* handler) override;
    // Returns the format code itself in place of a status.
    TvlResult GetDragDropFormat() override;

private:
    std::shared_ptr<BrowserModel> model_;
};

// X: command lines ("-full \"<folder>\"" shows a folder).
class BrowserCommand final : public Tarvel::ITvlCommand, public Tarvel::CTvlUnknown {
public:
    explicit BrowserCommand(std::shared_ptr<BrowserModel> model) : model_(std::move(model)) {}
    TVL_FORWARD_UNKNOWN
    TvlResult Execute(int32_t flags, const char16_t* command) override;

private:
    std::shared_ptr<BrowserModel> model_;
};

// D: answers IID_ITvlDisplayManager2 and gives the current view.
class BrowserDisplayManager final : public Tarvel::ITvlDisplayManager2, public Tarvel::CTvlUnknown {
public:
    explicit BrowserDisplayManager(std::shared_ptr<BrowserModel> model)
        : model_(std::move(model)) {}
    TVL_FORWARD_UNKNOWN
    TvlResult DefaultQueryInterface(const TVL_GUID& iid, void** out) override;
    // Makes a new BrowserView for each call over the same model, so views obtained at different
    // times act on one selection.
    TvlResult GetCurrentView(ITvlUnknown** view) override;

private:
    std::shared_ptr<BrowserModel> model_;
};

// V: the current view: its preview tip and its selection.
class BrowserView final : public Tarvel::ITvlPreview,
                          public Tarvel::ITvlAssociateSelector,
                          public Tarvel::CTvlUnknown {
public:
    explicit BrowserView(std::shared_ptr<BrowserModel> model) : model_(std::move(model)) {}
    TVL_FORWARD_UNKNOWN
    TvlResult DefaultQueryInterface(const TVL_GUID& iid, void** out) override;
    TvlResult ClosePreviewTip() override;
    TvlResult RegisterSelectCallback(Tarvel::BrowserSelectCallback callback, void* user) override;
    // `paths` is a run of null-terminated strings closed by an empty one, not a single path.
    TvlResult SelectFiles(const char16_t* paths, int32_t value) override;

private:
    std::shared_ptr<BrowserModel> model_;
};

// L: file ids, ratings and whether a file may join the library.
class BrowserLibrary final : public Tarvel::ITvlRatingService,
                             public Tarvel::ITvlLibraryService2,
                             public Tarvel::ITvlLibraryService3,
                             public Tarvel::CTvlUnknown {
public:
    explicit BrowserLibrary(std::shared_ptr<BrowserModel> model) : model_(std::move(model)) {}
    TVL_FORWARD_UNKNOWN
    TvlResult DefaultQueryInterface(const TVL_GUID& iid, void** out) override;
    // Gives one rating to `count` files. The pointer, the count and the range from TVL_RATING_NONE
    // to TVL_RATING_FIVE are checked before the first rating is set.
    TvlResult SetRating(Tarvel::TVL_RATING_TYPE2 rating, const int32_t* fileIds,
                        int32_t count) override;
    // The result is the rating the model holds, not a status.
    TvlResult GetRating(int32_t fileId) override;
    TvlResult BeginAddFiles() override;
    TvlResult AddFiles(Tarvel::LibraryAddRequest* request) override;
    TvlResult EndAddFiles() override;
    // The result is the model's id for the path, or 0 for a null path.
    TvlResult GetFileId(const char16_t* path) override;
    // `flags` is only logged; the answer is the model's, or 0 for a null path.
    TvlResult AllowInsertToLibrary(const char16_t* path, int32_t flags) override;

private:
    std::shared_ptr<BrowserModel> model_;
};

// One file of a list, or an item that cannot tell its path.
class BrowserItem final : public Tarvel::ITvlBrowserItem, public Tarvel::CTvlUnknown {
public:
    BrowserItem(std::shared_ptr<BrowserModel> model, std::optional<BrowserFile> file)
        : model_(std::move(model)), file_(std::move(file)) {}
    TVL_FORWARD_UNKNOWN
    TvlResult GetInfo(void* record, int32_t kind) override;

private:
    std::shared_ptr<BrowserModel> model_;
    // Empty for a selected item that has no index into the model's file list; GetInfo then fails
    // whichever kind is asked for.
    std::optional<BrowserFile> file_;
};

// E: a list taken when the enumerator is made.
class BrowserEnumerator final : public Tarvel::ITvlEnumerator, public Tarvel::CTvlUnknown {
public:
    BrowserEnumerator(std::shared_ptr<BrowserModel> model,
                      std::vector<std::optional<BrowserFile>> items)
        : model_(std::move(model)), items_(std::move(items)) {}
    TVL_FORWARD_UNKNOWN
    TvlResult Next(Tarvel::ITvlBrowserItem** item) override;

private:
    std::shared_ptr<BrowserModel> model_;
    // Holds copies, empty entries included, since the model's list can change between two calls of
    // Next.
    std::vector<std::optional<BrowserFile>> items_;
    // Index of the next entry to hand out. It only grows, so starting over takes a new enumerator.
    size_t next_ = 0;
};

}  // namespace browser
