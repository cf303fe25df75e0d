/*
 * Follows launch arguments, quit requests and the temporary folder from outside the program to the
 * calls that hand them over. The first two tests stay in this process: arguments or a quit are
 * set, then taken, and each take empties what it took. The last one starts the stub program in a
 * child, since its folder must be looked at both while its owner runs and after it has exited; the
 * two talk through a pipe and SIGTERM.
 */
#include "platform/mac/app_requests.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

using namespace platform::mac;
using namespace platform::mac::testing;

extern char** environ;

namespace {

// With a timeout of 0 this only looks at the present state. A timeout (0) and an error (-1) from
// poll both count as not readable.
bool Readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1;
}

}  // namespace

TEST(OpenDocuments, CommandLineArgumentsBecomeOneRequestDeliveredOnce) {
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const std::string here = cwd;
    // The program's own name is no document. Words with a leading dash are dropped up to the first
    // "--"; after it even "-dash.jpg" and a second "--" are file names, joined to the working
    // folder.
    const struct {
        std::vector<const char*> argv;
        std::vector<std::string> expected;
    } cases[] = {
        {{"Quillora"}, {}},
        {{"Quillora", "/p/photo1.jpg", "/p/photo 2.jpg"}, {"/p/photo1.jpg", "/p/photo 2.jpg"}},
        {{"Quillora", "photo.jpg"}, {here + "/photo.jpg"}},
        {{"Quillora", "-psn_0_12345", "--verbose", "/p/a.jpg"}, {"/p/a.jpg"}},
        {{"Quillora", "--", "-dash.jpg", "--"}, {here + "/-dash.jpg", here + "/--"}},
        {{"Quillora", "", "/p/b.tif"}, {"/p/b.tif"}},
    };
    for (const auto& c : cases) {
        SetLaunchArguments(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(TakeOpenDocumentsRequest(), c.expected);
        EXPECT_TRUE(TakeOpenDocumentsRequest().empty());  // delivered once
    }
}

TEST(QuitRequest, SigtermAndCloseBecomeAQuitRequestThatWakesTheLoop) {
    ASSERT_TRUE(InstallQuitSignalHandler());
    const int fd = QuitRequestDescriptor();
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(QuitRequested());
    EXPECT_FALSE(Readable(fd, 0));

    ASSERT_EQ(::raise(SIGTERM), 0);  // the process lives on: the signal only asks
    EXPECT_TRUE(QuitRequested());
    EXPECT_TRUE(Readable(fd, 0));
    // One take clears both the flag and the descriptor. Were the descriptor left readable, a loop
    // polling it would wake again at once.
    EXPECT_TRUE(TakeQuitRequest());
    EXPECT_FALSE(TakeQuitRequest());
    EXPECT_FALSE(Readable(fd, 0));

    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        RequestQuit();  // the window manager closed the main window
    });
    EXPECT_TRUE(Readable(fd, 5000));
    closer.join();
    EXPECT_TRUE(TakeQuitRequest());
}

TEST(TemporaryItems, PrivateWhileRunningAndGoneAfterAQuitBySigterm) {
    ScratchFolder scratch;
    ScopedEnv tmp("TMPDIR", scratch.path());
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on descriptor 1 loses close-on-exec, so it is the child's one write end and the
    // pipe ends when the child does.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::string program = PLATFORM_MAC_LAUNCH_STUB, mode = "hold-temporary";
    char* argv[] = {program.data(), mode.data(), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Stops at a line break or at the pipe's end, so a child that dies early gives a short or
    // empty line, not a hang.
    auto readLine = [fd = out[0]] {
        std::string line;
        char c;
        while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
        return line;
    };

    const std::string folder = readLine();
    ASSERT_EQ(folder.compare(0, scratch.path().size() + 1, scratch.path() + "/"), 0) << folder;
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(PathExists(folder + "/Result.BMP"));

    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(readLine(), "quit");
    int status = 0;
    // The stub prints "quit" before it returns from main, so the folder can be checked only once
    // the process is gone.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(PathExists(folder));
    ::close(out[0]);
}
