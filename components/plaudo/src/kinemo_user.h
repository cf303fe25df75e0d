// The component's one object: a player over the media layer and the thumbnail maker.
#pragma once

#include "media_layer.h"
#include "plaudo/plaudo.h"
#include "tarvel/tvl_unknown.h"

namespace plaudo {

// The host calls the IPlaudo slots; those defined here answer from constants or from player_
// alone, without a call to the media layer.
class CTvlKinemoUser final : public IPlaudo, public Tarvel::CTvlUnknown {
public:
    CTvlKinemoUser() = default;
    ~CTvlKinemoUser() override;

    TVL_FORWARD_UNKNOWN
    TvlResult InitEngine(ITvlFrameWork*) override { return 0; }
    // Starting and stopping the engine do nothing and report success. The framework pointer is
    // ignored, not kept.
    TvlResult UnInitEngine(ITvlFrameWork*) override { return 0; }
    TvlResult LoadThumbnail(qim::Picture** out, const char16_t* path,
                            const ThumbnailSize* size) override;
    TvlResult OpenFile(const char16_t* path, void* window, void* bundle, void* parentWindow,
                       long* error, long flags) override;
    TvlResult Play() override;
    TvlResult Stop() override;
    TvlResult Resume() override;
    TvlResult Pause() override;
    TvlResult PlayRelease() override;
    TvlResult SetPosition(unsigned long position) override;
    TvlResult GetPosition(unsigned long* out) override;
    TvlResult SetSpeed(double speed) override;
    TvlResult GetSpeed(double* out) override;
    TvlResult SetVolume(unsigned long volume) override;
    TvlResult GetVolume(long* out) override;
    TvlResult GetPLayState(unsigned long* out) override;
    TvlResult GetWMVCoreVersion(unsigned long*, unsigned long*) override { return 0; }
    TvlResult GetDuration(long* out) override;
    TvlResult IsChanged(unsigned int code) override { return code == 0x900 ? 1 : 0; }
    // Asks only whether a player is held, not whether the opened movie itself can be positioned: 0
    // before the first open, 1 while a file is open.
    TvlResult CanSeek() override { return player_ ? 1 : 0; }
    // This and the next three test one code for equality, and the codes differ: 0 track, 1 video
    // clip, 4 image clip, 0x101 effect. A kind therefore gets 1 from at most one of them.
    TvlResult IsVideoTrack(unsigned long kind) override { return kind == 0 ? 1 : 0; }
    TvlResult IsImageClip(unsigned long kind) override { return kind == 4 ? 1 : 0; }
    TvlResult IsVideoClip(unsigned long kind) override { return kind == 1 ? 1 : 0; }
    TvlResult IsClipsEffect(unsigned long kind) override { return kind == 0x101 ? 1 : 0; }
    TvlResult CheckKinemoCanPlay(const char16_t* path) override;
    TvlResult CheckDirectXVersion() override { return 1; }

    TvlResult DefaultQueryInterface(const Tarvel::TVL_GUID& iid, void** out) override;

private:
    // Null means no file is open.
    Player* player_ = nullptr;
};

}  // namespace plaudo
