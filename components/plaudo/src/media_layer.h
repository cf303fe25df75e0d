// The media calls the component makes, behind one table so tests can count them with a
// stand-in. The default table is the real media layer.
#pragma once

#include "platform/media/movie.h"
#include "platform/media/player.h"

namespace plaudo {

using platform::media::Movie;
using platform::media::Player;

class MediaLayer {
public:
    virtual ~MediaLayer() = default;
    virtual Player* PlayFile(const char16_t* path) = 0;
    virtual long PlayStart(Player* p) = 0;
    virtual long PlayStop(Player* p) = 0;
    virtual long PlayResume(Player* p) = 0;
    virtual long PlayPause(Player* p) = 0;
    virtual long PlayRelease(Player* p) = 0;
    virtual long SetPosition(Player* p, unsigned long ms) = 0;
    virtual long GetPosition(Player* p, unsigned long* ms) = 0;
    virtual long SetSpeed(Player* p, double speed) = 0;
    virtual long GetSpeed(Player* p, double* speed) = 0;
    virtual long SetVolume(Player* p, unsigned long volume) = 0;
    virtual long GetVolume(Player* p, long* volume) = 0;
    virtual long GetState(Player* p, unsigned long* state) = 0;
    virtual Movie* GetMovie(Player* p) = 0;
    virtual int OpenMovie(const char16_t* path, Movie** movie) = 0;
    virtual int GetMovieInfo(Movie* movie, uint32_t selector, void* buffer, size_t size) = 0;
    // A 24-bit bottom-up DIB in a movable handle, or null.
    virtual char** GetFrameDib(Movie* movie, long ms) = 0;
    virtual void DisposeMovie(Movie* movie) = 0;
};

MediaLayer& Media();
// Replaces the table (null puts the real one back); for tests.
void SetMediaLayer(MediaLayer* layer);

}  // namespace plaudo
