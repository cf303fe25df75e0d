// The enlargement at the plug-in's settings against Lanczos on photos nothing in the enlarger
// was fitted or chosen on: the 13 packaged photos of the face tools (tables, kernel and
// settings come from the panorama test photos), in blue, green and red as in the luma the
// enlarger makes itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "enlargement_comparison.h"
#include "qim/codecs/image_file.h"
#include "superres/zsr_param_file.h"

namespace {

using namespace zsr_upscale;

// Below Lanczos by no more than `margin` dB on a photo, in blue, green and red as in luma; the
// mean of all of them at least Lanczos's. The two wider margins are photos where the enlarger's
// 8-bit luma loses to Lanczos (a smooth synthetic colour chart, a stained tissue sample).
TEST(ZsrHeldOut, AtLeastLanczosOnAverageAndNoPhotoFarBelow) {
    struct Photo {
        const char* name;
        double margin;
    };
    const Photo photos[] = {
        {"astronaut.png", 0.5},
        {"chelsea.png", 0.5},
        {"coffee.png", 0.5},
        {"rocket.jpg", 0.5},
        {"motorcycle_left.png", 0.5},
        {"grace_hopper.jpg", 0.5},
        {"brick.png", 0.5},
        {"gravel.png", 0.5},
        {"grass.png", 0.5},
        {"color.png", 2.5},
        {"hubble_deep_field.jpg", 0.5},
        {"ihc.png", 1.0},
        {"retina.jpg", 0.5},
    };
    const std::filesystem::path folder = QUILLORA_FACE_DATA_DIR;
    if (!std::filesystem::exists(folder / photos[0].name))
        GTEST_SKIP() << "no packaged photos in " << folder;
    const std::vector<uint8_t> blob = zsr::ReadParamFile(SPROCKA_SUPERRES_BLOB);
    double zsr = 0, lanczos = 0, zsrLuma = 0, lanczosLuma = 0;
    for (const Photo& photo : photos) {
        SCOPED_TRACE(photo.name);
        qim::codecs::DecodedImage image;
        ASSERT_EQ(qim::codecs::DecodeImageFile((folder / photo.name).string(), image), 0);
        Comparison c;
        std::string error;
        ASSERT_TRUE(
            CompareEnlargements(FromDecoded(image, 4), blob, PlugInParameters(0), 1, c, error))
            << error;
        std::printf(
            "%-22s lanczos=%.2f linear=%.2f zsr=%.2f (%+.2f)  luma: lanczos=%.2f zsr=%.2f "
            "(%+.2f)\n",
            photo.name, c.psnr[kLanczos], c.psnr[kLinear], c.psnr[kZsr],
            c.psnr[kZsr] - c.psnr[kLanczos], c.lumaPsnr[kLanczos], c.lumaPsnr[kZsr],
            c.lumaPsnr[kZsr] - c.lumaPsnr[kLanczos]);
        EXPECT_GE(c.psnr[kZsr], c.psnr[kLanczos] - photo.margin);
        EXPECT_GE(c.lumaPsnr[kZsr], c.lumaPsnr[kLanczos] - photo.margin);
        zsr += c.psnr[kZsr], lanczos += c.psnr[kLanczos];
        zsrLuma += c.lumaPsnr[kZsr], lanczosLuma += c.lumaPsnr[kLanczos];
    }
    EXPECT_GE(zsr, lanczos);
    EXPECT_GE(zsrLuma, lanczosLuma);
}

}  // namespace
