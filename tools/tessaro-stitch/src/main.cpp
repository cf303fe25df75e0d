// tessaro-stitch: drives the photo stitching engine from the command line,
// one stage at a time, on real photos.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

#include "align_command.h"
#include "load_command.h"
#include "order_command.h"
#include "photo_command.h"
#include "sift_command.h"
#include "stitch_command.h"

namespace {

void Usage(std::ostream& err) {
    err << "usage: tessaro-stitch load [--style horizontal|vertical|360|tile]\n"
           "                           [--size full|half|quarter] photos...\n"
           "       tessaro-stitch order [--style row|column|360|tile] photos...\n"
           "       tessaro-stitch sift a.jpg b.jpg\n"
           "       tessaro-stitch align [--style row|column|360|tile]"
           " [--size full|half|quarter] photos...\n"
           "       tessaro-stitch stitch|finetune|seam ... photos... -o pano.jpg\n";
}

bool ParseStyle(const std::string& s, tagStitchStyle& style) {
    if (s == "horizontal")
        style = STITCH_HORIZONTAL;
    else if (s == "vertical")
        style = STITCH_VERTICAL;
    else if (s == "360")
        style = STITCH_360;
    else if (s == "tile")
        style = STITCH_TILE;
    else
        return false;
    return true;
}

const PhotoCommandSyntax kLoadSyntax{&ParseStyle, true, &Usage, false};

// The engine takes and gives back blocks of megabytes (decoded photos, their
// packed copies, warped strips) dozens of times a stitch. Mapped afresh each
// time, every page costs a fault, which on a virtual machine cost more than
// the decoding itself; kept in the heap once freed, they are reused at the
// same peak.
void KeepLargeBlocksForReuse() {
    constexpr int kLargestHeapBlock = 32 << 20;  // glibc's ceiling for this setting
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, 4 * kLargestHeapBlock);
    // Those blocks pass between threads: photos are decoded on the decoding thread and freed by
    // the engine on the caller's, its workers make and drop strips. With an arena per thread
    // each arena keeps its own high-water mark of freed blocks, and together they held a third
    // more than the heap's peak; in one arena a block freed anywhere is the next one made.
    mallopt(M_ARENA_MAX, 1);
}

}  // namespace

int main(int argc, char** argv) {
    KeepLargeBlocksForReuse();
    if (argc >= 2 && std::strcmp(argv[1], "order") == 0) return OrderMain(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "sift") == 0) return SiftMain(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "align") == 0) return AlignMain(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "stitch") == 0)
        return StitchMain(StitchMode::kStitch, argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "finetune") == 0)
        return StitchMain(StitchMode::kFineTune, argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "seam") == 0)
        return StitchMain(StitchMode::kSeam, argc - 2, argv + 2);
    if (argc < 2 || std::strcmp(argv[1], "load") != 0) {
        Usage(std::cerr);
        return kExitUsage;
    }
    PhotoCommandLine line;
    if (!ParsePhotoCommandLine(argc - 2, argv + 2, kLoadSyntax, line, std::cerr)) return kExitUsage;
    const LoadRequest request{line.style, line.size, std::move(line.photos)};
    return RunLoad(request, std::cout, std::cerr, isatty(STDERR_FILENO));
}
