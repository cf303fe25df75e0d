// The media browser's interfaces as the media service calls them. Slot numbers count from
// AddRef (0), Release (1), QueryInterface (2); slots between the ones named here belong to the
// browser and are never called by the service. Results below 0 are failures.
#pragma once

#include <type_traits>

#include "tarvel/tvl_event_handler.h"

namespace qim {
// Panel is only passed by pointer, so the declaration is enough and the toolkit's header stays out
// of this one.
class Panel;
}

namespace Tarvel {

// {4E515697-227F-46D7-9685-2642CF3AFE09}
inline constexpr TVL_GUID CLSID_TvlBrowserComponent = {
    0x4E515697, 0x227F, 0x46D7, {0x96, 0x85, 0x26, 0x42, 0xCF, 0x3A, 0xFE, 0x09}};
// The IID values are what QueryInterface compares, whereas the CLSID above selects the class in
// the bundle's factory. Both sides must hold the same bytes, or the lookup fails.
inline constexpr TVL_GUID IID_ITvlBrowserComponent = {
    0xCF64BBC8, 0xF3EE, 0x44FC, {0xAB, 0xE3, 0x9A, 0xA2, 0xE3, 0xC2, 0x09, 0xD0}};
inline constexpr TVL_GUID IID_ITvlBrowserInterFunction = {
    0x7747FEA6, 0xF400, 0x43D2, {0x90, 0x6E, 0x3A, 0xB5, 0x8D, 0x98, 0x53, 0x9F}};
inline constexpr TVL_GUID IID_ITvlDisplayManager2 = {
    0xFA4C2BEF, 0x23F2, 0x435A, {0xB8, 0xB2, 0xB9, 0xAD, 0x47, 0x8E, 0x18, 0xD8}};
inline constexpr TVL_GUID IID_ITvlPreview = {
    0xBB42A06A, 0xFB9A, 0x46D9, {0xB4, 0x44, 0x90, 0xDF, 0x20, 0xC9, 0x80, 0x9E}};
inline constexpr TVL_GUID IID_ITvlAssociateSelector = {
    0x0C698FDD, 0x6509, 0x41CE, {0x86, 0x11, 0xEE, 0x79, 0x0E, 0x3F, 0xE2, 0x07}};
inline constexpr TVL_GUID IID_ITvlRatingService = {
    0xCB429D15, 0xBDED, 0x4018, {0xA0, 0x50, 0x52, 0x20, 0x6E, 0xE1, 0xFD, 0x07}};
inline constexpr TVL_GUID IID_ITvlLibraryService2 = {
    0x0D84C892, 0xECE5, 0x4660, {0xAA, 0x8E, 0x95, 0x3F, 0x39, 0xB7, 0xB5, 0xE4}};
inline constexpr TVL_GUID IID_ITvlLibraryService3 = {
    0x87F5EB62, 0xEBB2, 0x4ECF, {0xA8, 0xAD, 0xDA, 0xA6, 0x56, 0x65, 0x80, 0x3B}};

// Events the service subscribes to.
inline constexpr uint32_t TVL_EVENT_FILE_CHANGED = 32;
inline constexpr uint32_t TVL_EVENT_SCAN_FOLDER_COMPLETE = 40;
inline constexpr uint32_t TVL_EVENT_RATING_CHANGED = 133;

// Enumerator kinds (browser slot 14) and item information kinds (item slot 4).
inline constexpr int32_t kBrowserEnumSelection = 1;
inline constexpr int32_t kBrowserEnumDisplayedFolder = 2;
inline constexpr int32_t kBrowserInfoThumbnail = 2;
inline constexpr int32_t kBrowserInfoPath = 7;

// Commands of ITvlBrowserInterFunction slot 3.
inline constexpr int32_t kBrowserCommandCallback = 3;  // data: BrowserCallbackRecord*
inline constexpr int32_t kBrowserCommandCategory = 4;  // data: the category id as a 16-bit text

// The fixed 32-bit base type keeps the width of the rating argument in SetRating the same for
// every caller and implementer.
enum TVL_RATING_TYPE2 : int32_t {
    TVL_RATING_NONE = 0,
    TVL_RATING_ONE = 1,
    TVL_RATING_TWO = 2,
    TVL_RATING_THREE = 3,
    TVL_RATING_FOUR = 4,
    TVL_RATING_FIVE = 5,
};

struct BrowserInitRecord;
// Both records are defined in browser_records.h; code that fills or reads them has to include that
// header too.
struct LibraryAddRequest;

using BrowserDbClickRoute = int32_t (*)(void* user);
using BrowserSelectCallback = int32_t (*)(const char16_t* path, int32_t value, void* user);

// `Count` slots an interface keeps for itself after its base's, before the next named one.
template <class Base, int Count>
class TvlReservedSlots : public TvlReservedSlots<Base, Count - 1> {
public:
    using TvlReservedSlots<Base, Count - 1>::Reserved;
    // Each level takes its own integral_constant type, so its function is a new overload with a
    // slot of its own. With one shared signature it would override the base's function and the
    // table would not grow. The using line keeps the lower overloads from being hidden.
    virtual TvlResult Reserved(std::integral_constant<int, Count>) { return TVL_E_NOINTERFACE; }
};
// Ends the recursion and attaches the chain to the real base. The lowest number is therefore
// declared first: with Count 15 over ITvlUnknown the placeholders take slots 3 to 17 and the next
// method lands on 18.
template <class Base>
class TvlReservedSlots<Base, 1> : public Base {
public:
    virtual TvlResult Reserved(std::integral_constant<int, 1>) { return TVL_E_NOINTERFACE; }
};

// Fills a gap between two named methods of one class, where the base template cannot reach. The
// number only makes the name unique; the slot itself comes from the position in the class, so
// moving or dropping a line shifts all later methods.
#define TVL_RESERVED_SLOT(n)              \
    virtual TvlResult ReservedSlot##n() { \
        return TVL_E_NOINTERFACE;         \
    }

// Adds no methods, but as a type of its own it stops RegisterDragTarget from accepting an
// arbitrary ITvlUnknown pointer without a cast.
class ITvlDropTarget : public ITvlUnknown {};

class ITvlBrowserItem : public TvlReservedSlots<ITvlUnknown, 1> {
public:
    // 4: fills a BrowserPathRecord (kind 7) or BrowserThumbRecord (kind 2).
    virtual TvlResult GetInfo(void* record, int32_t kind) = 0;
};

// A forward-only walk. The caller's pointer has to start as null, because Next releases whatever
// it finds there, and an uninitialised value would be taken for an item. Looping while the result
// is 0 stops at the end as well as on a failure.
class ITvlEnumerator : public ITvlUnknown {
public:
    // 3: releases the item held in *item and puts the next one there with a reference:
    // 0 an item, 1 the end, below 0 a failure.
    virtual TvlResult Next(ITvlBrowserItem** item) = 0;
};

class ITvlCommand : public TvlReservedSlots<ITvlUnknown, 15> {
public:
    virtual TvlResult Execute(int32_t flags, const char16_t* command) = 0;  // 18
};

// The hub from which the other services are reached. Named methods and placeholders together fill
// slots 3 to 18 without a gap, so a new method may only replace a placeholder or follow the last
// one.
class ITvlFramework : public ITvlUnknown {
public:
    virtual TvlResult SendEvent(uint32_t eventId, uint32_t code, int32_t value,
                                ITvlEventParam* param) = 0;  // 3
    virtual TvlResult PostEvent(uint32_t eventId, uint32_t code, int32_t value,
                                ITvlEventParam* param) = 0;  // 4
    TVL_RESERVED_SLOT(5)
    TVL_RESERVED_SLOT(6)
    TVL_RESERVED_SLOT(7)
    TVL_RESERVED_SLOT(8)
    virtual TvlResult GetCommand(ITvlCommand** out) = 0;  // 9
    TVL_RESERVED_SLOT(10)
    virtual TvlResult GetDisplayManager(ITvlUnknown** out) = 0;  // 11
    // The result is typed as ITvlUnknown, so a caller has to ask it through QueryInterface for the
    // library interface it needs before calling any slot beyond the first three.
    virtual TvlResult GetLibrary(ITvlUnknown** out) = 0;         // 12
    TVL_RESERVED_SLOT(13)
    virtual TvlResult AddEventHandler(ITvlEventHandler* handler) = 0;     // 14
    virtual TvlResult RemoveEventHandler(ITvlEventHandler* handler) = 0;  // 15: found by Compare
    TVL_RESERVED_SLOT(16)
    TVL_RESERVED_SLOT(17)
    virtual TvlResult GetDragDropFormat() = 0;  // 18
};

class ITvlDisplayManager2 : public TvlReservedSlots<ITvlUnknown, 5> {
public:
    virtual TvlResult GetCurrentView(ITvlUnknown** view) = 0;  // 8
};

class ITvlPreview : public ITvlUnknown {
public:
    virtual TvlResult ClosePreviewTip() = 0;  // 3
};

class ITvlAssociateSelector : public ITvlUnknown {
public:
    // The user pointer comes back as the callback's last argument, so what it points to must live
    // for as long as the callback can still be called.
    virtual TvlResult RegisterSelectCallback(BrowserSelectCallback callback, void* user) = 0;  // 3
    virtual TvlResult SelectFiles(const char16_t* path, int32_t value) = 0;                    // 4
};

class ITvlRatingService : public TvlReservedSlots<ITvlUnknown, 3> {
public:
    // One rating is applied to a whole array of ids; count is the number of elements, not of
    // bytes.
    virtual TvlResult SetRating(TVL_RATING_TYPE2 rating, const int32_t* fileIds,
                                int32_t count) = 0;   // 6
    virtual TvlResult GetRating(int32_t fileId) = 0;  // 7
};

// This interface and ITvlLibraryService3 both derive from ITvlUnknown and not from each other, so
// a pointer to one must not be cast to the other; their slots differ from 18 on.
class ITvlLibraryService2 : public TvlReservedSlots<ITvlUnknown, 15> {
public:
    // Adding files is a bracket of three calls: this one, AddFiles with a request whose fileCount
    // tells how many records its files pointer leads to, then EndAddFiles.
    virtual TvlResult BeginAddFiles() = 0;  // 18
    TVL_RESERVED_SLOT(19)
    virtual TvlResult AddFiles(LibraryAddRequest* request) = 0;  // 20
    virtual TvlResult EndAddFiles() = 0;                         // 21
    TVL_RESERVED_SLOT(22)
    TVL_RESERVED_SLOT(23)
    TVL_RESERVED_SLOT(24)
    TVL_RESERVED_SLOT(25)
    TVL_RESERVED_SLOT(26)
    TVL_RESERVED_SLOT(27)
    TVL_RESERVED_SLOT(28)
    TVL_RESERVED_SLOT(29)
    TVL_RESERVED_SLOT(30)
    virtual TvlResult GetFileId(
        const char16_t* path) = 0;  // 31: 0 when the file is not in the library
};

class ITvlLibraryService3 : public TvlReservedSlots<ITvlUnknown, 38> {
public:
    virtual TvlResult AllowInsertToLibrary(const char16_t* path, int32_t flags) = 0;  // 41
};

class ITvlBrowserInterFunction : public ITvlUnknown {
public:
    // The command number decides how data is read, and the compiler cannot check the match: 3
    // expects a BrowserCallbackRecord, 4 a 16-bit text.
    virtual TvlResult Command(int32_t command, const void* data, int32_t flags) = 0;  // 3
};

// The service drives the browser through this table, so the declaration order is the contract. The
// placeholders at 6, 8 to 11, 13 and 17 hold the named methods at their numbers.
class ITvlBrowserComponent : public ITvlUnknown {
public:
    virtual TvlResult Initialize(BrowserInitRecord* record) = 0;  // 3
    virtual TvlResult Uninitialize() = 0;                         // 4
    virtual TvlResult Show(int32_t show, int32_t, int32_t) = 0;   // 5
    TVL_RESERVED_SLOT(6)
    virtual TvlResult GetFramework(ITvlFramework** out) = 0;  // 7
    TVL_RESERVED_SLOT(8)
    TVL_RESERVED_SLOT(9)
    TVL_RESERVED_SLOT(10)
    TVL_RESERVED_SLOT(11)
    virtual TvlResult SetDisplayDbClickRoute(int32_t, BrowserDbClickRoute route,
                                             void* user) = 0;  // 12
    TVL_RESERVED_SLOT(13)
    virtual TvlResult GetEnumerator(int32_t kind, ITvlEnumerator** out) = 0;  // 14
    virtual TvlResult AfterShow() = 0;                                        // 15
    virtual TvlResult LoadView(qim::Panel* panel) = 0;                        // 16
    TVL_RESERVED_SLOT(17)
    virtual TvlResult RegisterDragTarget(ITvlDropTarget* target, int32_t flags) = 0;  // 18
};

}  // namespace Tarvel
