// Quality on real photos: each is area-down-scaled by 2, enlarged again, and its luma compared
// with the original's. Figures are printed for the record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <algorithm>

#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"
#include "sprocka_gf.h"
#include "superres/zsr.h"
#include "superres/zsr_param_file.h"

namespace {

// Measures how well the enlarger restores real photos. Each photo is decoded once into a cropped
// luma plane, halved by area averaging and wrapped in a packed frame with neutral chroma. One test
// enlarges that frame with the trained tables and with bilinear interpolation, and scores both
// against the original luma by PSNR. The other sends the half-size luma through a strong JPEG and
// checks that artefact removal brings it closer to what it was before compression. Both tests
// share the photo list and the parameter blob, which are loaded on first use.
struct Luma {
    int width = 0, height = 0;
    std::vector<uint8_t> y;
};

// The photo's luma through the plug-in's own colour conversion, cut to a multiple of 4.
Luma LoadLuma(const std::string& path) {
    qim::codecs::DecodedImage image;
    EXPECT_EQ(qim::codecs::DecodeImageFile(path, image), 0) << path;
    // Clearing the low two bits cuts 1023 to 1020. Half of a multiple of 4 is even, so the halved
    // frame still consists of whole YUY2 pixel pairs.
    Luma l{image.width & ~3, image.height & ~3, {}};
    // 24-bit rows are padded to 4 bytes. With a width that is a multiple of 4 the padding is nil:
    // 4 pixels are 96 bits, which gives 12 bytes.
    const size_t rowBytes = size_t((l.width * 24 + 31) / 32) * 4;
    std::vector<uint8_t> bgr(rowBytes * l.height), yuy2(size_t(2 * l.width) * l.height);
    // The decoded rows keep the uncropped width as their pitch, so the crop needs a copy row by
    // row rather than one block copy.
    for (int y = 0; y < l.height; ++y)
        std::memcpy(&bgr[y * rowBytes], &image.pixels[size_t(y) * image.width * 3],
                    size_t(l.width) * 3);
    sprocka::CSprockaGF::BGRToYUY2(bgr.data(), l.width, l.height, yuy2.data());
    l.y.resize(size_t(l.width) * l.height);
    // YUY2 stores Y0 U Y1 V, so the luma of pixel i is byte 2 * i.
    for (size_t i = 0; i < l.y.size(); ++i) l.y[i] = yuy2[2 * i];
    return l;
}

const std::vector<std::pair<std::string, Luma>>& Photos() {
    // The static is filled on the first call only, so the tests share one decoding of all the
    // photos.
    static const auto photos = [] {
        std::vector<std::pair<std::string, Luma>> list;
        const std::filesystem::path root =
            std::filesystem::path(QUILLORA_TESTDATA_DIR) / "panorama";
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
            if (entry.path().extension() == ".jpg")
                list.emplace_back(entry.path().parent_path().filename().string() + "/" +
                                      entry.path().filename().string(),
                                  LoadLuma(entry.path().string()));
        // Directory iteration has no defined order; sorting by folder and file name keeps the
        // printed record comparable between runs.
        std::sort(list.begin(), list.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        return list;
    }();
    return photos;
}

const std::vector<uint8_t>& CommittedBlob() {
    static const std::vector<uint8_t> blob = zsr::ReadParamFile(SPROCKA_SUPERRES_BLOB);
    return blob;
}

// A packed frame of w x h holding the luma, chroma neutral.
std::vector<uint8_t> PackedFrame(const std::vector<uint8_t>& luma, int w, int h) {
    // Every byte starts at 128, the neutral chroma value, and the loop then overwrites just the
    // even bytes with luma.
    std::vector<uint8_t> frame(size_t(2 * w) * h, 128);
    for (size_t i = 0; i < luma.size(); ++i) frame[2 * i] = luma[i];
    return frame;
}

std::vector<uint8_t> AreaHalf(const Luma& l) {
    const int w = l.width / 2, h = l.height / 2;
    std::vector<uint8_t> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Points at the top left sample of the 2 x 2 block that becomes output sample (x, y);
            // the row below is l.width bytes further on.
            const uint8_t* p = &l.y[size_t(2 * y) * l.width + 2 * x];
            // Adding 2 before the shift rounds to nearest: 10, 11, 11, 11 sum to 43, and 45 >> 2
            // is 11 where 43 >> 2 would be 10.
            out[size_t(y) * w + x] = uint8_t((p[0] + p[1] + p[l.width] + p[l.width + 1] + 2) >> 2);
        }
    return out;
}

// PSNR of the luma bytes of a packed frame (pitch 2 x width) against the reference.
double Psnr(const uint8_t* packed, const std::vector<uint8_t>& reference) {
    double sum = 0;
    // The reference sets the number of samples; the packed buffer must hold at least twice as many
    // bytes.
    for (size_t i = 0; i < reference.size(); ++i) {
        const double d = double(packed[2 * i]) - reference[i];
        sum += d * d;
    }
    // This is 255 squared over the mean squared error, in decibels. An error of 1 in every sample
    // gives about 48.13 dB. The floor of 1e-9 keeps identical planes from dividing by zero.
    return 10 * std::log10(255.0 * 255.0 * double(reference.size()) / std::max(sum, 1e-9));
}

// The trained tables on their own: pre-processing and sharpening strengths 0.
double TrainedPsnr(const Luma& l, float sharpen, float preprocess) {
    const int w = l.width / 2, h = l.height / 2;
    // The output is 2w pixels wide at 2 bytes each, hence 4 * w bytes a row, and has 2 * h rows.
    std::vector<uint8_t> in = PackedFrame(AreaHalf(l), w, h), out(size_t(4 * w) * 2 * h);
    const _tag_ZSR_INITPARAM init{1, 2, nullptr, CommittedBlob().data(), CommittedBlob().size()};
    ZSR_HANDLE handle = nullptr;
    EXPECT_EQ(ZSR_InitSuperResolution(0, &handle, kZsrPacked, w, h, 2 * w, 2 * h, &init), 0);
    _tag_ZSR_IMAGE src{}, dst{};
    // Pitches are in bytes, not pixels, and both buffers must outlive the call because the
    // descriptors hold bare pointers to them.
    src.pitchY = 2 * w, src.planeY = in.data();
    dst.pitchY = 4 * w, dst.planeY = out.data();
    const _tag_ZSR_PARAM param{sharpen, preprocess, 1, 2, 0};
    EXPECT_EQ(ZSR_SuperResolution(handle, &src, &dst, nullptr, &param), 0);
    ZSR_UninitSuperResolution(0, &handle);
    return Psnr(out.data(), l.y);
}

double LinearPsnr(const Luma& l) {
    const int w = l.width / 2, h = l.height / 2;
    const std::vector<uint8_t> in = PackedFrame(AreaHalf(l), w, h);
    std::vector<uint8_t> out(size_t(4 * w) * 2 * h);
    // The last two arguments are the byte pitches of source and destination, the same as in
    // TrainedPsnr, so both results are scored alike.
    LinearUpConvertYUY2(in.data(), out.data(), w, h, 2 * w, 4 * w);
    return Psnr(out.data(), l.y);
}

TEST(ZsrQuality, TrainedTablesBeatBilinearOnEveryPhoto) {
    // Without photos the loop below would check nothing and the mean would divide by zero.
    ASSERT_FALSE(Photos().empty());
    double gain = 0;
    for (const auto& [name, luma] : Photos()) {
        const double linear = LinearPsnr(luma), trained = TrainedPsnr(luma, 0.f, 0.f);
        std::printf("%-26s linear=%.2f dB trained=%.2f dB (%+.2f)\n", name.c_str(), linear, trained,
                    trained - linear);
        // No single photo may lose against bilinear, while the mean further down must also win by
        // at least 0.3 dB.
        EXPECT_GE(trained, linear) << name;
        gain += trained - linear;
    }
    gain /= double(Photos().size());
    std::printf("mean gain %.2f dB\n", gain);
    EXPECT_GE(gain, 0.3);
}

TEST(ZsrQuality, DeblockingRaisesThePsnrOfStronglyCompressedFrames) {
    double before = 0, after = 0;
    for (const auto& [name, luma] : Photos()) {
        const int w = luma.width / 2, h = luma.height / 2;
        // The uncompressed half-size luma is the reference here, not the full-size original.
        const std::vector<uint8_t> clean = AreaHalf(luma);
        std::vector<uint8_t> bytes;
        qim::codecs::EncodeOptions options;
        options.jpegQuality = 25;
        // The luma goes in as an 8-bit grey image with a pitch of w, so the JPEG carries no
        // chroma.
        ASSERT_EQ(qim::codecs::EncodeImage({clean.data(), w, h, w, 8}, options, bytes), 0);
        qim::codecs::DecodedImage decoded;
        ASSERT_EQ(qim::codecs::DecodeImageMemory(bytes.data(), bytes.size(), decoded), 0);
        // PackedFrame takes one byte per sample, so a colour result would be misread.
        ASSERT_EQ(decoded.bitsPerPixel, 8);
        std::vector<uint8_t> frame =
                                 PackedFrame({decoded.pixels.begin(), decoded.pixels.end()}, w, h),
                             unused(16);
        // Has to be measured before the call, which overwrites the frame.
        const double b = Psnr(frame.data(), clean);
        // Scale 1: only artefact removal runs, in place on the input luma.
        const _tag_ZSR_INITPARAM init{1, 1, nullptr, CommittedBlob().data(),
                                      CommittedBlob().size()};
        ZSR_HANDLE handle = nullptr;
        ASSERT_EQ(ZSR_InitSuperResolution(0, &handle, kZsrPacked, w, h, w, h, &init), 0);
        _tag_ZSR_IMAGE img{};
        img.pitchY = 2 * w, img.planeY = frame.data();
        const _tag_ZSR_PARAM param{1.f, 0.5f, 1, 1, 32};
        EXPECT_EQ(ZSR_SuperResolution(handle, &img, &img, nullptr, &param), 0);
        ZSR_UninitSuperResolution(0, &handle);
        const double a = Psnr(frame.data(), clean);
        std::printf("%-26s JPEG 25: %.2f dB, deblocked: %.2f dB (%+.2f)\n", name.c_str(), b, a,
                    a - b);
        before += b, after += a;
    }
    // Compares the sums over all photos, so one photo may lose a little as long as the set gains.
    // An empty set fails too, since 0 is not greater than 0.
    EXPECT_GT(after, before);
}

}  // namespace
