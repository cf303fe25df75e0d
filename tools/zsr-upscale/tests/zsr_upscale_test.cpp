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

struct Outcome {
    int status;
    std::string lastLine;
};

Outcome RunHost(const std::string& args) {
    // The program's path is relative to the test's folder; a bare name would be looked up on PATH.
    const std::string command =
        (std::filesystem::path(".") / ZSR_UPSCALE).string() + " " + args + " 2>/dev/null";
    FILE* p = popen(command.c_str(), "r");
    Outcome o{-1, ""};
    if (!p) return o;
    char line[512];
    while (std::fgets(line, sizeof line, p)) o.lastLine = line;
    const int status = pclose(p);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!o.lastLine.empty() && o.lastLine.back() == '\n') o.lastLine.pop_back();
    return o;
}

class ZsrUpscale : public ::testing::Test {
protected:
    void SetUp() override {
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
                p[0] = uint8_t(x * 4), p[1] = x > y ? 220 : 30, p[2] = uint8_t(y * 3);
            }
        const std::string path = (dir_ / name).string();
        qim::codecs::EncodeOptions options;
        options.format = qim::codecs::FormatFromFileName(name);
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
    const Case cases[] = {
        {"trained, png", "in.png", "", 40, 32, "upscaled=80x64"},
        {"odd sizes are cut to even", "odd.bmp", "", 41, 33, "upscaled=80x64"},
        {"linear", "in.tif", "--linear", 40, 32, "upscaled=80x64"},
        {"deblocking", "in.jpg", "--deblock 32", 40, 32, "upscaled=80x64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = Picture(c.input, c.w, c.h), out = (dir_ / "out.png").string();
        const Outcome o = RunHost(in + " -o " + out + " " + c.options);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.lastLine.rfind(c.summary + " seconds=", 0), 0u) << o.lastLine;
        qim::codecs::DecodedImage result;
        ASSERT_EQ(qim::codecs::DecodeImageFile(out, result), 0);
        EXPECT_EQ(result.width, 80);
        EXPECT_EQ(result.height, 64);
    }
}

TEST_F(ZsrUpscale, RefusesBadRequests) {
    const std::string in = Picture("in.png", 16, 16), out = (dir_ / "out.png").string();
    struct Case {
        std::string name, args;
        int status;
    };
    const Case cases[] = {
        {"no output", in, 2},
        {"no input", "-o " + out, 2},
        {"missing input", (dir_ / "none.png").string() + " -o " + out, 1},
        {"unknown output format", in + " -o " + (dir_ / "out.xyz").string(), 2},
        {"deblocking level above 64", in + " -o " + out + " --deblock 65", 2},
        {"deblocking level not a number", in + " -o " + out + " --deblock x", 2},
        {"unknown option", in + " -o " + out + " --fast", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RunHost(c.args).status, c.status);
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

}  // namespace
