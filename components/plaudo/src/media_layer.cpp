/*
 * Passes the component's media calls on to the platform's media functions, through a table that
 * can be swapped. Callers fetch the table in force with Media(), and SetMediaLayer changes it for
 * the whole process. The real table keeps no state: the player or movie to work on comes with the
 * call.
 */
#include "media_layer.h"

#include <string>

#include "qim/pc/utf.h"

namespace plaudo {

namespace media = platform::media;

namespace {

class RealMedia final : public MediaLayer {
public:
    Player* PlayFile(const char16_t* path) override {
        return media::MPPlayFile(path, nullptr, nullptr, nullptr, 0, nullptr, 0);
    }
    long PlayStart(Player* p) override { return media::MPPlayStart(p); }
    long PlayStop(Player* p) override { return media::MPPlayStop(p); }
    long PlayResume(Player* p) override { return media::MPPlayResume(p); }
    long PlayPause(Player* p) override { return media::MPPlayPause(p); }
    long PlayRelease(Player* p) override { return media::MPPlayRelease(p); }
    long SetPosition(Player* p, unsigned long ms) override {
        return media::MPPlaySetPosition(p, ms);
    }
    long GetPosition(Player* p, unsigned long* ms) override {
        return media::MPPlayGetCurrPosition(p, ms);
    }
    long SetSpeed(Player* p, double speed) override { return media::MPSetPlaySpeed(p, speed); }
    long GetSpeed(Player* p, double* speed) override { return media::MPGetPlaySpeed(p, speed); }
    long SetVolume(Player* p, unsigned long volume) override {
        return media::MPPlaySetVolume(p, volume);
    }
    long GetVolume(Player* p, long* volume) override { return media::MPPlayGetVolume(p, volume); }
    long GetState(Player* p, unsigned long* state) override {
        return media::MPPlayGetState(p, state);
    }
    Movie* GetMovie(Player* p) override { return media::MPGetMovie(p); }
    // The platform opens by a UTF-8 path, so the path is converted first. A null path or one that
    // does not convert ends here, with *movie not written.
    int OpenMovie(const char16_t* path, Movie** movie) override {
        std::string utf8;
        if (!path || !qim::pc::Utf16ToUtf8(path, utf8)) return media::kMediaBadArgument;
        return media::MM_OpenMovieFromPath(utf8.c_str(), movie);
    }
    int GetMovieInfo(Movie* movie, uint32_t selector, void* buffer, size_t size) override {
        return media::MM_GetMovieInfo(movie, selector, buffer, size);
    }
    char** GetFrameDib(Movie* movie, long ms) override {
        return media::MM_GetVideoFrameDib(movie, ms);
    }
    // The address passed on is that of the local parameter, so the caller's own pointer keeps its
    // old value and must not be used again.
    void DisposeMovie(Movie* movie) override { media::MM_DisposeMovie(&movie); }
};

RealMedia realMedia;
// Not owned: a table set here must outlive its use.
MediaLayer* current = &realMedia;

}  // namespace

MediaLayer& Media() {
    return *current;
}
void SetMediaLayer(MediaLayer* layer) {
    // The fallback keeps the pointer from being null, which Media() relies on when it dereferences
    // it.
    current = layer ? layer : &realMedia;
}

}  // namespace plaudo
