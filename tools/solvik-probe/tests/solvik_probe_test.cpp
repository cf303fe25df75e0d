/*
 * Runs the whole probe in-process and compares its text output, with environment variables
 * choosing the browser, the pictures folder and the selection. The session test runs once with a
 * browser installed for all users and once without, and expects the same summary line from both. A
 * second test covers the usage error.
 */
#include "solvik_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <sstream>

#include "test_support.h"

namespace {

using platform::mac::testing::ScopedEnv;
using platform::mac::testing::ScratchFolder;

const std::string kSlope = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope";

TEST(SolvikProbe, ReportsWhatTheServiceAndTheBrowserDid) {
    // The lines may stand anywhere in the output, but last has to be its very end.
    struct Case {
        const char* what;
        bool browser;
        std::vector<std::string> lines;  // expected somewhere in the output
        std::string last;
    };
    const Case cases[] = {
        {"with the browser, two photos and an item without a path selected",
         true,
         {"selected " + kSlope + "/image01.jpg\n", "selected " + kSlope + "/image02.jpg\n",
          "message 9516\n", "message 9317 " + kSlope + "/image01.jpg 1\n"},
         "init=1 selected=2 clicked=1 released=1\n"},
        // The application ships the browser: with none installed for all users it is the one used.
        {"without a browser for all users",
         false,
         {"selected " + kSlope + "/image01.jpg\n"},
         "init=1 selected=2 clicked=1 released=1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so each case has its own folder and settings, which end with
        // it.
        ScratchFolder scratch;
        // The second case points at a folder named "none" that the test doesn't create, so no
        // browser is found there.
        ScopedEnv local("QUILLORA_LOCAL_SUPPORT",
                        c.browser ? BROWSER_LOCAL_SUPPORT : scratch / "none");
        ScopedEnv data("XDG_DATA_HOME", scratch / "data");
        ScopedEnv pictures("XDG_PICTURES_DIR", kSlope);
        // Three items are selected but the last has no path, which is why the summary expects
        // selected=2.
        ScopedEnv select("QUILLORA_BROWSER_SELECT", "0,1,-");
        std::ostringstream out, err;
        const std::string png = scratch / "probe.png";
        EXPECT_EQ(0, solvikprobe::Run({"--snap", png}, out, err)) << err.str();
        const std::string text = out.str();
        for (const std::string& line : c.lines)
            EXPECT_NE(std::string::npos, text.find(line)) << line << "\nin\n" << text;
        // Has to stop the test on failure: with a shorter text the unsigned subtraction below
        // would wrap and substr would throw.
        ASSERT_GE(text.size(), c.last.size());
        EXPECT_EQ(c.last, text.substr(text.size() - c.last.size()));
        // A size floor, so that an empty or cut-off file doesn't pass as a snapshot.
        EXPECT_GT(std::filesystem::file_size(png), 1000u);
    }
}

TEST(SolvikProbe, RefusesUnknownArguments) {
    std::ostringstream out, err;
    // The arguments are checked before the bundle is loaded, so this case needs no service.
    EXPECT_EQ(2, solvikprobe::Run({"--bogus"}, out, err));
    EXPECT_NE(std::string::npos, err.str().find("usage"));
}

}  // namespace
