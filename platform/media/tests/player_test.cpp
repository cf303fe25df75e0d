// Playing a short clip made at test time with the ffmpeg program, on the toolkit's virtual
// clock: every step advances the clock by whole ticks (1/60 s) and checks state and position.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/media/player.h"
#include "platform/media/sound_sink.h"
#include "qim/timer.h"

// POSIX leaves this declaration to the program; posix_spawn gets it so that the child runs with
// the test's own environment.
extern char** environ;

namespace platform::media {
namespace {

const std::string kPhoto = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope/image01.jpg";

// Runs the program without a shell and waits for it, so the quotes in a filter text reach ffmpeg
// itself. Returns the exit code, or -1 when the start or the wait fails or a signal ended the
// child. posix_spawn does not search PATH, so QUILLORA_FFMPEG has to be a path.
int RunFfmpeg(const std::vector<std::string>& arguments) {
    std::vector<char*> argv = {const_cast<char*>(QUILLORA_FFMPEG)};
    // The pointers borrow from the caller's strings, which stay alive and unchanged until the call
    // returns.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, QUILLORA_FFMPEG, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each byte becomes one UTF-16 unit, with no UTF-8 decoding, so the text has to be ASCII.
std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// The clips are made once for the suite and only read by the tests, while GoogleTest builds a new
// fixture object, and with it a new virtual clock, for each test.
class PlayerTest : public ::testing::Test {
protected:
    qim::ScopedVirtualClock clock_;
    static void SetUpTestSuite() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "media_player_XXXXXX").string();
        // mkdtemp writes the real name over the X's in pattern itself, which is why pattern is a
        // writable string and is what gets kept.
        folder_ = mkdtemp(pattern.data()) ? pattern : "";
        // The crop window moves 4 pixels right per frame, from x = 0 at frame 0 to x = 196 at
        // frame 49, so the still photo gives a changing picture.
        clip_ = folder_ + "/clip.avi";
        // Two seconds at 25 frames per second.
        ASSERT_EQ(RunFfmpeg({"-v", "error", "-y", "-loop", "1", "-framerate", "25", "-i", kPhoto,
                             "-vf", "crop=160:120:'n*4':720", "-frames:v", "50", "-c:v", "mjpeg",
                             "-q:v", "5", clip_}),
                  0);
        // The same two seconds with a 440 Hz tone.
        toneClip_ = folder_ + "/tone.avi";
        // Reads the clip made above, so it has to come second; the video stream is copied and only
        // the sound is encoded.
        ASSERT_EQ(RunFfmpeg({"-v", "error", "-y", "-i", clip_, "-f", "lavfi", "-i",
                             "sine=frequency=440:duration=2", "-c:v", "copy", "-c:a", "pcm_s16le",
                             "-shortest", toneClip_}),
                  0);
    }
    static void TearDownTestSuite() {
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    static std::string folder_, clip_, toneClip_;
};
std::string PlayerTest::folder_, PlayerTest::clip_, PlayerTest::toneClip_;

// 99 is no state that the tests expect, so a query that writes nothing fails the comparison.
unsigned long StateOf(Player* p) {
    unsigned long s = 99;
    MPPlayGetState(p, &s);
    return s;
}
// As in StateOf, the starting 99 is a guard: it lies more than 17 ms from every position in the
// steps table.
unsigned long PositionOf(Player* p) {
    unsigned long ms = 99;
    MPPlayGetCurrPosition(p, &ms);
    return ms;
}

// One player goes through all the rows, so each row starts from the state, position and speed the
// previous one left; reordering or inserting a row changes the numbers after it.
TEST_F(PlayerTest, StepsOfPlaying) {
    enum Action { kNone, kStart, kPause, kResume, kStop, kSeek1000, kSpeed2 };
    struct Step {
        const char* what;
        Action action;
        int ticks;  // clock advance after the action
        // As the rows show, 0 is stopped, 1 paused and 2 playing.
        unsigned long state;
        unsigned long positionMs;  // within one tick
    };
    // 30 ticks are 500 ms. From 1000, 15 ticks at normal speed add 250 ms, and 15 at speed 2 add
    // 500 ms, giving 1750. Another 60 ticks would reach 3750, but the clip ends at 2000.
    const Step steps[] = {
        {"opened: stopped at 0", kNone, 0, 0, 0},
        {"clock does not move a stopped player", kNone, 30, 0, 0},
        {"start plays", kStart, 30, 2, 500},
        {"pause keeps the position", kPause, 30, 1, 500},
        {"seek while paused", kSeek1000, 0, 1, 1000},
        {"resume plays on", kResume, 15, 2, 1250},
        {"speed 2 doubles the advance", kSpeed2, 15, 2, 1750},
        {"running past the end stops at the end", kNone, 60, 0, 2000},
        {"start after the end plays from 0", kStart, 0, 2, 0},
        {"stop goes back to 0", kStop, 10, 0, 0},
    };
    long error = -1;
    const std::u16string path = Wide(clip_);
    Player* player = MPPlayFile(path.c_str(), nullptr, nullptr, nullptr, 0x2081, &error, 0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(error, kMediaOk);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        switch (step.action) {
            case kNone:
                break;
            case kStart:
                EXPECT_EQ(MPPlayStart(player), kMediaOk);
                break;
            case kPause:
                EXPECT_EQ(MPPlayPause(player), kMediaOk);
                break;
            case kResume:
                EXPECT_EQ(MPPlayResume(player), kMediaOk);
                break;
            case kStop:
                EXPECT_EQ(MPPlayStop(player), kMediaOk);
                break;
            case kSeek1000:
                EXPECT_EQ(MPPlaySetPosition(player, 1000), kMediaOk);
                break;
            case kSpeed2:
                EXPECT_EQ(MPSetPlaySpeed(player, 2.0), kMediaOk);
                break;
        }
        // The action comes before the advance, so a row with 0 ticks checks what the action alone
        // did.
        ASSERT_TRUE(qim::AdvanceVirtualClock(step.ticks));
        EXPECT_EQ(StateOf(player), step.state);
        // One tick is 16.7 ms, hence the tolerance of 17.
        EXPECT_NEAR(double(PositionOf(player)), double(step.positionMs), 17.0);
    }
    double speed = 0;
    EXPECT_EQ(MPGetPlaySpeed(player, &speed), kMediaOk);
    // The speed set in the table outlasts the end of the clip, the new start and the stop.
    EXPECT_EQ(speed, 2.0);
    int32_t duration = 0;
    EXPECT_EQ(MM_GetMovieInfo(MPGetMovie(player), kInfoDuration, &duration, sizeof duration),
              kMediaOk);
    // 40 ms is one frame at 25 frames per second.
    EXPECT_NEAR(duration, 2000, 40);
    EXPECT_EQ(MPPlayRelease(player), kMediaOk);
}

TEST_F(PlayerTest, VolumeIsKeptWithinRange) {
    const std::u16string path = Wide(clip_);
    Player* player = MPPlayFile(path.c_str(), nullptr, nullptr, nullptr, 0, nullptr, 0);
    ASSERT_NE(player, nullptr);
    // Values above 100 are accepted and cut to 100, so setting 250 reads back as 100.
    const struct {
        unsigned long set;
        long got;
    } cases[] = {{30, 30}, {0, 0}, {100, 100}, {250, 100}};
    for (const auto& c : cases) {
        long volume = -1;
        EXPECT_EQ(MPPlaySetVolume(player, c.set), kMediaOk);
        EXPECT_EQ(MPPlayGetVolume(player, &volume), kMediaOk);
        EXPECT_EQ(volume, c.got) << c.set;
    }
    EXPECT_EQ(MPSetPlaySpeed(player, 0.0), kMediaBadArgument);
    MPPlayRelease(player);
}

// Keeps what the player sends, so each step can measure its level.
class RecordingSink final : public SoundSink {
public:
    // The vector is borrowed and has to outlive the sink.
    explicit RecordingSink(std::vector<int16_t>* samples) : samples_(samples) {}
    void Write(const int16_t* samples, size_t frames) override {
        // A frame holds one sample per channel, so the count of values is frames times channels.
        samples_->insert(samples_->end(), samples, samples + frames * kSoundChannels);
    }

private:
    std::vector<int16_t>* samples_;
};

// Root mean square, a loudness measure in which opposite signs do not cancel: {3000, -3000} gives
// 3000. No samples give 0 instead of a division by zero.
double Rms(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (int16_t s : samples) sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

TEST_F(PlayerTest, VolumeAndMuteScaleTheSound) {
    std::vector<int16_t> heard;
    SetSoundSinkFactory([&heard] { return std::make_unique<RecordingSink>(&heard); });
    const std::u16string path = Wide(toneClip_);
    Player* player = MPPlayFile(path.c_str(), nullptr, nullptr, nullptr, 0, nullptr, 0);
    // Cleared before the first assertion, so an early return cannot leave a factory that refers to
    // the dead vector. The sound still arrives after this, so the player must take its sink while
    // opening.
    SetSoundSinkFactory(nullptr);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(MPPlayStart(player), kMediaOk);
    // The full row has to stay first, since its level is the measure for the others. Four rows of
    // 20 ticks use 1.33 s of the two-second tone, so the clip does not run out.
    const struct {
        const char* what;
        unsigned long volume;
        double level;  // of full volume
    } steps[] = {{"full", 100, 1.0}, {"muted", 0, 0.0}, {"unmuted", 100, 1.0}, {"half", 50, 0.5}};
    double full = 0;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        MPPlaySetVolume(player, step.volume);
        // Dropped after the volume change, so that only sound sent at the new volume is measured.
        heard.clear();
        ASSERT_TRUE(qim::AdvanceVirtualClock(20));
        // A third of a second of sound arrived, tick by tick.
        EXPECT_NEAR(double(heard.size()), kSoundRate * kSoundChannels / 3.0,
                    kSoundRate * kSoundChannels / 60.0);
        const double level = Rms(heard);
        if (full == 0) full = level;
        EXPECT_GT(full, 1000.0) << "the tone is audible";
        // The margin is 5% of the full level: half volume passes between 0.45 and 0.55 of it. The
        // muted row also has to pass the size check, so muting sends quiet samples instead of
        // none.
        EXPECT_NEAR(level, full * step.level, full * 0.05);
    }
    MPPlayPause(player);
    heard.clear();
    qim::AdvanceVirtualClock(20);
    EXPECT_TRUE(heard.empty()) << "a paused player is silent";
    MPPlayRelease(player);
}

// The outputs start at 7, so the zeros show that a refused query still writes its result.
TEST_F(PlayerTest, QueriesWithoutAPlayerGiveZero) {
    unsigned long state = 7, position = 7;
    long volume = 7;
    double speed = 7;
    EXPECT_EQ(MPPlayGetState(nullptr, &state), kMediaBadArgument);
    EXPECT_EQ(MPPlayGetCurrPosition(nullptr, &position), kMediaBadArgument);
    EXPECT_EQ(MPPlayGetVolume(nullptr, &volume), kMediaBadArgument);
    EXPECT_EQ(MPGetPlaySpeed(nullptr, &speed), kMediaBadArgument);
    EXPECT_EQ(state, 0u);
    EXPECT_EQ(position, 0u);
    EXPECT_EQ(volume, 0);
    EXPECT_EQ(speed, 0.0);
    EXPECT_EQ(MPGetMovie(nullptr), nullptr);
    EXPECT_EQ(MPPlayStart(nullptr), kMediaBadArgument);
    EXPECT_EQ(MPPlayRelease(nullptr), kMediaBadArgument);
}

TEST_F(PlayerTest, FilesThatCannotBePlayedGiveNoPlayer) {
    const std::string notMovie = folder_ + "/notes.avi";
    FILE* f = fopen(notMovie.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fputs("not a movie", f);
    fclose(f);
    // The last case has an .avi name but plain text inside, so it is the content that must be
    // refused.
    const struct {
        std::u16string path;
        long error;
    } cases[] = {{u"", kMediaBadArgument},
                 {Wide(folder_ + "/missing.avi"), kMediaNotFound},
                 {Wide(notMovie), kMediaBadFile}};
    for (const auto& c : cases) {
        long error = 0;
        EXPECT_EQ(MPPlayFile(c.path.c_str(), nullptr, nullptr, nullptr, 0, &error, 0), nullptr);
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace platform::media
