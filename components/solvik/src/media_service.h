// The media service object: bridges the host's photo step and the media browser component.
#pragma once

#include <atomic>
#include <string>

#include "gallivo/browser_interfaces.h"
#include "gallivo/browser_records.h"
#include "qim/pc/library.h"
#include "qim/window/wind_message_map.h"
#include "solvik/media_service.h"

namespace solvik {

class CMediaService final : public IDRMediaService, public qim::CQimWindMessageMap {
public:
    CMediaService();
    ~CMediaService() override;

    int32_t QueryInterface(const GUID& iid, void** out) override;
    int32_t AddRef() override;
    int32_t Release() override;
    int32_t InitMediaService(qim::Window* window, const char16_t* title, int32_t flag) override;
    int32_t UninitMediaService() override;
    int32_t Show(bool show) override;
    int32_t GetSelectedPictures(MediaPathCallback callback, void* user) override;
    int32_t GetFolderPicturesInSort(MediaPathCallback callback, void* user) override;
    void SetDisplayDbClickRoute(MediaDbClickRoute route, void* user) override;
    int32_t AddRating(const char16_t* path, Tarvel::TVL_RATING_TYPE2 rating) override;
    int32_t QueryRating(const char16_t* path, Tarvel::TVL_RATING_TYPE2* out) override;
    void LoadMediaService(qim::Panel* panel) override;
    void RegisterMediaDragTarget(Tarvel::ITvlDropTarget* target, int32_t flags) override;
    int32_t QueryFileID(const char16_t* path) override;
    int32_t AllowInsertToLibrary(const char16_t* path) override;
    int32_t PostEvent(uint32_t eventId, uint32_t code, int32_t value) override;
    int32_t SendEvent(uint32_t eventId, uint32_t code, int32_t value) override;
    int32_t GetDragDropFormat() override;
    int32_t GetThumbnailInfo(MediaThumbnailCallback callback, void* user) override;
    int32_t RegisterSetSelectedCallBack() override;
    void SelectFiles(const char16_t* paths, int32_t flag) override;
    void ClosePreviewTips() override;
    int32_t SetGategory(int32_t category) override;
    int32_t SetFolder(const char16_t* folder) override;

    // The CFBundleVersion of the bundle at `bundlePath` as zero-terminated text, cut to `size`
    // units; `out` stays untouched when the bundle or the value is missing.
    void GetFileVersion(const char16_t* bundlePath, char16_t* out, int32_t size);
    // 1 from version 2.0.x.123 on (2.1 and 3 included), else 0; missing fields count as 0.
    int32_t IsSupportedVersion(const char16_t* bundlePath);

    // Objects alive in this process, for leak checks.
    static int32_t Instances();

    // Browser event handlers (bound by Tarvel event handlers).
    Tarvel::TvlResult sFileChangeRating(unsigned int code, int32_t value,
                                        Tarvel::ITvlEventParam* param);
    Tarvel::TvlResult sFileChange(unsigned int code, int32_t value, Tarvel::ITvlEventParam* param);
    Tarvel::TvlResult sScanFolderComplete(unsigned int code, int32_t value,
                                          Tarvel::ITvlEventParam* param);

private:
    int32_t Initialize(qim::Window* window, const char16_t* title,
                       const std::string& contentsFolder);
    bool FillInitRecord(Tarvel::BrowserInitRecord& record, qim::Window* window,
                        const char16_t* title, const std::string& contentsFolder);
    // Adds (or with `add` false removes) the three event handlers at the framework.
    void ChangeEventHandlers(bool add);
    void SendCallbackRecord(bool enable);
    // The browser's current view, through its display manager; null when any step fails.
    Tarvel::ITvlUnknown* CurrentView();
    int32_t WalkItems(int32_t kind, MediaPathCallback callback, void* user, bool readThumbnails);

    static int32_t sSetClickFile(const char16_t* path, int32_t value, void* user);
    static int32_t sChangeVideoPhoto(const char16_t* from, const char16_t* to, void* user);

    Tarvel::ITvlBrowserComponent* browser_ = nullptr;
    qim::pc::QimLibrary library_ = nullptr;
    int32_t count_ = 0;
    // Read by click callbacks that may come from the browser's threads.
    std::atomic<Tarvel::ITvlAssociateSelector*> selector_{nullptr};
};

}  // namespace solvik
