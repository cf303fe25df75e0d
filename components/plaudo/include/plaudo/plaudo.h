// The playback component's interface: a thin player over the media layer and a thumbnail
// maker. Paths are UTF-16. Every player call without an open movie gives TVL_E_FAIL.
#pragma once

#include <cstdint>

#include "tarvel/tvl_unknown.h"

namespace qim {
class Picture;
}

namespace plaudo {

using Tarvel::TvlResult;

// The class and the interface share one identifier.
// {EE9A37B4-C370-4D94-AD66-D96F4AC1F861}
inline constexpr Tarvel::TVL_GUID IID_IPlaudo = {
    0xEE9A37B4, 0xC370, 0x4D94, {0xAD, 0x66, 0xD9, 0x6F, 0x4A, 0xC1, 0xF8, 0x61}};
inline constexpr Tarvel::TVL_GUID CLSID_Plaudo = IID_IPlaudo;

struct ThumbnailSize {
    int32_t cx, cy;
};

class ITvlFrameWork;

class IPlaudo {
public:
    virtual TvlResult AddRef() = 0;
    virtual TvlResult Release() = 0;
    virtual TvlResult QueryInterface(const Tarvel::TVL_GUID& iid, void** out) = 0;
    virtual TvlResult InitEngine(ITvlFrameWork* framework) = 0;
    virtual TvlResult UnInitEngine(ITvlFrameWork* framework) = 0;
    // out receives a picture fitted into `size` (one reference for the caller), or null with
    // the result 0 when the movie has no usable frame.
    virtual TvlResult LoadThumbnail(qim::Picture** out, const char16_t* path,
                                    const ThumbnailSize* size) = 0;
    virtual TvlResult OpenFile(const char16_t* path, void* window, void* bundle, void* parentWindow,
                               long* error, long flags) = 0;
    virtual TvlResult Play() = 0;
    virtual TvlResult Stop() = 0;
    virtual TvlResult Resume() = 0;
    virtual TvlResult Pause() = 0;
    virtual TvlResult PlayRelease() = 0;
    virtual TvlResult SetPosition(unsigned long position) = 0;
    virtual TvlResult GetPosition(unsigned long* out) = 0;
    virtual TvlResult SetSpeed(double speed) = 0;
    virtual TvlResult GetSpeed(double* out) = 0;
    virtual TvlResult SetVolume(unsigned long volume) = 0;
    virtual TvlResult GetVolume(long* out) = 0;
    virtual TvlResult GetPLayState(unsigned long* out) = 0;
    virtual TvlResult GetWMVCoreVersion(unsigned long* major, unsigned long* minor) = 0;
    virtual TvlResult GetDuration(long* out) = 0;
    virtual TvlResult IsChanged(unsigned int code) = 0;
    virtual TvlResult CanSeek() = 0;
    virtual TvlResult IsVideoTrack(unsigned long kind) = 0;
    virtual TvlResult IsImageClip(unsigned long kind) = 0;
    virtual TvlResult IsVideoClip(unsigned long kind) = 0;
    virtual TvlResult IsClipsEffect(unsigned long kind) = 0;
    virtual TvlResult CheckKinemoCanPlay(const char16_t* path) = 0;
    virtual TvlResult CheckDirectXVersion() = 0;
    virtual ~IPlaudo() = default;
};

// Window property through which the host publishes its thumbnail mutex (a qim::pc::QimMutex)
// on its main window.
inline constexpr uint32_t kThumbnailLockCreator = 0x54564D57;  // 'TVMW'
inline constexpr uint32_t kThumbnailLockTag = 0x4D555458;      // 'MUTX'

}  // namespace plaudo
