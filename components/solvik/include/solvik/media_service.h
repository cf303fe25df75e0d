// The media service as its hosts see it: the export CoCreateDRObject of Solvik.bundle and the
// interface IDRMediaService. The service embeds the media browser component in a panel of the
// host window and reports clicks on its files to that window as message 9317 (word = the
// file's UTF-16 path, valid only while the message is handled; long = an integer of the
// browser). Everything is called on the host's UI thread. Results are signed 32-bit.
#pragma once

#include <cstdint>
#include <cstring>

#include "gallivo/browser_interfaces.h"

namespace qim {
class Window;
class Panel;
}  // namespace qim

namespace solvik {

// 16 bytes in the system's GUID layout, compared byte by byte.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
inline bool operator==(const GUID& a, const GUID& b) {
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

// {E6707E88-28AF-403B-9ECF-A8B476FF9C4F}
inline constexpr GUID CLSID_MediaService = {
    0xE6707E88, 0x28AF, 0x403B, {0x9E, 0xCF, 0xA8, 0xB4, 0x76, 0xFF, 0x9C, 0x4F}};
// {97A5EF0A-59FF-4F1E-B5E2-DE34704A1ACB}
inline constexpr GUID IID_IDRMediaService = {
    0x97A5EF0A, 0x59FF, 0x4F1E, {0xB5, 0xE2, 0xDE, 0x34, 0x70, 0x4A, 0x1A, 0xCB}};

inline constexpr int32_t DR_S_OK = 0;
inline constexpr int32_t DR_E_NOINTERFACE = static_cast<int32_t>(0x80000004u);
inline constexpr int32_t DR_E_POINTER = static_cast<int32_t>(0x80000005u);
inline constexpr int32_t DR_E_OUTOFMEMORY = static_cast<int32_t>(0x80000008u);

// Messages the host window receives.
inline constexpr uint32_t MediaFileClickedMessage = 9317;
inline constexpr uint32_t ScanFolderCompleteMessage = 9516;

using MediaPathCallback = void (*)(const char16_t* path, void* user);
using MediaDbClickRoute = Tarvel::BrowserDbClickRoute;
using MediaThumbnailCallback = void (*)(void*, void*);

class IDRUnknown {
public:
    virtual int32_t QueryInterface(const GUID& iid, void** out) = 0;  // 0
    virtual int32_t AddRef() = 0;                                     // 1
    virtual int32_t Release() = 0;                                    // 2

protected:
    ~IDRUnknown() = default;
};

class IDRMediaService : public IDRUnknown {
public:
    // 3: 1 when the browser is up, 0 otherwise (the host then keeps its own folder view).
    virtual int32_t InitMediaService(qim::Window* window, const char16_t* title, int32_t flag) = 0;
    virtual int32_t UninitMediaService() = 0;                                                 // 4
    virtual int32_t Show(bool show) = 0;                                                      // 5
    virtual int32_t GetSelectedPictures(MediaPathCallback callback, void* user) = 0;          // 6
    virtual int32_t GetFolderPicturesInSort(MediaPathCallback callback, void* user) = 0;      // 7
    virtual void SetDisplayDbClickRoute(MediaDbClickRoute route, void* user) = 0;             // 8
    virtual int32_t AddRating(const char16_t* path, Tarvel::TVL_RATING_TYPE2 rating) = 0;     // 9
    virtual int32_t QueryRating(const char16_t* path, Tarvel::TVL_RATING_TYPE2* out) = 0;     // 10
    virtual void LoadMediaService(qim::Panel* panel) = 0;                                     // 11
    virtual void RegisterMediaDragTarget(Tarvel::ITvlDropTarget* target, int32_t flags) = 0;  // 12
    virtual int32_t QueryFileID(const char16_t* path) = 0;                                    // 13
    virtual int32_t AllowInsertToLibrary(const char16_t* path) = 0;                           // 14
    virtual int32_t PostEvent(uint32_t eventId, uint32_t code, int32_t value) = 0;            // 15
    virtual int32_t SendEvent(uint32_t eventId, uint32_t code, int32_t value) = 0;            // 16
    virtual int32_t GetDragDropFormat() = 0;                                                  // 17
    virtual int32_t GetThumbnailInfo(MediaThumbnailCallback callback, void* user) = 0;        // 18
    virtual int32_t RegisterSetSelectedCallBack() = 0;                                        // 19
    // 20: `paths` is a list of zero-terminated paths ended by an extra zero.
    virtual void SelectFiles(const char16_t* paths, int32_t flag) = 0;
    virtual void ClosePreviewTips() = 0;                // 21
    virtual int32_t SetGategory(int32_t category) = 0;  // 22: 0 photos, 1 videos
    // 23: 0 when the browser took the folder; 1 when it could not be reached or the folder
    // cannot be handed over safely (a '"' in it, or a command too long).
    virtual int32_t SetFolder(const char16_t* folder) = 0;

protected:
    ~IDRMediaService() = default;
};

// The export, looked up by this name.
using CoCreateDRObjectProc = int32_t (*)(const GUID& classId, const GUID& interfaceId, void** out);
inline constexpr char kCoCreateDRObjectName[] = "CoCreateDRObject";

}  // namespace solvik
