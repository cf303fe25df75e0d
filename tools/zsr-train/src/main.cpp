// zsr-train -o UFile.sddat [--scenes N] [--size S] [--photos PHOTO...]: fits the enlarger's
// tables from rendered scenes and the photos' luma and writes the parameter blob.
// zsr-train --fit-kernel PHOTO...: prints the least-squares centred 2x kernel of the photos.
// zsr-train --seal FILE: seals a blob written before the trainer sealed its output.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "scenes.h"
#include "superres/zsr_param_file.h"
#include "trainer.h"

namespace {

// Writes to a sibling ".part" file and renames it to the target once it is complete, so a failed
// write leaves an earlier blob at path as it was. Returns 0 on success and 1 on failure, like an
// exit code.
int WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    const std::string temporary = path + ".part";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (!f) return 1;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the handle is closed even after a short write.
    // Its own result counts because buffered bytes may reach the disk only there. The rename runs
    // only if both went well.
    if (std::fclose(f) != 0 || !ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

// Returns 2, so a script can tell wrong arguments from the failures that exit with 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: zsr-train -o OUT [--scenes N] [--size S] [--photos PHOTO...]\n"
                 "       zsr-train --fit-kernel PHOTO...\n"
                 "       zsr-train --seal FILE\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--seal") {
        if (seal::SealFile(argv[2], zsr::kParamFileMagic)) return 0;
        std::fprintf(stderr,
                     "zsr-train: cannot seal %s (unreadable, unwritable or sealed already)\n",
                     argv[2]);
        return 1;
    }
    zsr_train::TrainOptions options;
    std::string out;
    bool fitKernel = false, photos = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--scenes" && i + 1 < argc) {
            options.scenes = std::atoi(argv[++i]);
        } else if (a == "--size" && i + 1 < argc) {
            // Clearing the lowest bit makes the side even, as the 2 x 2 blocks need: 513 becomes
            // 512. Text that is not a number reads as 0 and fails the size check below.
            options.sceneSize = std::atoi(argv[++i]) & ~1;
        } else if (a == "--fit-kernel") {
            fitKernel = photos = true;
        } else if (a == "--photos") {
            // Stays on for the rest of the command line. Bare arguments are paths from here on,
            // and the named options are still recognised between them.
            photos = true;
        } else if (photos && !a.empty() && a[0] != '-') {
            zsr_train::GreyImage luma;
            if (!zsr_train::LoadPhotoLuma(a, luma)) {
                std::fprintf(stderr, "zsr-train: cannot read %s\n", a.c_str());
                return 1;
            }
            options.photos.push_back(std::move(luma));
        } else {
            return Usage();
        }
    }
    if (fitKernel) {
        if (options.photos.empty()) return Usage();
        const std::vector<int> taps = zsr_train::FitQuarterKernel(options.photos);
        std::printf("kernel=%d,%d,%d,%d\n", taps[0], taps[1], taps[2], taps[3]);
        return 0;
    }
    // Zero scenes are accepted only when photos supply the samples instead.
    if (out.empty() || options.scenes < 0 || (options.scenes == 0 && options.photos.empty()) ||
        options.sceneSize < 32)
        return Usage();
    const zsr_train::TrainResult result = zsr_train::Train(options);
    // Train has returned, so no scene is being drawn and the font caches can go.
    zsr_train::ReleaseSceneFonts();
    for (const zsr_train::TableStats& s : result.stats)
        std::printf("%s fitted=%d fallback=%d\n", s.name, s.fitted, s.fellBack);
    std::vector<uint8_t> blob = zsr_train::SerializeTables(*result.tables);
    seal::Append(blob, zsr::kParamFileMagic);
    if (WriteFile(out, blob) != 0) {
        std::fprintf(stderr, "zsr-train: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("blob=%s bytes=%zu\n", out.c_str(), blob.size());
    return 0;
}
