// The enlargement at the plug-in's settings against Lanczos on photos nothing in the enlarger
// was fitted or chosen on: the packaged photos of the face tools (tables, kernel and settings
// come from the panorama test photos), in blue, green and red as in the luma the enlarger
// makes itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "enlargement_comparison.h"
#include "qim/codecs/image_file.h"
#include "superres/zsr_param_file.h"

namespace {

using namespace zsr_upscale;

TEST(ZsrHeldOut, AtLeastLanczosOnAverageAndNoPhotoHalfADecibelBelow) {
    const char* const photos[] = {"astronaut.png", "chelsea.png",         "coffee.png",
                                  "rocket.jpg",    "motorcycle_left.png", "grace_hopper.jpg",
                                  "brick.png",     "gravel.png",          "grass.png"};
    const std::filesystem::path folder = QUILLORA_FACE_DATA_DIR;
    if (!std::filesystem::exists(folder / photos[0]))
        GTEST_SKIP() << "no packaged photos in " << folder;
    const std::vector<uint8_t> blob = zsr::ReadParamFile(SPROCKA_SUPERRES_BLOB);
    double zsr = 0, lanczos = 0, zsrLuma = 0, lanczosLuma = 0;
    for (const char* name : photos) {
        SCOPED_TRACE(name);
        qim::codecs::DecodedImage image;
        ASSERT_EQ(qim::codecs::DecodeImageFile((folder / name).string(), image), 0);
        Comparison c;
        std::string error;
        ASSERT_TRUE(
            CompareEnlargements(FromDecoded(image, 4), blob, PlugInParameters(0), 1, c, error))
            << error;
        std::printf(
            "%-20s lanczos=%.2f linear=%.2f zsr=%.2f (%+.2f)  luma: lanczos=%.2f zsr=%.2f "
            "(%+.2f)\n",
            name, c.psnr[kLanczos], c.psnr[kLinear], c.psnr[kZsr], c.psnr[kZsr] - c.psnr[kLanczos],
            c.lumaPsnr[kLanczos], c.lumaPsnr[kZsr], c.lumaPsnr[kZsr] - c.lumaPsnr[kLanczos]);
        EXPECT_GE(c.psnr[kZsr], c.psnr[kLanczos] - 0.5);
        EXPECT_GE(c.lumaPsnr[kZsr], c.lumaPsnr[kLanczos] - 0.5);
        zsr += c.psnr[kZsr], lanczos += c.psnr[kLanczos];
        zsrLuma += c.lumaPsnr[kZsr], lanczosLuma += c.lumaPsnr[kLanczos];
    }
    EXPECT_GE(zsr, lanczos);
    EXPECT_GE(zsrLuma, lanczosLuma);
}

}  // namespace
