// What the stitch command refuses before it starts, what it says in words when photos cannot be
// used, and how it reports pairs that share no detail.
#include "stitch_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "load_command.h"
#include "qim/codecs/image_writer.h"

namespace {

namespace fs = std::filesystem;
const std::string kPanorama = QUILLORA_TESTDATA_DIR "/panorama/";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class StitchCommand : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "stitch-test-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir_ = pattern;
        fs::copy_file(kPanorama + "village/image06.jpg", dir_ / "in1.jpg");
        fs::copy_file(kPanorama + "village/image07.jpg", dir_ / "in2.jpg");
    }
    void TearDown() override { fs::remove_all(dir_); }

    int Run(std::vector<std::string> photos, const fs::path& output) {
        StitchRequest request;
        request.size = OUTPUT_QUARTER;
        request.photos = std::move(photos);
        request.output = output.string();
        out_.str({});
        err_.str({});
        return RunStitch(StitchMode::kStitch, request, out_, err_, false);
    }
    std::string In(const char* name) const { return (dir_ / name).string(); }

    // A flat grey picture: nothing in it can be matched.
    std::string Grey(const char* name) const {
        std::vector<uint8_t> pixels(320 * 240 * 3, 128);
        qim::codecs::EncodeOptions options;
        options.format = qim::codecs::ImageFormat::kBmp;
        const std::string path = In(name);
        EXPECT_EQ(qim::codecs::EncodeImageFile(path, {pixels.data(), 320, 240, 320 * 3, 24}, options), 0);
        return path;
    }

    fs::path dir_;
    std::ostringstream out_, err_;
};

TEST_F(StitchCommand, RefusesAnOutputThatIsOneOfThePhotos) {
    const std::string before = ReadBytes(In("in1.jpg"));
    fs::create_symlink(In("in1.jpg"), dir_ / "alias.jpg");
    fs::create_directory(dir_ / "sub");
    for (const fs::path& output : {dir_ / "in1.jpg", dir_ / "alias.jpg", dir_ / "sub" / ".." / "in2.jpg"}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(Run({In("in1.jpg"), In("in2.jpg")}, output), kExitUsage);
        EXPECT_NE(err_.str().find("is the photo"), std::string::npos) << err_.str();
        EXPECT_EQ(out_.str(), "");
    }
    EXPECT_EQ(ReadBytes(In("in1.jpg")), before);
}

TEST_F(StitchCommand, CannotBeginSaysWhyInWords) {
    fs::create_directory(dir_ / "folder.jpg");
    std::ofstream(dir_ / "file") << "x";
    std::string damaged = ReadBytes(In("in1.jpg"));
    std::fill(damaged.begin() + 20000, damaged.begin() + 20004, '\xFF');
    std::ofstream(dir_ / "damaged.jpg", std::ios::binary) << damaged;
    struct Case {
        std::vector<std::string> photos;
        fs::path output;
        const char* words;
    };
    const Case cases[] = {
        {{In("in1.jpg"), In("in2.jpg")}, dir_ / "nodir" / "p.jpg", "no such folder"},
        {{In("in1.jpg"), In("in2.jpg")}, dir_ / "file" / "p.jpg", "is not a folder"},
        {{In("in1.jpg"), In("in2.jpg")}, dir_ / "folder.jpg", "is a folder"},
        {{In("in1.jpg"), In("missing.jpg")}, dir_ / "p.jpg", "missing.jpg: no such file"},
        {{In("in1.jpg"), In("folder.jpg")}, dir_ / "p.jpg", "folder.jpg: is a folder"},
        {{In("in1.jpg"), In("damaged.jpg")}, dir_ / "p.jpg", "damaged.jpg: not a picture, or a damaged one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(Run(c.photos, c.output), kExitFailed);
        EXPECT_NE(err_.str().find(c.words), std::string::npos) << err_.str();
        EXPECT_EQ(out_.str().find("panorama="), std::string::npos);
        EXPECT_FALSE(fs::exists(dir_ / "p.jpg"));
    }
}

TEST_F(StitchCommand, PairsWithoutCommonDetailAreNamedAndCounted) {
    EXPECT_EQ(Run({Grey("grey1.bmp"), Grey("grey2.bmp")}, dir_ / "p.jpg"), kExitOk);
    EXPECT_NE(err_.str().find("grey1.bmp and " + In("grey2.bmp") + ": no common detail found; placed side by side"),
              std::string::npos)
        << err_.str();
    EXPECT_TRUE(out_.str().ends_with(" matched=0/1\n")) << out_.str();

    EXPECT_EQ(Run({In("in2.jpg"), In("in1.jpg")}, dir_ / "p.jpg"), kExitOk);
    EXPECT_EQ(err_.str().find("no common detail"), std::string::npos) << err_.str();
    EXPECT_TRUE(out_.str().ends_with(" matched=1/1\n")) << out_.str();
}

TEST(StitchArguments, OnePhotoGetsASentence) {
    const char* args[] = {"only.jpg", "-o", "p.jpg"};
    StitchRequest request;
    std::ostringstream err;
    EXPECT_FALSE(ParseStitchArguments(StitchMode::kStitch, 3, const_cast<char**>(args), request, err));
    EXPECT_NE(err.str().find("a panorama needs at least two photos; only only.jpg was given"), std::string::npos);
}

}  // namespace
