// The zsr-upscale host run as a program: its summary line, the even cut, and refusals.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"

namespace {

// What a run left behind: its exit status, or -1 when it could not be started or did not exit
// normally, and the last line of its standard output without the newline.
struct Outcome {
    int status;
    std::string lastLine;
};

// Runs the host through the shell, which splits args into separate arguments. Standard error is
// discarded, so a refusal shows only in the status.
Outcome RunHost(const std::string& args) {
    // The program's path is relative to the test's folder; a bare name would be looked up on PATH.
    const std::string command =
        (std::filesystem::path(".") / ZSR_UPSCALE).string() + " " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    Outcome o{-1, ""};
    if (!p) return o;
    // Each read overwrites the one before, which leaves the last line. A line of more than 511
    // characters would arrive in pieces and only its final piece would stay.
    char line[512];
    while (std::fgets(line, sizeof line, p)) o.lastLine = line;
    const int status = pclose(p);
    // pclose gives a wait status, not the exit code: the code has to be taken out of it, and is
    // there only after a normal exit.
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!o.lastLine.empty() && o.lastLine.back() == '\n') o.lastLine.pop_back();
    return o;
}

// Gives each test a folder of its own for pictures and results, removed with its contents
// afterwards.
class ZsrUpscale : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        dir_ = std::filesystem::temp_directory_path() / ("zsr-upscale-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // A w x h picture with a diagonal edge and colour.
    std::string Picture(const std::string& name, int w, int h) {
        std::vector<uint8_t> bgr(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &bgr[(size_t(y) * w + x) * 3];
                // Blue grows with x and red with y, while green jumps from 30 to 220 across the
                // diagonal. At the 40 x 32 used here blue reaches 156 and red 93; blue would wrap
                // round from x = 64.
                p[0] = uint8_t(x * 4), p[1] = x > y ? 220 : 30, p[2] = uint8_t(y * 3);
            }
        const std::string path = (dir_ / name).string();
        qim::codecs::EncodeOptions options;
        options.format = qim::codecs::FormatFromFileName(name);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this method
        // returns the path.
        EXPECT_EQ(
            qim::codecs::EncodeImageFile(path, {bgr.data(), w, h, ptrdiff_t(w) * 3, 24}, options),
            0);
        return path;
    }
    std::filesystem::path dir_;
};

TEST_F(ZsrUpscale, EnlargesAndReportsTheSize) {
    struct Case {
        std::string name, input, options;
        int w, h;
        std::string summary;
    };
    // Between them the cases read three input formats and take the trained, linear and deblocking
    // paths; the output is a PNG in each.
    const Case cases[] = {
        {"trained, png", "in.png", "", 40, 32, "upscaled=80x64"},
        {"linear", "in.tif", "--linear", 40, 32, "upscaled=80x64"},
        {"deblocking", "in.jpg", "--deblock 32", 40, 32, "upscaled=80x64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = Picture(c.input, c.w, c.h), out = (dir_ / "out.png").string();
        const Outcome o = RunHost(in + " -o " + out + " " + c.options);
        EXPECT_EQ(o.status, 0);
        // rfind from position 0 finds the text only at the very start of the line. The seconds
        // differ from run to run, so the comparison stops before them.
        EXPECT_EQ(o.lastLine.rfind(c.summary + " seconds=", 0), 0u) << o.lastLine;
        qim::codecs::DecodedImage result;
        ASSERT_EQ(qim::codecs::DecodeImageFile(out, result), 0);
        EXPECT_EQ(result.width, 80);
        EXPECT_EQ(result.height, 64);
    }
}

// Every side comes out exactly twice as long, and an odd last column or row (drawn white over
// a dark picture) is enlarged with the rest, not dropped.
TEST_F(ZsrUpscale, OddAndEvenSidesComeOutExactlyTwice) {
    struct Case {
        int w, h;
        std::string options;
    };
    // The sizes cover each mix of odd and even sides. 1 x 1 is the smallest: it is evened to 2 x
    // 2, the least EnlargeTwice accepts, and cut back to 2 x 2 after enlargement.
    const Case cases[] = {{41, 33, ""}, {41, 32, ""}, {40, 33, ""}, {40, 32, ""},
                          {7, 5, ""},   {1, 1, ""},   {3, 2, ""},   {41, 33, "--linear"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " " + c.options);
        std::vector<uint8_t> grey(size_t(c.w) * c.h, 40);
        for (int y = 0; y < c.h; ++y) grey[size_t(y) * c.w + c.w - 1] = 250;
        for (int x = 0; x < c.w; ++x) grey[size_t(c.h - 1) * c.w + x] = 250;
        const std::string in = (dir_ / "in.png").string(), out = (dir_ / "out.png").string();
        qim::codecs::EncodeOptions options;
        options.format = qim::codecs::ImageFormat::kPng;
        // An 8-bit grey picture with tight rows, so its stride is the width itself; this also
        // takes the host through its grey input.
        ASSERT_EQ(qim::codecs::EncodeImageFile(in, {grey.data(), c.w, c.h, c.w, 8}, options), 0);
        const Outcome o = RunHost(in + " -o " + out + " " + c.options);
        ASSERT_EQ(o.status, 0);
        const std::string size = std::to_string(2 * c.w) + "x" + std::to_string(2 * c.h);
        EXPECT_EQ(o.lastLine.rfind("upscaled=" + size + " seconds=", 0), 0u) << o.lastLine;
        qim::codecs::DecodedImage result;
        ASSERT_EQ(qim::codecs::DecodeImageFile(out, result), 0);
        ASSERT_EQ(result.width, 2 * c.w);
        ASSERT_EQ(result.height, 2 * c.h);
        const int bytes = result.bitsPerPixel / 8;
        const auto at = [&](int x, int y) {
            // Reads the second byte of the pixel, its green. The host writes 24-bit pictures, so a
            // pixel has that byte.
            return result.pixels[(size_t(y) * result.width + x) * bytes + 1];
        };
        // The threshold lies between the dark 40 and the bright 250. Had the last source column
        // been dropped, the edge would come from dark pixels and fall below 200. For 41 x 33 this
        // looks at column 81 in rows 0 to 65.
        for (int y = 0; y < result.height; ++y)
            EXPECT_GT(at(result.width - 1, y), 200) << "row " << y;
        for (int x = 0; x < result.width; ++x)
            EXPECT_GT(at(x, result.height - 1), 200) << "column " << x;
    }
}

TEST_F(ZsrUpscale, RefusesBadRequests) {
    // A valid input, so that a refusal comes from the fault named in the case and not from the
    // picture.
    const std::string in = Picture("in.png", 16, 16), out = (dir_ / "out.png").string();
    struct Case {
        std::string name, args;
        int status;
    };
    // Status 2 is expected where the command line itself is wrong, and 1 for the input that does
    // not exist, which is noticed only when it is read.
    const Case cases[] = {
        {"no output", in, 2},
        {"no input", "-o " + out, 2},
        {"missing input", (dir_ / "none.png").string() + " -o " + out, 1},
        {"unknown output format", in + " -o " + (dir_ / "out.xyz").string(), 2},
        {"a format that is not written", in + " -o " + (dir_ / "out.png.gif").string(), 2},
        {"deblocking level above 64", in + " -o " + out + " --deblock 65", 2},
        {"deblocking level not a number", in + " -o " + out + " --deblock x", 2},
        {"unknown option", in + " -o " + out + " --fast", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunHost(c.args).status, c.status);
        // No case may leave out.png behind. The folder is shared by all the cases, so a file
        // written by one would also fail those after it.
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
