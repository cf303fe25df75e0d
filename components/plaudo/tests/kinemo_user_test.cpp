// The component through a counting stand-in of the media layer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "kinemo_user.h"
#include "platform/mac/movable_handle.h"
#include "qim/pc/mutex.h"
#include "qim/picture/picture.h"
#include "qim/window/application.h"

// The fixture makes the component through this C entry point, so the class and interface checks in
// it are exercised as well.
extern "C" Tarvel::TvlResult MyDllGetClassObject(const Tarvel::TVL_GUID&, const Tarvel::TVL_GUID&,
                                                 void**);

namespace plaudo {
namespace {

enum class Frame { kBlack, kBright, kPicture, kNone };

// A 24-bit bottom-up DIB of the size; kBright is uniform bright grey, kPicture a gradient.
char** MakeDib(Frame kind, int width, int height) {
    // Rounds the row up to a multiple of 4: 3 pixels give 9 bytes and a row of 12, while 640
    // pixels give 1920, which needs no padding.
    const size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
    char** dib = platform::mac::NewHandle(40 + row * height);
    auto* p = reinterpret_cast<uint8_t*>(*dib);
    const int32_t header[3] = {40, width, height};
    std::memcpy(p, header, 12);
    const uint16_t planesBits[2] = {1, 24};
    std::memcpy(p + 12, planesBits, 4);
    // The fills aim at the two halves of the black test. A uniform 3 is dark, a uniform 220 is
    // bright but has no range, and the gradient runs through all values from 0 to 255 within one
    // 1920-byte row.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width * 3; ++x)
            p[40 + y * row + x] = kind == Frame::kBlack    ? 3
                                  : kind == Frame::kBright ? 220
                                                           : uint8_t((x + y) % 256);
    return dib;
}

// Players and movies are made-up addresses that must not be dereferenced. The DIBs are real
// handles, and whoever asked for one has to dispose of it.
class StandIn final : public MediaLayer {
public:
    int32_t durationMs = 10000;
    std::vector<Frame> frames;  // by probe, the last repeats
    std::vector<long> probed;
    int opened = 0, released = 0, disposed = 0;
    int frameWidth = 640, frameHeight = 480;
    // While null, OpenMovie skips its ownership check; one test sets it.
    qim::pc::QimMutex mutex = nullptr;
    // Atomic because the mutex test opens the movie on a worker thread while the test thread reads
    // the count.
    std::atomic<int> openedMovies{0};
    std::atomic<bool> heldWhileOpening{false};

    Player* PlayFile(const char16_t*) override {
        // The count goes up before it is used, so the first player is 0x1001 and the second
        // 0x1002: not null, and different from each other.
        return ++opened, reinterpret_cast<Player*>(0x1000 + opened);
    }
    long PlayStart(Player*) override { return 0; }
    long PlayStop(Player*) override { return 0; }
    long PlayResume(Player*) override { return 0; }
    long PlayPause(Player*) override { return 0; }
    long PlayRelease(Player*) override { return ++released, 0; }
    long SetPosition(Player*, unsigned long) override { return 0; }
    long GetPosition(Player*, unsigned long* ms) override { return *ms = 1000, 0; }
    long SetSpeed(Player*, double) override { return 0; }
    long GetSpeed(Player*, double* s) override { return *s = 1, 0; }
    long SetVolume(Player*, unsigned long) override { return 0; }
    long GetVolume(Player*, long* v) override { return *v = 100, 0; }
    long GetState(Player*, unsigned long* s) override { return *s = 2, 0; }
    Movie* GetMovie(Player*) override { return reinterpret_cast<Movie*>(0x2000); }
    int OpenMovie(const char16_t*, Movie** movie) override {
        // The calling thread owns the mutex when it can give it back (and take it again).
        if (mutex && qim::pc::QimReleaseMutex(mutex)) {
            heldWhileOpening = true;
            // Taken again at once, so that the component still owns the mutex for the rest of its
            // work and its own release finds it held.
            qim::pc::QimWaitMutex(mutex, -1);
        }
        ++openedMovies;
        *movie = reinterpret_cast<Movie*>(0x2000);
        return 0;
    }
    int GetMovieInfo(Movie*, uint32_t, void* buffer, size_t) override {
        // Answers any selector with the duration, so the buffer must have room for 4 bytes.
        std::memcpy(buffer, &durationMs, 4);
        return 0;
    }
    char** GetFrameDib(Movie*, long ms) override {
        probed.push_back(ms);
        // The probe is already recorded, so the count is at least 1. With three frames the third
        // probe takes frames[2], and so does a fourth; with one frame, all probes take frames[0].
        // The list must not be empty, as the index would then wrap below zero.
        const Frame kind = frames[std::min(probed.size(), frames.size()) - 1];
        return kind == Frame::kNone ? nullptr : MakeDib(kind, frameWidth, frameHeight);
    }
    void DisposeMovie(Movie*) override { ++disposed; }
};

class KinemoUser : public ::testing::Test {
protected:
    void SetUp() override { SetMediaLayer(&media_); }
    void TearDown() override {
        SetMediaLayer(nullptr);
        if (user_) user_->Release();
    }
    IPlaudo* Create() {
        void* out = nullptr;
        EXPECT_EQ(MyDllGetClassObject(CLSID_Plaudo, IID_IPlaudo, &out), 0);
        // The factory's reference is kept here and dropped in TearDown; a test that releases the
        // component itself needs a further reference to pay for it.
        user_ = static_cast<IPlaudo*>(out);
        return user_;
    }
    StandIn media_;
    IPlaudo* user_ = nullptr;
};

// The recorded positions are compared as a whole list, so an extra probe fails as well as a
// missing one. A 1000 ms movie is expected to be probed at 0 and 500, a 10000 ms one at 0, 2000,
// 4000, 6000 and 8000; the end itself is not probed. The search ends early at the first frame with
// detail or at a position without a frame.
TEST_F(KinemoUser, ThumbnailProbesAndPicksTheFirstFrameNotBlack) {
    const struct {
        const char* what;
        int32_t duration;
        std::vector<Frame> frames;
        std::vector<long> probes;
        int width, height;  // 0: no picture
    } cases[] = {
        {"short movie stops at its end", 1000, {Frame::kBlack}, {0, 500}, 0, 0},
        {"long movie steps by 2000", 10000, {Frame::kBlack}, {0, 2000, 4000, 6000, 8000}, 0, 0},
        {"bright but flat counts as black",
         10000,
         {Frame::kBright},
         {0, 2000, 4000, 6000, 8000},
         0,
         0},
        {"first frame with detail is taken",
         10000,
         {Frame::kBlack, Frame::kBlack, Frame::kPicture},
         {0, 2000, 4000},
         160,
         120},
        {"no frame at a position stops", 10000, {Frame::kBlack, Frame::kNone}, {0, 2000}, 0, 0},
    };
    IPlaudo* user = Create();
    const ThumbnailSize size{160, 160};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        media_.durationMs = c.duration;
        media_.frames = c.frames;
        media_.probed.clear();
        // Compared again after the call: a frame that was not disposed of would leave the count
        // higher.
        const long handlesBefore = platform::mac::LiveHandleCount();
        // Starts as a pointer that is neither null nor valid, so the cases without a picture show
        // that the call itself writes null.
        qim::Picture* picture = reinterpret_cast<qim::Picture*>(1);
        EXPECT_EQ(user->LoadThumbnail(&picture, u"/clips/a.avi", &size), 0);
        EXPECT_EQ(media_.probed, c.probes);
        if (c.width == 0) {
            EXPECT_EQ(picture, nullptr);
        } else {
            ASSERT_NE(picture, nullptr);
            // The 640x480 frame is scaled by 0.25 to fit 160x160, hence 160x120.
            EXPECT_EQ(picture->Width(), c.width);
            EXPECT_EQ(picture->Height(), c.height);
            // The picture arrives with a reference that belongs to the caller.
            picture->Release();
        }
        EXPECT_EQ(platform::mac::LiveHandleCount(), handlesBefore) << "every frame is disposed of";
    }
}

TEST_F(KinemoUser, PlayerSlotsNeedAPlayerAndOneAtATime) {
    IPlaudo* user = Create();
    unsigned long position = 0;
    // Before a file is open, the slots that need a player fail and CanSeek answers 0.
    EXPECT_EQ(user->PlayRelease(), Tarvel::TVL_E_FAIL);
    EXPECT_EQ(user->Play(), Tarvel::TVL_E_FAIL);
    EXPECT_EQ(user->GetPosition(&position), Tarvel::TVL_E_FAIL);
    EXPECT_EQ(user->CanSeek(), 0);
    // An empty path is refused, and the release count below shows that no player came of it.
    EXPECT_EQ(user->OpenFile(u"", nullptr, nullptr, nullptr, nullptr, 0), Tarvel::TVL_E_FAIL);
    EXPECT_EQ(user->OpenFile(u"/a.avi", nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(user->OpenFile(u"/b.avi", nullptr, nullptr, nullptr, nullptr, 0), 0);
    EXPECT_EQ(media_.released, 1) << "the second open releases the first player";
    EXPECT_EQ(user->CanSeek(), 1);
    // A null output pointer is refused even with a player open.
    EXPECT_EQ(user->GetPosition(nullptr), Tarvel::TVL_E_FAIL);
    EXPECT_EQ(user->GetPosition(&position), 0);
    EXPECT_EQ(position, 1000u);
    long duration = 0;
    EXPECT_EQ(user->GetDuration(&duration), 0);
    EXPECT_EQ(duration, 10000);
    EXPECT_EQ(user->PlayRelease(), 0);
    // One release came from the second open and one from the explicit call.
    EXPECT_EQ(media_.released, 2);
}

TEST_F(KinemoUser, PlayableFilesAndCodes) {
    IPlaudo* user = Create();
    const struct {
        const char16_t* path;
        // The extension decides, whatever its case, so .WMV is refused like .wma. Only the end of
        // the file name counts: "/v.wmv/clip" has the letters in its folder and is accepted. An
        // empty or null path gets 0.
        int answer;
    } paths[] = {{u"/v/clip.WMV", 0}, {u"/v/song.wma", 0}, {u"/v/clip.mov", 1}, {u"", 0},
                 {nullptr, 0},        {u"/v.wmv/clip", 1}};
    for (const auto& p : paths) EXPECT_EQ(user->CheckKinemoCanPlay(p.path), p.answer);
    const ThumbnailSize size{160, 160};
    qim::Picture* picture = nullptr;
    // A file that CheckKinemoCanPlay turns down gets no thumbnail either, and a missing size fails
    // for a file it accepts.
    EXPECT_EQ(user->LoadThumbnail(&picture, u"/v/clip.WMV", &size), Tarvel::TVL_E_FAIL);
    EXPECT_EQ(user->LoadThumbnail(&picture, u"/v/clip.avi", nullptr), Tarvel::TVL_E_FAIL);
    EXPECT_EQ(user->IsChanged(0x900), 1);
    EXPECT_EQ(user->IsChanged(0x901), 0);
    EXPECT_EQ(user->IsClipsEffect(0x101), 1);
    EXPECT_EQ(user->IsImageClip(4), 1);
    EXPECT_EQ(user->IsVideoClip(1), 1);
    EXPECT_EQ(user->IsVideoTrack(0), 1);
}

TEST_F(KinemoUser, ClassFactoryCounts) {
    void* out = nullptr;
    const Tarvel::TVL_GUID other = {1, 2, 3, {4}};
    EXPECT_EQ(MyDllGetClassObject(other, IID_IPlaudo, &out), Tarvel::TVL_E_NOINTERFACE);
    EXPECT_EQ(MyDllGetClassObject(CLSID_Plaudo, other, &out), Tarvel::TVL_E_NOINTERFACE);
    // Neither refused call may leave a pointer behind.
    EXPECT_EQ(out, nullptr);
    IPlaudo* user = Create();
    void* again = nullptr;
    EXPECT_EQ(user->QueryInterface(Tarvel::IID_ITvlUnknown, &again), 0);
    // The base interface must come back at the same address as IPlaudo, as callers compare these
    // pointers to tell objects apart.
    EXPECT_EQ(again, user);
    // The query added a second reference, so one is left here, and TearDown drops that one.
    EXPECT_EQ(user->Release(), 1);
}

TEST_F(KinemoUser, ThumbnailHoldsTheHostsMutexWhileItWorks) {
    qim::Window main;
    qim::Application::Get().SetMainWindow(&main);
    qim::pc::QimMutex mutex = qim::pc::QimCreateMutex();
    // The mutex travels as an integer property of the main window, so both the window and the
    // property must be in place before the thumbnail is asked for.
    main.SetProperty(kThumbnailLockCreator, kThumbnailLockTag, reinterpret_cast<intptr_t>(mutex));
    media_.mutex = mutex;
    media_.frames = {Frame::kPicture};
    IPlaudo* user = Create();
    // The host holds the mutex first: the thumbnail, made on another thread, waits for it.
    ASSERT_EQ(qim::pc::QimWaitMutex(mutex, -1), qim::pc::kQimWaitSignaled);
    std::atomic<int> result{-1};
    qim::Picture* picture = nullptr;
    std::thread worker([&] {
        const ThumbnailSize size{160, 160};
        result = user->LoadThumbnail(&picture, u"/v/clip.avi", &size);
    });
    // Checked while this thread still owns the mutex, so the count must be 0 whether or not the
    // worker has reached its wait; no sleep is needed.
    EXPECT_EQ(media_.openedMovies.load(), 0);
    ASSERT_TRUE(qim::pc::QimReleaseMutex(mutex));
    // The join must come before picture is read: it is a plain pointer written by the worker, and
    // the join is what orders the two.
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(media_.openedMovies.load(), 1);
    EXPECT_TRUE(media_.heldWhileOpening) << "the movie was opened under the mutex";
    ASSERT_NE(picture, nullptr);
    picture->Release();
    // Taken once more to show that the worker let go, then released before the mutex is closed.
    EXPECT_EQ(qim::pc::QimWaitMutex(mutex, 0), qim::pc::kQimWaitSignaled) << "and given back";
    qim::pc::QimReleaseMutex(mutex);
    qim::pc::QimCloseMutex(mutex);
    // The window is local to this test, so the application must forget it before it goes out of
    // scope.
    qim::Application::Get().SetMainWindow(nullptr);
}

}  // namespace
}  // namespace plaudo
