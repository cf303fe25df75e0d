/*
 * Makes thumbnails from movie frames and passes playback calls on to the media layer. The two
 * paths are independent: LoadThumbnail opens and disposes of its own movie under the host's mutex,
 * while playback works on the player that OpenFile stores in player_. The playback calls depend on
 * that pointer and fail while it is null. Thumbnail frames are handles, locked only while their
 * bytes are in use and disposed of once a picture has been made or the frame rejected.
 */
#include "kinemo_user.h"

#include <string_view>

#include "frame_pictures.h"
#include "platform/mac/movable_handle.h"
#include "qim/pc/mutex.h"
#include "qim/picture/picture.h"
#include "qim/window/application.h"

namespace plaudo {

namespace {

constexpr int kBlackThreshold = 128;
constexpr int kProbedFrames = 5;
constexpr unsigned long kLongestStepMs = 2000;

// The mutex the host published on its main window, or null.
qim::pc::QimMutex ThumbnailMutex() {
    // The mutex stays the host's property. A missing window or property gives null, and
    // LoadThumbnail then works without locking.
    qim::Window* main = qim::Application::Get().GetMainWindow();
    intptr_t value = 0;
    if (!main || !main->GetProperty(kThumbnailLockCreator, kThumbnailLockTag, &value))
        return nullptr;
    return reinterpret_cast<qim::pc::QimMutex>(value);
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only the letters A to Z are folded, so the result does not depend on the locale.
        auto lower = [](char16_t c) {
            return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
        };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The first frame among the probe positions that is not black, or null.
char** FirstFrameNotBlack(MediaLayer& media, Movie* movie) {
    int32_t duration = 0;
    // A failed query counts as length 0, so the loop below stops before its first probe and no
    // frame is found.
    if (media.GetMovieInfo(movie, platform::media::kInfoDuration, &duration, sizeof duration) != 0)
        duration = 0;
    unsigned long step = static_cast<unsigned long>(duration) / 2;
    // Half the length, but at most 2000. A length of 60000 is probed at 0, 2000, 4000, 6000 and
    // 8000; a length of 3000 only at 0 and 1500, since 3000 is already the end.
    if (step > kLongestStepMs - 1) step = kLongestStepMs;
    for (int i = 0; i < kProbedFrames; ++i) {
        const unsigned long position = step * unsigned(i);
        if (position >= static_cast<unsigned long>(duration)) break;
        char** dib = media.GetFrameDib(movie, long(position));
        if (!dib) return nullptr;
        // The handle passes to the caller, who must dispose of it; rejected frames are disposed of
        // here.
        if (!IsDibBlack(dib, kBlackThreshold)) return dib;
        platform::mac::DisposeHandle(dib);
    }
    return nullptr;
}

// The frame turned top-down and fitted into the size; null when it is no usable DIB.
qim::Picture* PictureOfFrame(char** dib, const ThumbnailSize& size) {
    // The block pointer holds only while the handle is locked, so all work on the pixels comes
    // before HUnlock.
    auto* block = reinterpret_cast<uint8_t*>(platform::mac::HLock(dib));
    const size_t blockSize = platform::mac::GetHandleSize(dib);
    qim::Picture* picture = nullptr;
    DibShape shape;
    // The order matters: the flip trusts the shape without checking it, and the picture maker
    // reads the rows as top-down. The flip changes the frame itself.
    if (CheckDib24(block, blockSize, &shape) && FlipDibRows(block + 40, shape))
        picture = Create24BitPictCtrlBy24BitBMP(block, blockSize, size.cx, size.cy);
    platform::mac::HUnlock(dib);
    return picture;
}

}  // namespace

CTvlKinemoUser::~CTvlKinemoUser() {
    // Covers an object dropped without a PlayRelease call; after that call the pointer is null and
    // nothing is released twice.
    if (player_) Media().PlayRelease(player_);
}

TvlResult CTvlKinemoUser::DefaultQueryInterface(const Tarvel::TVL_GUID& iid, void** out) {
    return Tarvel::AnswerQueryInterface<IPlaudo>(this, IID_IPlaudo, iid, out);
}

TvlResult CTvlKinemoUser::CheckKinemoCanPlay(const char16_t* path) {
    // Here 0 means that the file cannot be played, unlike the other methods, where 0 is success.
    if (!path || !*path || !CheckDirectXVersion()) return 0;
    const std::u16string_view text(path);
    const size_t dot = text.find_last_of(u'.');
    const size_t slash = text.find_last_of(u'/');
    // A dot counts only in the last path part: in "/clips.v1/movie" it stands before the last
    // slash, so the file has no extension and is accepted. The file itself is not opened.
    if (dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash)) {
        const std::u16string_view extension = text.substr(dot + 1);
        if (EqualsNoCase(extension, u"wmv") || EqualsNoCase(extension, u"wma")) return 0;
    }
    return 1;
}

TvlResult CTvlKinemoUser::LoadThumbnail(qim::Picture** out, const char16_t* path,
                                        const ThumbnailSize* size) {
    if (!size || !path || !CheckKinemoCanPlay(path)) return Tarvel::TVL_E_FAIL;
    qim::pc::QimMutex mutex = ThumbnailMutex();
    if (mutex) qim::pc::QimWaitMutex(mutex, -1);
    MediaLayer& media = Media();
    Movie* movie = nullptr;
    if (media.OpenMovie(path, &movie) != 0 || !movie) {
        // From the wait onwards every way out has to release the mutex, or the next thumbnail
        // would wait on it.
        if (mutex) qim::pc::QimReleaseMutex(mutex);
        return Tarvel::TVL_E_FAIL;
    }
    qim::Picture* picture = nullptr;
    if (char** frame = FirstFrameNotBlack(media, movie)) {
        picture = PictureOfFrame(frame, *size);
        platform::mac::DisposeHandle(frame);
    }
    media.DisposeMovie(movie);
    if (mutex) qim::pc::QimReleaseMutex(mutex);
    // A movie without a usable frame still gives 0, with null in out, so callers must test the
    // picture too. Without an out pointer nobody could release the picture, so it is released
    // here.
    if (out) {
        *out = picture;
    } else if (picture) {
        picture->Release();
    }
    return 0;
}

TvlResult CTvlKinemoUser::OpenFile(const char16_t* path, void*, void*, void*, long*, long) {
    if (!path || !*path) return Tarvel::TVL_E_FAIL;
    // The old player goes first, so a failed open leaves none behind. An empty path returns
    // earlier and keeps the old one.
    if (player_) {
        Media().PlayRelease(player_);
        player_ = nullptr;
    }
    player_ = Media().PlayFile(path);
    return player_ ? 0 : Tarvel::TVL_E_FAIL;
}

TvlResult CTvlKinemoUser::Play() {
    return player_ ? Media().PlayStart(player_) : Tarvel::TVL_E_FAIL;
}
TvlResult CTvlKinemoUser::Stop() {
    return player_ ? Media().PlayStop(player_) : Tarvel::TVL_E_FAIL;
}
TvlResult CTvlKinemoUser::Resume() {
    return player_ ? Media().PlayResume(player_) : Tarvel::TVL_E_FAIL;
}
TvlResult CTvlKinemoUser::Pause() {
    return player_ ? Media().PlayPause(player_) : Tarvel::TVL_E_FAIL;
}

TvlResult CTvlKinemoUser::PlayRelease() {
    if (!player_) return Tarvel::TVL_E_FAIL;
    const TvlResult result = Media().PlayRelease(player_);
    // Cleared whatever the result, so a second call fails instead of releasing the same player
    // again.
    player_ = nullptr;
    return result;
}

TvlResult CTvlKinemoUser::SetPosition(unsigned long position) {
    return player_ ? Media().SetPosition(player_, position) : Tarvel::TVL_E_FAIL;
}
TvlResult CTvlKinemoUser::GetPosition(unsigned long* out) {
    // A null out pointer is answered with the same failure as a missing player.
    return player_ && out ? Media().GetPosition(player_, out) : Tarvel::TVL_E_FAIL;
}
TvlResult CTvlKinemoUser::SetSpeed(double speed) {
    return player_ ? Media().SetSpeed(player_, speed) : Tarvel::TVL_E_FAIL;
}
TvlResult CTvlKinemoUser::GetSpeed(double* out) {
    return player_ && out ? Media().GetSpeed(player_, out) : Tarvel::TVL_E_FAIL;
}
TvlResult CTvlKinemoUser::SetVolume(unsigned long volume) {
    return player_ ? Media().SetVolume(player_, volume) : Tarvel::TVL_E_FAIL;
}
TvlResult CTvlKinemoUser::GetVolume(long* out) {
    return player_ && out ? Media().GetVolume(player_, out) : Tarvel::TVL_E_FAIL;
}
TvlResult CTvlKinemoUser::GetPLayState(unsigned long* out) {
    return player_ && out ? Media().GetState(player_, out) : Tarvel::TVL_E_FAIL;
}

TvlResult CTvlKinemoUser::GetDuration(long* out) {
    if (!player_ || !out) return Tarvel::TVL_E_FAIL;
    // The media layer is told the size of an int32_t, whereas long has 64 bits on 64-bit macOS, so
    // the value goes through a local of the right width.
    int32_t duration = 0;
    Media().GetMovieInfo(Media().GetMovie(player_), platform::media::kInfoDuration, &duration,
                         sizeof duration);
    *out = duration;
    return 0;
}

}  // namespace plaudo
