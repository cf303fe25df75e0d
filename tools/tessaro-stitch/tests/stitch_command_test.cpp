// What the stitch command refuses before it starts, what it says in words when photos cannot be
// used, and how it reports pairs that share no detail.
#include "stitch_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "load_command.h"
#include "panorama_photos.h"
#include "private_disk.h"
#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened gives an empty string rather than an error, so
// callers that compare two results must also know that something was written.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Gives each test a new folder holding copies of two neighbouring village photos, and runs the
// command in process so that its exit code and both output streams can be checked.
class StitchCommand : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and the
        // folder's real name can be read from pattern only after the call.
        std::string pattern = (fs::temp_directory_path() / "stitch-test-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(pattern.data()));
        dir_ = pattern;
        // The tests work on copies, since some of them name a photo as the output and the shared
        // photo sets must stay as they are.
        fs::copy_file(kPanorama + "village/image06.jpg", dir_ / "in1.jpg");
        fs::copy_file(kPanorama + "village/image07.jpg", dir_ / "in2.jpg");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Returns the exit code and leaves the two streams in out_ and err_. Both are emptied first,
    // so a test that calls this several times sees only the last run's words.
    int Run(std::vector<std::string> photos, const fs::path& output, bool autoStyle = false) {
        StitchRequest request;
        request.autoStyle = autoStyle;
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
        // Rows are 320 * 3 = 960 bytes with no padding, which is the stride passed to the encoder
        // below.
        std::vector<uint8_t> pixels(320 * 240 * 3, 128);
        qim::codecs::EncodeOptions options;
        options.format = qim::codecs::ImageFormat::kBmp;
        const std::string path = In(name);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // helper returns a string.
        EXPECT_EQ(
            qim::codecs::EncodeImageFile(path, {pixels.data(), 320, 240, 320 * 3, 24}, options), 0);
        return path;
    }

    // The photo turned a quarter clockwise, as a BMP.
    std::string Turned(const std::string& photo, const char* name) const {
        qim::codecs::DecodedImage in;
        EXPECT_EQ(qim::codecs::DecodeImageFile(photo, in), 0);
        // A quarter turn swaps the sides: the new width is the old height.
        const int32_t w = in.height, h = in.width;
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3);
        // Row y of the result is column y of the source, read from the bottom up. With a source 3
        // wide and 2 high, result pixel (0,0) comes from row 1, column 0, and (1,0) from row 0,
        // column 0: the old left edge becomes the top edge, which is a clockwise turn. Both
        // buffers are indexed as packed rows of 3 bytes a pixel.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                std::memcpy(&pixels[(static_cast<size_t>(y) * w + x) * 3],
                            &in.pixels[(static_cast<size_t>(in.height - 1 - x) * in.width + y) * 3],
                            3);
        qim::codecs::EncodeOptions options;
        options.format = qim::codecs::ImageFormat::kBmp;
        const std::string path = In(name);
        EXPECT_EQ(qim::codecs::EncodeImageFile(path, {pixels.data(), w, h, w * 3, 24}, options), 0);
        return path;
    }

    fs::path dir_;
    std::ostringstream out_, err_;
};

// The same file is reached by its own name, through a symbolic link and through a path with ".."
// in it. Comparing the path strings would catch only the first, so the check has to work on the
// files themselves.
TEST_F(StitchCommand, RefusesAnOutputThatIsOneOfThePhotos) {
    const std::string before = ReadBytes(In("in1.jpg"));
    fs::create_symlink(In("in1.jpg"), dir_ / "alias.jpg");
    // The folder must exist for "sub/.." to resolve to the test folder.
    fs::create_directory(dir_ / "sub");
    for (const fs::path& output :
         {dir_ / "in1.jpg", dir_ / "alias.jpg", dir_ / "sub" / ".." / "in2.jpg"}) {
        SCOPED_TRACE(output);
        EXPECT_EQ(Run({In("in1.jpg"), In("in2.jpg")}, output), kExitUsage);
        EXPECT_NE(err_.str().find("is the photo"), std::string::npos) << err_.str();
        EXPECT_EQ(out_.str(), "");
    }
    // The refusals must come before the output is opened for writing, or the photo would already
    // have been cut to nothing.
    EXPECT_EQ(ReadBytes(In("in1.jpg")), before);
}

// The output's format is its file name's last extension: a folder's name or an extension
// further in says nothing, and a format that is not written is refused before the stitch.
TEST_F(StitchCommand, OutputFormatFromTheFileNamesLastExtension) {
    fs::create_directory(dir_ / "x.jpg.d");
    struct Case {
        fs::path output;
        int exit;
        // Null marks a case that must be refused; the loop uses it to choose which checks apply.
        const char* signature;  // the written file's first bytes
    };
    // "pano.jpg.bmp" must hold a BMP, although .jpg also occurs in its name. The last case has no
    // extension in the file name itself, so the ".jpg" inside its folder's name must not be taken
    // for one.
    const Case cases[] = {
        {dir_ / "x.jpg.d" / "pano.png", kExitOk, "\x89PNG"},
        {dir_ / "pano.jpg.bmp", kExitOk, "BM"},
        {dir_ / "pano.jpg.gif", kExitUsage, nullptr},
        {dir_ / "pano.jpg.old", kExitUsage, nullptr},
        {dir_ / "x.jpg.d" / "pano", kExitUsage, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        // Grey pictures are enough here: a pair without common detail is still placed side by side
        // and written with kExitOk.
        EXPECT_EQ(Run({Grey("grey1.bmp"), Grey("grey2.bmp")}, c.output), c.exit) << err_.str();
        if (c.signature) {
            EXPECT_TRUE(ReadBytes(c.output).starts_with(c.signature));
            continue;
        }
        EXPECT_NE(err_.str().find("unknown output format: " + c.output.string() +
                                  " (it writes .jpg, .bmp, .tif, .png or .tga)"),
                  std::string::npos)
            << err_.str();
        EXPECT_EQ(out_.str(), "");
        EXPECT_FALSE(fs::exists(c.output));
    }
}

// Each case has one thing wrong, either with the output path or with the second photo, and must
// fail with kExitFailed and a phrase that names the cause.
TEST_F(StitchCommand, CannotBeginSaysWhyInWords) {
    // Serves twice below: as an output path that is a folder and as a photo that is one.
    fs::create_directory(dir_ / "folder.jpg");
    std::ofstream(dir_ / "file") << "x";
    std::string damaged = ReadBytes(In("in1.jpg"));
    // Overwrites four bytes without changing the length. In JPEG data 0xFF introduces a marker, so
    // the run breaks the compressed stream. The photo has to be longer than 20004 bytes for this
    // to stay inside the string.
    std::fill(damaged.begin() + 20000, damaged.begin() + 20004, '\xFF');
    std::ofstream(dir_ / "damaged.jpg", std::ios::binary) << damaged;
    // A BMP that gained a byte in its pixels: every row after it would come out shifted.
    std::string bmp = ReadBytes(Grey("grey.bmp"));
    // Half the file size lies far beyond the short BMP header, so the extra byte lands among the
    // pixels and the header still describes the old length.
    bmp.insert(bmp.size() / 2, 1, '\x7F');
    std::ofstream(dir_ / "damaged.bmp", std::ios::binary) << bmp;
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test;
    // the command has to recognise what kind of file it is first.
    ASSERT_EQ(::mkfifo((dir_ / "pipe.jpg").c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> photos;
        fs::path output;
        const char* words;
    };
    // The long name is 252 + 4 = 256 bytes, one more than the usual limit of 255 for a file name.
    // The "file" case puts an ordinary file where the output's folder should be.
    const Case cases[] = {
        {{In("in1.jpg"), In("in2.jpg")}, dir_ / "nodir" / "p.jpg", "no such folder"},
        {{In("in1.jpg"), In("in2.jpg")}, dir_ / "file" / "p.jpg", "is not a folder"},
        {{In("in1.jpg"), In("in2.jpg")}, dir_ / "folder.jpg", "is a folder"},
        {{In("in1.jpg"), In("in2.jpg")}, dir_ / (std::string(252, 'n') + ".jpg"), "name too long"},
        {{In("in1.jpg"), In("missing.jpg")}, dir_ / "p.jpg", "missing.jpg: no such file"},
        {{In("in1.jpg"), In("folder.jpg")}, dir_ / "p.jpg", "folder.jpg: is a folder"},
        {{In("in1.jpg"), In("damaged.jpg")},
         dir_ / "p.jpg",
         "damaged.jpg: not a picture, or a damaged one"},
        {{In("in1.jpg"), In("damaged.bmp")},
         dir_ / "p.jpg",
         "damaged.bmp: not a picture, or a damaged one"},
        {{In("in1.jpg"), In("pipe.jpg")},
         dir_ / "p.jpg",
         "pipe.jpg: is a named pipe (FIFO), not a file"},
        {{In("in1.jpg"), "/dev/null"}, dir_ / "p.jpg", "/dev/null: is a device, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(Run(c.photos, c.output), kExitFailed);
        EXPECT_NE(err_.str().find(c.words), std::string::npos) << err_.str();
        // The word "canvas" on the output stream shows that the stitch has begun, so its absence
        // proves that the problem was found beforehand.
        EXPECT_EQ(out_.str().find("canvas"), std::string::npos) << "told before the stitch";
        EXPECT_FALSE(fs::exists(dir_ / "p.jpg"));
    }
}

// The stitch onto a small disk of its own (in a child process): 0 when the command failed,
// said "disk full" (before the stitch when the disk is full already) and left no file.
int StitchOntoSmallDisk(const std::vector<std::string>& photos, const fs::path& disk,
                        bool fullBefore) {
    // Each step that can go wrong has its own code, because the parent process sees only the exit
    // status: 10 no mount, 1 wrong exit code, 2 wrong message, 3 said at the wrong time, 4 a file
    // left behind.
    if (!platform::mac::testing::MountPrivateDisk(disk.string(), 16384)) return 10;
    if (fullBefore) {
        // The inner scope closes the filler before the stitch starts.
        std::ofstream filler(disk / "filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Writes until the stream reports a failure, which is how the disk is known to be full.
        while (filler.write(block.data(), block.size())) {
        }
    }
    StitchRequest request;
    request.size = OUTPUT_QUARTER;
    request.photos = photos;
    request.output = (disk / "p.jpg").string();
    std::ostringstream out, err;
    if (RunStitch(StitchMode::kStitch, request, out, err, false) != kExitFailed) return 1;
    if (err.str().find("cannot write " + request.output + ": disk full") == std::string::npos)
        return 2;
    // With the disk full beforehand "canvas" must be absent; with a disk that fills during the
    // write it must be present. Either mismatch gives 3.
    if (fullBefore != (out.str().find("canvas") == std::string::npos)) return 3;
    return fs::exists(request.output) ? 4 : 0;
}

TEST_F(StitchCommand, FullDiskIsSaidInWordsAndBeforeTheStitchWhenAlreadyFull) {
    fs::create_directory(dir_ / "disk");
    // Private mounts depend on the system the test runs on, so their absence skips the test
    // instead of failing it.
    if (!platform::mac::testing::PrivateDisksAvailable((dir_ / "disk").string()))
        GTEST_SKIP() << "no private mounts here";
    for (const bool fullBefore : {false, true}) {
        SCOPED_TRACE(fullBefore ? "full before" : "fills while written");
        // The mount is made in the child, so both rounds can use the same folder. std::_Exit hands
        // the result over as the exit status without running exit handlers or flushing stdio
        // buffers inherited from the parent. The empty pattern accepts any error output.
        EXPECT_EXIT(std::_Exit(StitchOntoSmallDisk({In("in1.jpg"), In("in2.jpg")}, dir_ / "disk",
                                                   fullBefore)),
                    ::testing::ExitedWithCode(0), "");
    }
}

// An output on a read-only disk is refused before the stitch, naming the file and the reason
// (in a child process, whose mounts go with it).
TEST_F(StitchCommand, AReadOnlyDiskIsSaidInWords) {
    fs::create_directory(dir_ / "disk");
    if (!platform::mac::testing::PrivateDisksAvailable((dir_ / "disk").string()))
        GTEST_SKIP() << "no private mounts here";
    // The checks sit inside the lambda because it runs in the child: what Run leaves in out_ and
    // err_ there never reaches the parent's fixture.
    const auto stitchOntoReadOnlyDisk = [&] {
        if (!platform::mac::testing::MountPrivateDisk((dir_ / "disk").string(), 16384, true))
            return 10;
        const std::string output = (dir_ / "disk" / "p.jpg").string();
        if (Run({In("in1.jpg"), In("in2.jpg")}, output) != kExitFailed) return 1;
        if (err_.str().find("cannot write " + output + ": read-only disk") == std::string::npos)
            return 2;
        return out_.str().find("canvas") == std::string::npos ? 0 : 3;
    };
    EXPECT_EXIT(std::_Exit(stitchOntoReadOnlyDisk()), ::testing::ExitedWithCode(0), "");
}

// Finding no common detail is a warning, not a failure: the panorama is still written, the pair is
// named on the error stream and the summary counts it as unmatched.
TEST_F(StitchCommand, PairsWithoutCommonDetailAreNamedAndCounted) {
    EXPECT_EQ(Run({Grey("grey1.bmp"), Grey("grey2.bmp")}, dir_ / "p.jpg"), kExitOk);
    EXPECT_NE(err_.str().find("grey1.bmp and " + In("grey2.bmp") +
                              ": no common detail found; placed side by side"),
              std::string::npos)
        << err_.str();
    // Two photos make one pair, hence 0/1. Matching the end of the text also fixes this as the
    // last thing printed.
    EXPECT_TRUE(out_.str().ends_with(" matched=0/1\n")) << out_.str();

    // The counterpart, with photos that do overlap and are given in reverse order. It also writes
    // over the p.jpg of the first run, which is allowed because that file is not one of the
    // photos.
    EXPECT_EQ(Run({In("in2.jpg"), In("in1.jpg")}, dir_ / "p.jpg"), kExitOk);
    EXPECT_EQ(err_.str().find("no common detail"), std::string::npos) << err_.str();
    EXPECT_TRUE(out_.str().ends_with(" matched=1/1\n")) << out_.str();
}

// Guards against false matches. The pairs are real photos of different scenes, distant parts of
// one scene, the same content turned by 90 degrees, and pictures with no detail, and each is tried
// with and without the automatic layout.
TEST_F(StitchCommand, PhotosThatDoNotOverlapAreNeverCountedAsMatched) {
    struct Case {
        const char* name;
        std::string first, second;
    };
    const Case cases[] = {
        {"a slope and a village photo", kPanorama + "slope/image01.jpg", In("in1.jpg")},
        {"a village and a forest photo", In("in2.jpg"), kPanorama + "forest/image11.jpg"},
        {"the two ends of the slope", kPanorama + "slope/image02.jpg",
         kPanorama + "slope/image04.jpg"},
        {"a photo and its quarter turn", In("in1.jpg"), Turned(In("in1.jpg"), "turned.bmp")},
        {"flat grey pictures", Grey("grey1.bmp"), Grey("grey2.bmp")},
    };
    for (const Case& c : cases)
        for (const bool autoStyle : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (autoStyle ? ", automatic layout" : ", one row"));
            EXPECT_EQ(Run({c.first, c.second}, dir_ / "p.jpg", autoStyle), kExitOk) << err_.str();
            EXPECT_TRUE(out_.str().ends_with(" matched=0/1\n")) << out_.str();
            EXPECT_NE(err_.str().find("no common detail found"), std::string::npos) << err_.str();
        }
}

TEST_F(StitchCommand, RealSetsKeepTheirPanoramasWithEveryPairMatched) {
    struct Set {
        const char* folder;
        int width, height;  // at quarter size, as stitched before pairs had to show an overlap
        // The two numbers of the summary's "images=" field. They may differ: the slope set reports
        // 4 of its 5 photos.
        long used, given;
    };
    const Set sets[] = {
        {"slope", 1046, 324, 4, 5}, {"village", 604, 452, 3, 3}, {"forest", 251, 332, 3, 3}};
    for (const Set& set : sets) {
        SCOPED_TRACE(set.folder);
        std::vector<std::string> photos;
        for (const auto& entry : fs::directory_iterator(kPanorama + set.folder))
            photos.push_back(entry.path().string());
        // A directory iterator gives its entries in no specified order, and the order of the
        // photos is part of the request, so they are sorted by name.
        std::sort(photos.begin(), photos.end());
        ASSERT_EQ(Run(photos, dir_ / "p.jpg", true), kExitOk) << err_.str();
        const std::string out = out_.str();
        // The last two start out different, so that values left unread could not pass for equal
        // counts.
        int width = 0, height = 0;
        long used = 0, given = 0, matched = -1, pairs = -2;
        // The seconds vary from run to run, so %*f reads them without storing them, and skipped
        // fields are not counted: six values remain. If "panorama=" is missing, rfind gives npos
        // and substr throws, which also fails the test.
        ASSERT_EQ(std::sscanf(out.substr(out.rfind("panorama=")).c_str(),
                              "panorama=%dx%d images=%ld/%ld seconds=%*f matched=%ld/%ld", &width,
                              &height, &used, &given, &matched, &pairs),
                  6)
            << out;
        // One percent either way: 1046 allows 1036 to 1056, and 251 allows 249 to 253.
        EXPECT_NEAR(width, set.width, set.width / 100.0);
        EXPECT_NEAR(height, set.height, set.height / 100.0);
        EXPECT_EQ(used, set.used);
        EXPECT_EQ(given, set.given);
        EXPECT_EQ(matched, pairs);
        EXPECT_EQ(err_.str().find("no common detail"), std::string::npos) << err_.str();
    }
}

// The result must not depend on how the work is divided between threads. Every set in the panorama
// folder is stitched with 1, 3 and 8 threads, and exit codes and files are compared with the
// single-threaded run.
TEST_F(StitchCommand, EverySetGivesTheSameBytesOnOneThreadAndOnSeveral) {
    for (const auto& folder : fs::directory_iterator(kPanorama)) {
        if (!folder.is_directory()) continue;
        SCOPED_TRACE(folder.path().filename().string());
        std::vector<std::string> photos;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            photos.push_back(entry.path().string());
        std::sort(photos.begin(), photos.end());
        const char* const threads[] = {"1", "3", "8"};
        int exits[3];
        std::string bytes[3];
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(::setenv("TESSARO_THREADS", threads[i], 1), 0);
            // Each thread count has its own output name, so a run that writes nothing cannot be
            // compared by way of an earlier run's file.
            const fs::path output = dir_ / (std::string("p") + threads[i] + ".bmp");
            exits[i] = Run(photos, output, true);
            bytes[i] = ReadBytes(output);
        }
        ::unsetenv("TESSARO_THREADS");
        // A set may fail, as long as it fails alike on every thread count. If it succeeds the file
        // must have content, since three unreadable files would otherwise compare as equal empty
        // strings.
        EXPECT_TRUE(exits[0] != kExitOk || !bytes[0].empty());
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(exits[0], exits[i]) << threads[i] << " threads";
            EXPECT_TRUE(bytes[0] == bytes[i])
                << threads[i] << " threads";  // not printed: megabytes
        }
    }
}

// The result is a bottom-up DIB: the written picture is upright, holds the crop's rows and
// columns of it, and the result itself is left as it was.
TEST_F(StitchCommand, WritesTheResultsCropUprightAndLeavesTheResultAlone) {
    // A row holds 5 * 3 = 15 bytes of pixels, padded to 16 because DIB rows are aligned to 4
    // bytes.
    constexpr int32_t kWidth = 5, kHeight = 4, kRowBytes = 16;
    // A 40-byte BITMAPINFOHEADER followed directly by the rows: 40 + 16 * 4 = 104 bytes.
    std::vector<char> block(40 + kRowBytes * kHeight, 0);
    // Width and height sit at offsets 4 and 8 of the header. The height is positive, which is what
    // makes the DIB bottom-up.
    std::memcpy(&block[4], &kWidth, 4);
    std::memcpy(&block[8], &kHeight, 4);
    // The pixel bytes are all different, running from 0 to 3 * 50 + 14 = 164, so a shifted,
    // flipped or wrongly cropped row cannot match by chance.
    for (int32_t row = 0; row < kHeight; ++row)  // in memory order, bottom row first
        for (int32_t x = 0; x < kWidth * 3; ++x)
            block[40 + row * kRowBytes + x] = char(row * 50 + x);
    const std::vector<char> before = block;
    char* data = block.data();
    // The handle is a pointer to the data pointer, so both data and block have to outlive it.
    const DIBHandle dib = &data;
    struct Case {
        const char* file;
        tagRECT crop;
        int32_t left, top, width, height;  // in memory rows, as the crop counts them
    };
    // An all-zero crop stands for the whole picture, as the first case expects.
    const tagRECT whole{0, 0, 0, 0};
    // Right and bottom are exclusive: {1, 0, 4, 2} is 3 wide and 2 high and covers memory rows 0
    // and 1, the two lowest rows of the picture.
    for (const Case& c : {Case{"whole.bmp", whole, 0, 0, kWidth, kHeight},
                          Case{"crop.bmp", tagRECT{1, 0, 4, 2}, 1, 0, 3, 2},
                          Case{"crop.png", tagRECT{2, 1, 5, 4}, 2, 1, 3, 3}}) {
        SCOPED_TRACE(c.file);
        const fs::path path = dir_ / c.file;
        ASSERT_EQ(WriteDibFile(path.string(), dib, &c.crop), 0);
        qim::codecs::DecodedImage written;
        ASSERT_EQ(qim::codecs::DecodeImageFile(path.string(), written), 0);
        ASSERT_EQ(written.width, c.width);
        ASSERT_EQ(written.height, c.height);
        for (int32_t y = 0; y < c.height; ++y) {
            // For the crop with top 1 and height 3, picture rows 0, 1 and 2 are memory rows 3, 2
            // and 1.
            const int32_t row = c.top + c.height - 1 - y;  // the picture's top is the highest row
            for (int32_t x = 0; x < c.width * 3; ++x)
                EXPECT_EQ(char(written.pixels[size_t(y) * c.width * 3 + x]),
                          block[40 + row * kRowBytes + c.left * 3 + x])
                    << "row " << y << " byte " << x;
        }
        EXPECT_TRUE(block == before);
    }
}

// Needs no fixture, since parsing is refused on the number of photos alone. The arguments start at
// the first photo, without a program name.
TEST(StitchArguments, OnePhotoGetsASentence) {
    const char* args[] = {"only.jpg", "-o", "p.jpg"};
    StitchRequest request;
    std::ostringstream err;
    EXPECT_FALSE(
        ParseStitchArguments(StitchMode::kStitch, 3, const_cast<char**>(args), request, err));
    EXPECT_NE(err.str().find("a panorama needs at least two photos; only only.jpg was given"),
              std::string::npos);
}

}  // namespace
