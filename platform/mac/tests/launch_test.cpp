/*
 * Starts real child processes through the launch functions and checks what they received, printed
 * or were refused. The children run on their own, so each result comes back as a file: a child
 * writes it, AwaitFile polls for it, and ParseRecord splits it when it holds arguments. The
 * Desktop fixture supplies the folder, the main bundle and the PATH that these runs depend on.
 * WithOutputInFiles redirects descriptors 1 and 2 around a start, so that whatever a child
 * inherits can be read afterwards.
 */
#include "platform/mac/launch.h"

#include "platform/mac/bundle.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <climits>
#include <thread>

using namespace platform::mac;
using namespace platform::mac::testing;

namespace {

// Waits for a file the stub writes in one piece; "" when it never comes.
std::string AwaitFile(const std::string& path, int timeoutMs = 5000) {
    // Only the sleeps are counted, so 5000 means up to 500 looks, 10 ms apart; the real wait can
    // be somewhat longer.
    for (int waited = 0; waited < timeoutMs; waited += 10) {
        // The file is read as soon as its name exists. A writer that filled it in place could be
        // caught halfway, so writers must rename a finished file to this path.
        if (PathExists(path)) return ReadText(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// Runs start with our standard output and error sent to the files out and err, and returns
// what start returned; -1 when the files cannot be made.
template <typename Start>
pid_t WithOutputInFiles(const std::string& out, const std::string& err, Start start) {
    // Text still buffered by stdio would otherwise be written after the switch and land in the
    // files, mixed with the child's output.
    std::fflush(stdout);
    std::fflush(stderr);
    // O_TRUNC lets a loop use the same two paths in every round without seeing the output of the
    // round before.
    const int outFile = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int errFile = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (outFile < 0 || errFile < 0) {
        for (const int fd : {outFile, errFile}) ::close(fd);  // -1 closes nothing
        ADD_FAILURE() << "cannot make " << out << " or " << err;
        return -1;
    }
    // These copies keep the original targets open; without them descriptors 1 and 2 could not be
    // put back.
    const int savedOut = ::dup(1), savedErr = ::dup(2);
    ::dup2(outFile, 1);
    ::dup2(errFile, 2);
    // A child takes over descriptors 1 and 2 as they are when it is made, so start must create it
    // before returning. Putting ours back later does not change the child's.
    const pid_t started = start();
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    // Descriptors 1 and 2 are duplicates in their own right and stay open when these four are
    // closed.
    for (const int fd : {savedOut, savedErr, outFile, errFile}) ::close(fd);
    return started;
}

// Splits a record of entries written as length, colon, that many bytes and one separator byte.
// With a comma as separator, "3:a:b,0:," gives length 3 and "a:b", moves to 6, then gives length 0
// and "", and ends at 9. Because the length decides, an argument may itself hold colons, line
// breaks or nothing. Empty text, as after a timeout, gives no arguments.
std::vector<std::string> ParseRecord(const std::string& text) {
    std::vector<std::string> arguments;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t colon = text.find(':', at);
        const std::size_t length = std::stoul(text.substr(at, colon - at));
        arguments.push_back(text.substr(colon + 1, length));
        at = colon + 1 + length + 1;
    }
    return arguments;
}

// Test.app made the main bundle, and a fake xdg-open first in PATH that records its arguments.
class Desktop : public ::testing::Test {
protected:
    void SetUp() override {
        char resolved[PATH_MAX];
        // Links in the scratch path are resolved first, so that paths built from root compare
        // equal to paths in which links have been followed.
        ASSERT_NE(::realpath(scratch.path().c_str(), resolved), nullptr);
        root = resolved;
        app = root + "/Test.app";
        WriteText(app + "/Contents/Resources/Help/en/index.html", "<html/>");
        WriteText(app + "/Contents/Resources/Help/en/page one.html", "<html/>");
        MakePath(root + "/bin");
        // The link gives the stub the name xdg-open, so a lookup by name finds it.
        ASSERT_EQ(::symlink(PLATFORM_MAC_LAUNCH_STUB, (root + "/bin/xdg-open").c_str()), 0);
        // Our folder comes first, so the fake wins over an installed xdg-open. The rest of PATH is
        // kept, since the shell script in a test below still has to find mv.
        path.emplace(
            "PATH", root + "/bin:" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
        record.emplace("STUB_RECORD_FILE", root + "/opened");
        SetMainBundleFolder(app);
    }
    // The bundle folder is state of the process, not of the fixture; left alone, a later test
    // would still see this test's Test.app.
    void TearDown() override { SetMainBundleFolder(""); }

    ScratchFolder scratch;
    std::string root, app;
    // Optional because their values need root, which is known only once SetUp runs.
    std::optional<ScopedEnv> path, record;
};

}  // namespace

// A shell on the way would split, expand or run most of these strings: "*" would become file
// names, and the touch commands would leave a file named pwned. The empty string must arrive as an
// argument of its own.
TEST_F(Desktop, SpawnedProgramGetsExactlyItsArgumentVector) {
    const std::vector<std::string> arguments = {
        "two words",
        "\"double\" and 'single' quotes",
        "a;b",
        "; touch " + root + "/pwned",
        "$(touch " + root + "/pwned)",
        "`id`",
        "",
        "*",
        "back\\slash",
        "line\nbreak",
        "-n",
        "ünïcødé",
    };
    // The first two entries tell the stub what to do and where to write; only what follows them
    // comes back in the record.
    std::vector<std::string> argv = {"record", root + "/args"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ASSERT_GT(LaunchProgram(PLATFORM_MAC_LAUNCH_STUB, argv), 0);
    EXPECT_EQ(ParseRecord(AwaitFile(root + "/args")), arguments);
    EXPECT_FALSE(PathExists(root + "/pwned"));
}

// What a started program prints never reaches our standard output; it goes with the
// diagnostics on standard error.
TEST_F(Desktop, StartedProgramsWriteNothingOnOurStandardOutput) {
    const std::string out = root + "/stdout", err = root + "/stderr";
    const pid_t started = WithOutputInFiles(out, err, [&] {
        // The shell takes the argument after the script as $0, so the path needs no quoting inside
        // the script. Writing to .part and renaming it keeps AwaitFile from reading a half-written
        // file.
        return LaunchProgram(
            "/bin/sh",
            {"-c", "echo movie=written; echo over > \"$0.part\" && mv \"$0.part\" \"$0\"",
             root + "/done"});
    });
    ASSERT_GT(started, 0);
    // The script prints its line before it makes this file, so once the file is there, both
    // outputs can be compared.
    EXPECT_EQ(AwaitFile(root + "/done"), "over\n");
    EXPECT_EQ(ReadText(out), "");
    EXPECT_EQ(ReadText(err), "movie=written\n");
}

TEST_F(Desktop, ApplicationBundlesStartWithTheirDocumentsAndKnowTheirBundle) {
    ASSERT_GT(LaunchApplication(PLATFORM_MAC_LAUNCH_STUB_APP,
                                {"record", root + "/docs", root + "/photo 1.jpg"}),
              0);
    EXPECT_EQ(ParseRecord(AwaitFile(root + "/docs")),
              std::vector<std::string>{root + "/photo 1.jpg"});
    // A bundle that does not exist gives -1 from the call itself, not the id of a child that fails
    // later.
    EXPECT_EQ(LaunchApplication(root + "/Missing.app"), -1);

    char app[PATH_MAX];
    ASSERT_NE(::realpath(PLATFORM_MAC_LAUNCH_STUB_APP, app), nullptr);
    ASSERT_GT(LaunchApplication(app, {"main-bundle", root + "/bundle"}), 0);
    // The fixture made Test.app the main bundle of this process, so an answer that names the
    // stub's own folder shows that the child worked out its bundle for itself.
    EXPECT_EQ(AwaitFile(root + "/bundle"), std::string(app) + "\ncom.quillora.test.LaunchStub\n" +
                                               app + "/Contents/Language/Help/en/");
}

// An application's standard output and error go with our diagnostics, or nowhere when told.
TEST_F(Desktop, ApplicationOutputGoesWithTheDiagnosticsOrNowhere) {
    const struct {
        ChildOutput output;
        const char* expected;  // on our standard error
    } cases[] = {
        {ChildOutput::kDiagnostics, "movie=written\nlast words\n"},
        {ChildOutput::kDiscarded, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // The file said must go before each round: one left by the first round would end the wait
        // of the second at once, before its child had printed anything.
        const std::string out = root + "/stdout", err = root + "/stderr", said = root + "/said";
        ::unlink(said.c_str());
        const pid_t started = WithOutputInFiles(out, err, [&] {
            return LaunchApplication(PLATFORM_MAC_LAUNCH_STUB_APP,
                                     {"say", said, "movie=written", "last words"}, c.output);
        });
        ASSERT_GT(started, 0);
        EXPECT_EQ(AwaitFile(said), "said");
        EXPECT_EQ(ReadText(out), "");
        EXPECT_EQ(ReadText(err), c.expected);
    }
}

// Covers a relative path, an absolute path to nothing, an empty name and a bare name that no PATH
// folder holds.
TEST_F(Desktop, ProgramsThatCannotStartAreReported) {
    for (const std::string& program : {std::string("relative/stub"), root + "/no-such-program",
                                       std::string(""), std::string("no-such-program-in-path")}) {
        SCOPED_TRACE(program);
        EXPECT_EQ(LaunchProgram(program, {}), -1);
    }
}

TEST_F(Desktop, OnlyWebAndBundleFileUrlsPassTheCheck) {
    // The link's own path lies inside the bundle, so only following it shows that the file is
    // outside.
    ASSERT_EQ(::symlink("/etc/passwd", (app + "/Contents/Resources/Help/en/passwd.html").c_str()),
              0);
    const std::string help = app + "/Contents/Resources/Help/en";
    // An empty expected string means refused; otherwise it is the normalised URL. The scheme
    // becomes lower case, a space becomes %20, and "ü" becomes its two UTF-8 bytes, %C3%BC. For
    // files, "localhost" is dropped and "/../en" is resolved, and escaped dots (%2E%2E) count as
    // dots, so they cannot climb out of the bundle either.
    const struct {
        std::string url, expected;
    } cases[] = {
        {"http://www.example.com/prints", "http://www.example.com/prints"},
        {"HTTPS://Example.com/a?b=c&d=e#f", "https://Example.com/a?b=c&d=e#f"},
        {"https://example.com/a b/ü", "https://example.com/a%20b/%C3%BC"},
        {"https://example.com/\"<x>\"", "https://example.com/%22%3Cx%3E%22"},
        {"file://" + help + "/index.html", "file://" + help + "/index.html"},
        {"file://localhost" + help + "/index.html#top", "file://" + help + "/index.html#top"},
        {"file://" + help + "/page%20one.html", "file://" + help + "/page%20one.html"},
        {"file://" + help + "/../en/index.html", "file://" + help + "/index.html"},
        {"javascript:alert(1)", ""},
        {"JavaScript://example.com/%0Aalert(1)", ""},
        {"data:text/html,<script>alert(1)</script>", ""},
        {"file:///etc/passwd", ""},
        {"file://" + help + "/../../../../../../../etc/passwd", ""},
        {"file://" + help + "/%2E%2E/%2E%2E/%2E%2E/%2E%2E/%2E%2E/%2E%2E/etc/passwd", ""},
        {"file://" + help + "/passwd.html", ""},  // a link in the bundle leading out
        {"file://" + help + "/missing.html", ""},
        {"file://" + help + "/index.html%00.png", ""},
        {"file://otherhost/etc/passwd", ""},
        {"file:" + help + "/index.html", ""},
        {"ftp://example.com/file", ""},
        {"mailto:someone@example.com", ""},
        {"http://", ""},
        {"https:///path-without-host", ""},
        {"http://example.com/\n--help", ""},
        {"-http://example.com", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(CheckedUrlForOpening(c.url), c.expected);
    }
}

TEST_F(Desktop, OpenURLHandsCheckedUrlsToXdgOpenAndRefusesTheRest) {
    ASSERT_TRUE(OpenURL("https://example.com/a b"));
    EXPECT_EQ(ParseRecord(AwaitFile(root + "/opened")),
              std::vector<std::string>{"https://example.com/a%20b"});
    ::unlink((root + "/opened").c_str());
    // The earlier record has been deleted, so a file found from here on could only come from one
    // of these refused URLs.
    EXPECT_FALSE(OpenURL("javascript:alert(document.cookie)"));
    EXPECT_FALSE(OpenURL("file:///etc/passwd"));
    // No file is expected, so this wait runs to its full length; 200 ms replaces the default of
    // five seconds.
    EXPECT_EQ(AwaitFile(root + "/opened", 200), "");  // xdg-open never started
}

TEST_F(Desktop, RevealOpensTheFolderHoldingTheFile) {
    WriteText(root + "/My Panoramic images/Pan 1.jpg", "x");
    ASSERT_TRUE(RevealFile(root + "/My Panoramic images/Pan 1.jpg"));
    // The URL names the parent folder, not the picture, with each space of the folder name as %20.
    EXPECT_EQ(ParseRecord(AwaitFile(root + "/opened")),
              std::vector<std::string>{"file://" + root + "/My%20Panoramic%20images"});
    // The folder root does exist, so it is the missing file alone that makes this fail.
    EXPECT_FALSE(RevealFile(root + "/missing.jpg"));
}
