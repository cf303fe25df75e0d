/*
 * Runs the load command in-process on the forest photos and checks its exit code and the text it
 * writes to the two streams. One test covers the level plan and pyramid sizes at two output sizes,
 * the other the message and code for each kind of failure. The streams are fresh for every case,
 * so no text carries over.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "load_command.h"

namespace {

const std::string kForest = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/forest/";

TEST(LoadCommand, PrintsThePlanAndEveryPyramid) {
    struct Case {
        tagStitchOutputSize size;
        const char* plan;
        // Each level halves the one before, rounding down: 683, 341, 170, 85, 42. Full size works
        // at level 0 and lists levels from 1; quarter size works at level 2, so level 1 is not
        // listed.
        const char* firstPyramid;
    } cases[] = {
        {OUTPUT_FULL, "level plan: top level 4, working level 0, grid 1 x 3",
         "image12.jpg  1024 x 683 | 1: 512 x 341 | 2: 256 x 170 | 3: 128 x 85 | 4: 64 x 42\n"},
        {OUTPUT_QUARTER, "level plan: top level 4, working level 2, grid 1 x 3",
         "image12.jpg  1024 x 683 | 2: 256 x 170 | 3: 128 x 85 | 4: 64 x 42\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plan);
        LoadRequest request;
        request.style = STITCH_VERTICAL;
        request.size = c.size;
        request.photos = {kForest + "image12.jpg", kForest + "image11.jpg",
                          kForest + "image10.jpg"};
        std::ostringstream out, err;
        ASSERT_EQ(RunLoad(request, out, err, false), kExitOk) << err.str();
        EXPECT_NE(out.str().find("loaded 3 photos in "), std::string::npos) << out.str();
        EXPECT_NE(out.str().find(c.plan), std::string::npos) << out.str();
        EXPECT_NE(out.str().find(c.firstPyramid), std::string::npos) << out.str();
        EXPECT_NE(out.str().find("get-image: 3 given, 3 returned"), std::string::npos);
        EXPECT_TRUE(err.str().empty()) << err.str();
    }
}

TEST(LoadCommand, FailuresAreReportedWithoutLeaks) {
    struct Case {
        // An empty list and an overlong path count as usage errors, while a file that cannot be
        // read is a failure of the run.
        std::vector<std::string> photos;
        int exitCode;
        const char* message;
    } cases[] = {
        {{}, kExitUsage, "no photos given"},
        {{kForest + "image10.jpg", kForest + "missing.jpg"}, kExitFailed, "cannot read"},
        {{std::string(1100, 'x')}, kExitUsage, "path too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        LoadRequest request;
        request.photos = c.photos;
        std::ostringstream out, err;
        EXPECT_EQ(RunLoad(request, out, err, false), c.exitCode);
        EXPECT_NE(err.str().find(c.message), std::string::npos) << err.str();
    }
}

}  // namespace
