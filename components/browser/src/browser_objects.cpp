/*
 * Implements the counted objects through which a host drives the browser, each a thin front over
 * one shared BrowserModel. The host starts at BrowserComponent, gets a BrowserFramework from it,
 * and from there reaches the command, library and display manager objects, the last of which leads
 * to the view. Enumerators come straight from the component and hand out items one at a time. A
 * typical method logs the call, checks its arguments and turns the rest into a model call. The
 * environment's Offers() decides which objects and optional interfaces the host can get, so a
 * refusal can depend on the process and not only on the arguments.
 */
#include "browser_objects.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "qim/pc/utf.h"
#include "thumbnails.h"

namespace browser {

using namespace Tarvel;

namespace {

// Counts live BrowserComponent objects only: the constructor adds one and the destructor takes it
// away. The other objects made here do not count.
std::atomic<int32_t> g_components{0};

constexpr int32_t kDragDropFormat = 0x51464C53;  // 'QFLS': a list of file paths

std::string Utf8(const char16_t* text) {
    std::string out;
    if (text) qim::pc::Utf16ToUtf8(text, out);
    return out;
}

// Folds only A to Z, so other letters must match exactly. The loop stops at the first terminator
// in either text, and the last comparison is true only when both ended there: "ab" against "abc"
// compares a terminator with 'c' and gives false.
bool SameTextNoCase(const char16_t* a, const char16_t* b) {
    for (; *a && *b; ++a, ++b) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
        if (lower(*a) != lower(*b)) return false;
    }
    return *a == *b;
}

// Hands a new object out with one reference; E_FAIL when it could not be made.
template <class Interface, class Object>
TvlResult HandOut(Object* object, Interface** out) {
    // Callers make the object before this check runs, so it has to be deleted here or nobody would
    // own it.
    if (!out) {
        delete object;
        return TVL_E_POINTER;
    }
    *out = nullptr;
    if (!object) return TVL_E_FAIL;
    // The object is counted up before its pointer leaves; that reference belongs to the receiver,
    // who must release it.
    object->AddRef();
    *out = object;
    return TVL_S_OK;
}

// A query answered by one of `ids` (or IID_ITvlUnknown when `unknownAs` is given).
template <class Interface>
bool Answer(Interface* as, const TVL_GUID& id, const TVL_GUID& iid, void** out, TvlResult& result) {
    // Tests one id per call and leaves `result` alone on a mismatch, so a caller can chain several
    // calls and keep its starting TVL_E_NOINTERFACE if none match.
    if (!(iid == id)) return false;
    result = AnswerQueryInterface<Interface>(as, id, iid, out);
    return true;
}

}  // namespace

// --- B ---

BrowserComponent::BrowserComponent()
    : model_(std::make_shared<BrowserModel>(BrowserEnvironment::FromProcess())) {
    ++g_components;
}

// A component dropped without Uninitialize may still hold its drop target, so the reference is
// given back here too.
BrowserComponent::~BrowserComponent() {
    if (dropTarget_) dropTarget_->Release();
    --g_components;
}

int32_t BrowserComponent::Instances() {
    return g_components.load();
}

TvlResult BrowserComponent::DefaultQueryInterface(const TVL_GUID& iid, void** out) {
    TvlResult result = TVL_E_NOINTERFACE;
    if (Answer<ITvlBrowserComponent>(this, IID_ITvlBrowserComponent, iid, out, result))
        return result;
    // The class has more than one interface base, so one is fixed for the unknown id and repeated
    // queries are answered through the same base.
    if (Answer<ITvlBrowserComponent>(this, IID_ITvlUnknown, iid, out, result)) return result;
    if (model_->Env().Offers("interfunction") &&
        Answer<ITvlBrowserInterFunction>(this, IID_ITvlBrowserInterFunction, iid, out, result)) {
        return result;
    }
    return TVL_E_NOINTERFACE;
}

TvlResult BrowserComponent::Initialize(BrowserInitRecord* record) {
    model_->Env().Log("B3");
    if (!record) return TVL_E_POINTER;
    return model_->Start(*record) ? TVL_S_OK : TVL_E_FAIL;
}

TvlResult BrowserComponent::Uninitialize() {
    model_->Env().Log("B4");
    model_->Shutdown();
    // The pointer is cleared after the release so that neither a second Uninitialize nor the
    // destructor releases it again.
    if (dropTarget_) dropTarget_->Release();
    dropTarget_ = nullptr;
    return TVL_S_OK;
}

TvlResult BrowserComponent::Show(int32_t show, int32_t a, int32_t b) {
    model_->Env().Log("B5 " + std::to_string(show) + " " + std::to_string(a) + " " +
                      std::to_string(b));
    model_->ShowView(show != 0);
    return TVL_S_OK;
}

TvlResult BrowserComponent::GetFramework(ITvlFramework** out) {
    model_->Env().Log("B7");
    if (!model_->Env().Offers("framework")) return TVL_E_NOINTERFACE;
    // Each call makes a new framework object, but all of them share this component's model, so
    // state set through one is seen through the others. The shared pointer also keeps the model
    // alive after the component goes.
    return HandOut(new (std::nothrow) BrowserFramework(model_), out);
}

TvlResult BrowserComponent::SetDisplayDbClickRoute(int32_t, BrowserDbClickRoute route, void* user) {
    model_->Env().Log("B12");
    model_->SetDbClickRoute(route, user);
    return TVL_S_OK;
}

TvlResult BrowserComponent::GetEnumerator(int32_t kind, ITvlEnumerator** out) {
    model_->Env().Log("B14 " + std::to_string(kind));
    if (!model_->Env().Offers("enumerator")) return TVL_E_NOINTERFACE;
    // The files are copied into the enumerator's own list, so later changes to the model's files
    // or selection do not alter an enumeration under way.
    std::vector<std::optional<BrowserFile>> items;
    const auto& files = model_->Files();
    if (kind == kBrowserEnumSelection) {
        for (const auto& index : model_->SelectionItems()) {
            // A selected item without an index into Files() becomes an empty entry rather than
            // being left out, so the host still counts it; GetInfo on that item then fails.
            items.push_back(index ? std::optional<BrowserFile>(files[*index]) : std::nullopt);
        }
    } else if (kind == kBrowserEnumDisplayedFolder) {
        items.assign(files.begin(), files.end());
    } else {
        return TVL_E_NOINTERFACE;
    }
    return HandOut(new (std::nothrow) BrowserEnumerator(model_, std::move(items)), out);
}

TvlResult BrowserComponent::AfterShow() {
    model_->Env().Log("B15");
    return TVL_S_OK;
}

TvlResult BrowserComponent::LoadView(qim::Panel* panel) {
    model_->Env().Log("B16");
    return model_->LoadView(panel) ? TVL_S_OK : TVL_E_FAIL;
}

TvlResult BrowserComponent::RegisterDragTarget(ITvlDropTarget* target, int32_t flags) {
    model_->Env().Log("B18 " + std::to_string(flags));
    // The new reference is added before the old one is dropped: if the host registers the same
    // target again, releasing first could destroy the object about to be stored. A null target
    // just clears the registration.
    if (target) target->AddRef();
    if (dropTarget_) dropTarget_->Release();
    dropTarget_ = target;
    return TVL_S_OK;
}

TvlResult BrowserComponent::Command(int32_t command, const void* data, int32_t) {
    if (command == kBrowserCommandCallback) {
        const auto* record = static_cast<const BrowserCallbackRecord*>(data);
        if (!record) return TVL_E_POINTER;
        char user[32];
        std::snprintf(user, sizeof user, "%p", record->user);
        model_->Env().Log("IF3 3 " + std::to_string(record->size) + " " +
                          std::to_string(record->enable) + " " +
                          (record->callback ? "callback " : "none ") + user);
        if (record->size != sizeof(BrowserCallbackRecord)) return TVL_E_FAIL;
        model_->SetChangeCallback(*record);
        return TVL_S_OK;
    }
    if (command == kBrowserCommandCategory) {
        const auto* id = static_cast<const char16_t*>(data);
        if (!id) return TVL_E_POINTER;
        model_->Env().Log("IF3 4 " + Utf8(id));
        if (SameTextNoCase(id, kPhotoCategory)) {
            model_->SetCategory(0);
        } else if (SameTextNoCase(id, kVideoCategory)) {
            model_->SetCategory(1);
        } else {
            return TVL_E_FAIL;
        }
        return TVL_S_OK;
    }
    model_->Env().Log("IF3 " + std::to_string(command));
    return TVL_E_NOINTERFACE;
}

// --- F ---

TvlResult BrowserFramework::SendEvent(uint32_t eventId, uint32_t code, int32_t value,
                                      ITvlEventParam* param) {
    model_->Env().Log("F3 " + std::to_string(eventId));
    model_->Notify(eventId, code, value, param);
    return TVL_S_OK;
}

TvlResult BrowserFramework::PostEvent(uint32_t eventId, uint32_t code, int32_t value,
                                      ITvlEventParam*) {
    model_->Env().Log("F4 " + std::to_string(eventId));
    model_->PostNotify(eventId, code, value);
    return TVL_S_OK;
}

TvlResult BrowserFramework::GetCommand(ITvlCommand** out) {
    model_->Env().Log("F9");
    if (!model_->Env().Offers("command")) return TVL_E_NOINTERFACE;
    return HandOut(new (std::nothrow) BrowserCommand(model_), out);
}

TvlResult BrowserFramework::GetDisplayManager(ITvlUnknown** out) {
    model_->Env().Log("F11");
    if (!model_->Env().Offers("display")) return TVL_E_NOINTERFACE;
    // HandOut fills a pointer of the object's own interface type, so a typed local takes it and is
    // then converted to ITvlUnknown. The local starts as null, so a failed creation gives the
    // caller null too.
    ITvlDisplayManager2* manager = nullptr;
    const TvlResult result = HandOut(new (std::nothrow) BrowserDisplayManager(model_), &manager);
    if (out) *out = manager;
    return result;
}

TvlResult BrowserFramework::GetLibrary(ITvlUnknown** out) {
    model_->Env().Log("F12");
    if (!model_->Env().Offers("library")) return TVL_E_NOINTERFACE;
    ITvlRatingService* library = nullptr;
    const TvlResult result = HandOut(new (std::nothrow) BrowserLibrary(model_), &library);
    if (out) *out = library;
    return result;
}

TvlResult BrowserFramework::AddEventHandler(ITvlEventHandler* handler) {
    unsigned long id = 0;
    if (handler) handler->GetID(&id);
    model_->Env().Log("F14 " + std::to_string(id));
    if (!handler) return TVL_E_POINTER;
    model_->AddHandler(handler);
    return TVL_S_OK;
}

TvlResult BrowserFramework::RemoveEventHandler(ITvlEventHandler* handler) {
    unsigned long id = 0;
    if (handler) handler->GetID(&id);
    model_->Env().Log("F15 " + std::to_string(id));
    if (!handler) return TVL_E_POINTER;
    return model_->RemoveHandler(handler) ? TVL_S_OK : TVL_E_FAIL;
}

TvlResult BrowserFramework::GetDragDropFormat() {
    model_->Env().Log("F18");
    // The format code itself is the return value, as there is no out parameter; callers must not
    // read it as a status.
    return kDragDropFormat;
}

// --- X ---

TvlResult BrowserCommand::Execute(int32_t, const char16_t* command) {
    const std::string text = Utf8(command);
    model_->Env().Log("X18 " + text);
    // -full "<folder>"
    static constexpr char kFull[] = "-full \"";
    // sizeof kFull is 8, the 7 characters plus the terminator, so this minimum length leaves room
    // for a closing quote. Without it the opening quote of a bare prefix would also pass as the
    // closing one.
    if (text.rfind(kFull, 0) != 0 || text.size() < sizeof kFull || text.back() != '"')
        return TVL_E_FAIL;
    // For -full "/a" the size is 10, so the folder is the 10 - 8 = 2 characters from position 7:
    // /a. An empty pair of quotes gives an empty folder.
    const std::string folder = text.substr(sizeof kFull - 1, text.size() - sizeof kFull);
    if (folder.find('"') != std::string::npos) return TVL_E_FAIL;
    model_->SetFolder(folder);
    return TVL_S_OK;
}

// --- D ---

TvlResult BrowserDisplayManager::DefaultQueryInterface(const TVL_GUID& iid, void** out) {
    TvlResult result = TVL_E_NOINTERFACE;
    if (Answer<ITvlDisplayManager2>(this, IID_ITvlDisplayManager2, iid, out, result)) return result;
    Answer<ITvlDisplayManager2>(this, IID_ITvlUnknown, iid, out, result);
    return result;
}

TvlResult BrowserDisplayManager::GetCurrentView(ITvlUnknown** view) {
    model_->Env().Log("D8");
    if (!model_->Env().Offers("view")) return TVL_E_NOINTERFACE;
    ITvlPreview* preview = nullptr;
    const TvlResult result = HandOut(new (std::nothrow) BrowserView(model_), &preview);
    if (view) *view = preview;
    return result;
}

// --- V ---

TvlResult BrowserView::DefaultQueryInterface(const TVL_GUID& iid, void** out) {
    TvlResult result = TVL_E_NOINTERFACE;
    if (model_->Env().Offers("preview") &&
        Answer<ITvlPreview>(this, IID_ITvlPreview, iid, out, result))
        return result;
    if (model_->Env().Offers("selector") &&
        Answer<ITvlAssociateSelector>(this, IID_ITvlAssociateSelector, iid, out, result)) {
        return result;
    }
    // The unknown id is answered even when neither preview nor selector is offered, through the
    // ITvlPreview base; an unmatched id leaves the result at TVL_E_NOINTERFACE.
    Answer<ITvlPreview>(this, IID_ITvlUnknown, iid, out, result);
    return result;
}

TvlResult BrowserView::ClosePreviewTip() {
    model_->Env().Log("P3");
    return TVL_S_OK;  // this browser shows no preview tips
}

TvlResult BrowserView::RegisterSelectCallback(BrowserSelectCallback callback, void* user) {
    model_->Env().Log("S3");
    model_->SetSelectCallback(callback, user);
    return TVL_S_OK;
}

TvlResult BrowserView::SelectFiles(const char16_t* paths, int32_t value) {
    std::vector<std::u16string> list;
    std::string logged;
    // The list is null-terminated strings laid end to end and closed by an empty one. For "a" and
    // "bc" the pointer moves on by 2, then by 3, and lands on the closing terminator. A null or
    // empty list still reaches the model, as no paths.
    for (const char16_t* p = paths; p && *p; p += list.back().size() + 1) {
        list.emplace_back(p);
        logged.append(" ").append(Utf8(p));
    }
    model_->Env().Log("S4 " + std::to_string(value) + logged);
    model_->SelectPaths(list, value);
    return TVL_S_OK;
}

// --- L ---

TvlResult BrowserLibrary::DefaultQueryInterface(const TVL_GUID& iid, void** out) {
    TvlResult result = TVL_E_NOINTERFACE;
    if (model_->Env().Offers("rating") &&
        Answer<ITvlRatingService>(this, IID_ITvlRatingService, iid, out, result))
        return result;
    if (model_->Env().Offers("library2") &&
        Answer<ITvlLibraryService2>(this, IID_ITvlLibraryService2, iid, out, result)) {
        return result;
    }
    if (model_->Env().Offers("library3") &&
        Answer<ITvlLibraryService3>(this, IID_ITvlLibraryService3, iid, out, result)) {
        return result;
    }
    Answer<ITvlRatingService>(this, IID_ITvlUnknown, iid, out, result);
    return result;
}

TvlResult BrowserLibrary::SetRating(TVL_RATING_TYPE2 rating, const int32_t* fileIds,
                                    int32_t count) {
    model_->Env().Log("R6 " + std::to_string(rating) + " " +
                      std::to_string(count > 0 && fileIds ? fileIds[0] : 0));
    // Null ids are refused even for a count of 0, while a count of 0 with a non-null pointer
    // succeeds and changes nothing.
    if (!fileIds || count < 0) return TVL_E_POINTER;
    if (rating < TVL_RATING_NONE || rating > TVL_RATING_FIVE) return TVL_E_FAIL;
    for (int32_t i = 0; i < count; ++i) model_->SetRating(fileIds[i], rating);
    return TVL_S_OK;
}

TvlResult BrowserLibrary::GetRating(int32_t fileId) {
    model_->Env().Log("R7 " + std::to_string(fileId));
    return model_->Rating(fileId);
}

TvlResult BrowserLibrary::BeginAddFiles() {
    model_->Env().Log("L18");
    model_->BeginAdd();
    return TVL_S_OK;
}

TvlResult BrowserLibrary::AddFiles(LibraryAddRequest* request) {
    if (!request) return TVL_E_POINTER;
    model_->Env().Log("L20 " + std::to_string(request->size) + " " +
                      std::to_string(request->fileCount) + " " +
                      (request->fileCount == 1 && request->files
                           ? std::to_string(request->files->size) + " " + Utf8(request->files->path)
                           : std::string()));
    if (request->size != sizeof(LibraryAddRequest) || (request->fileCount && !request->files))
        return TVL_E_FAIL;
    for (uint32_t i = 0; i < request->fileCount; ++i) {
        const LibraryFileRecord& file = request->files[i];
        if (file.size != sizeof(LibraryFileRecord)) return TVL_E_FAIL;
        const size_t length = std::char_traits<char16_t>::length(file.path);
        if (length == 0 || length >= std::size(file.path)) return TVL_E_FAIL;
        // Files go to the model one by one as they pass the checks, so those ahead of a refused
        // record are already added when the call fails.
        model_->AddToLibrary(std::u16string(file.path, length));
    }
    return TVL_S_OK;
}

TvlResult BrowserLibrary::EndAddFiles() {
    model_->Env().Log("L21");
    model_->EndAdd();
    return TVL_S_OK;
}

TvlResult BrowserLibrary::GetFileId(const char16_t* path) {
    model_->Env().Log("L31 " + Utf8(path));
    return path ? model_->FileId(path) : 0;
}

TvlResult BrowserLibrary::AllowInsertToLibrary(const char16_t* path, int32_t flags) {
    model_->Env().Log("L41 " + Utf8(path) + " " + std::to_string(flags));
    return path ? model_->AllowInsert(path) : 0;
}

// --- items ---

TvlResult BrowserItem::GetInfo(void* record, int32_t kind) {
    if (!record) return TVL_E_POINTER;
    if (!file_) return TVL_E_FAIL;  // an item that cannot tell its path
    if (kind == kBrowserInfoPath) {
        auto* path = static_cast<BrowserPathRecord*>(record);
        // The terminator needs room as well, so a path as long as the whole array is refused: an
        // array of 4 units would take at most 3 characters.
        if (path->size != sizeof(BrowserPathRecord) ||
            file_->path16.size() >= std::size(path->path))
            return TVL_E_FAIL;
        std::memcpy(path->path, file_->path16.c_str(),
                    (file_->path16.size() + 1) * sizeof(char16_t));
        return TVL_S_OK;
    }
    if (kind == kBrowserInfoThumbnail) {
        auto* thumb = static_cast<BrowserThumbRecord*>(record);
        if (thumb->size != sizeof(BrowserThumbRecord)) return TVL_E_FAIL;
        return FillThumbRecord(*file_, *thumb) ? TVL_S_OK : TVL_E_FAIL;
    }
    return TVL_E_NOINTERFACE;
}

// --- E ---

TvlResult BrowserEnumerator::Next(ITvlBrowserItem** item) {
    if (!item) return TVL_E_POINTER;
    // `item` is read as well as written: what it points to is released first, so a caller can loop
    // with one variable. It must start as null or as a reference the caller owns.
    if (*item) (*item)->Release();
    *item = nullptr;
    if (next_ >= items_.size()) return 1;
    // The item gets its own copy of the entry, so it stays usable after the enumerator is gone.
    return HandOut(new (std::nothrow) BrowserItem(model_, items_[next_++]), item);
}

}  // namespace browser
