// zsr-upscale IN -o OUT [--linear] [--deblock N]: enlarges a picture twice the way the video
// plug-in enlarges its frames (YUY2 luma through the trained tables, the picture's own colour),
// or plainly bilinear with --linear.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame_enlarger.h"
#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"
#include "superres/zsr_param_file.h"

namespace {

// Exit status 2 stands for a bad command line; main returns 1 when reading, enlarging or writing
// fails.
int Usage() {
    std::fprintf(stderr, "usage: zsr-upscale IN -o OUT [--linear] [--deblock N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string in, out;
    bool linear = false;
    int deblock = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--linear") {
            linear = true;
        } else if (a == "--deblock" && i + 1 < argc) {
            char* end = nullptr;
            deblock = int(std::strtol(argv[++i], &end, 10));
            // *end is not zero when characters follow the number, so "8x" is refused like "x",
            // whose value would otherwise count as 0.
            if (*end || deblock < 0 || deblock > 64) {
                std::fprintf(stderr, "zsr-upscale: --deblock takes 0 to 64\n");
                return 2;
            }
        } else if (in.empty() && !a.empty() && a[0] != '-') {
            in = a;
        } else {
            // Also reached by a second input name, and by -o or --deblock as the last argument,
            // since their branches need a value after them.
            return Usage();
        }
    }
    if (in.empty() || out.empty()) return Usage();
    // Checked before the input is read, so a wrong output name costs no enlargement.
    const qim::codecs::ImageFormat outFormat = qim::codecs::FormatFromFileName(out);
    if (!qim::codecs::IsWritableFormat(outFormat)) {
        std::fprintf(stderr, "zsr-upscale: %s: unknown output format (use %s)\n", out.c_str(),
                     qim::codecs::WritableExtensions().c_str());
        return 2;
    }

    qim::codecs::DecodedImage image;
    if (int rc = qim::codecs::DecodeImageFile(in, image); rc != 0) {
        std::fprintf(stderr, "zsr-upscale: cannot read %s (error %d)\n", in.c_str(), rc);
        return 1;
    }
    // The enlarger takes even sizes: an odd side is enlarged with its last column or row
    // repeated, and the result cut back to twice the picture.
    const zsr_upscale::BgrPicture picture = zsr_upscale::EvenByRepeatingEdges(image);
    // The sides of the decoded picture, not of the evened one: the output size is twice these.
    const int w = image.width, h = image.height;
    std::vector<uint8_t> blob;
    // The tables are read only for the trained mode; --linear works without them and passes an
    // empty blob.
    if (!linear && (blob = zsr::ReadParamFile(ZSR_STAGED_BLOB)).empty()) {
        std::fprintf(stderr,
                     "zsr-upscale: cannot read the trained tables %s (missing or damaged)\n",
                     ZSR_STAGED_BLOB);
        return 1;
    }

    // Covers the whole of EnlargeTwice, its colour conversions and set-up included, but not
    // decoding or encoding.
    const auto start = std::chrono::steady_clock::now();
    zsr_upscale::BgrPicture enlarged;
    std::string error;
    if (!zsr_upscale::EnlargeTwice(picture, linear, blob, zsr_upscale::PlugInParameters(deblock),
                                   enlarged, error)) {
        std::fprintf(stderr, "zsr-upscale: %s\n", error.c_str());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // The cut is made by the view alone: its sides are twice the input's while its stride is that
    // of the enlarged picture. A 41 x 33 input is evened to 42 x 34 and enlarged to 84 x 68; the
    // view shows 82 x 66 of it with rows 252 bytes apart.
    qim::codecs::ImageView view{enlarged.pixels.data(), 2 * w, 2 * h, ptrdiff_t(enlarged.width) * 3,
                                24};
    qim::codecs::EncodeOptions options;
    options.format = outFormat;
    options.jpegQuality = 95;
    if (int rc = qim::codecs::EncodeImageFile(out, view, options); rc != 0) {
        std::fprintf(stderr, "zsr-upscale: cannot write %s (error %d)\n", out.c_str(), rc);
        return 1;
    }
    // The tests match the start of this line up to "seconds=", and expect it to be the last line
    // on standard output.
    std::printf("upscaled=%dx%d seconds=%.3f\n", 2 * w, 2 * h, seconds);
    return 0;
}
