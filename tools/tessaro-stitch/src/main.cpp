// tessaro-stitch: drives the photo stitching engine from the command line,
// one stage at a time, on real photos.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

#include "align_command.h"
#include "load_command.h"
#include "order_command.h"
#include "photo_command.h"
#include "platform/mac/heap_reuse.h"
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

// On an unknown word `style` is left as it was. These words belong to `load`; `order` has its own
// parser, with "row" and "column".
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

}  // namespace

int main(int argc, char** argv) {
    // Comes first, so the heap settings are in place before a sub-command makes its first large
    // block.
    platform::mac::KeepLargeBlocksForReuse();
    // The count is tested before argv[1] is read. The sub-commands get what follows their name:
    // for "tessaro-stitch order a.jpg b.jpg" argc is 4, so OrderMain receives 2 arguments starting
    // at a.jpg.
    if (argc >= 2 && std::strcmp(argv[1], "order") == 0) return OrderMain(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "sift") == 0) return SiftMain(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "align") == 0) return AlignMain(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "stitch") == 0)
        return StitchMain(StitchMode::kStitch, argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "finetune") == 0)
        return StitchMain(StitchMode::kFineTune, argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "seam") == 0)
        return StitchMain(StitchMode::kSeam, argc - 2, argv + 2);
    // The other sub-commands have returned by now, so what is left is `load`, a missing word or an
    // unknown one; the last two print the usage and exit with kExitUsage.
    if (argc < 2 || std::strcmp(argv[1], "load") != 0) {
        Usage(std::cerr);
        return kExitUsage;
    }
    PhotoCommandLine line;
    if (!ParsePhotoCommandLine(argc - 2, argv + 2, kLoadSyntax, line, std::cerr)) return kExitUsage;
    // The photo list is moved out of `line`, which should not be read for it afterwards.
    const LoadRequest request{line.style, line.size, std::move(line.photos)};
    // Progress is drawn only when standard error is a terminal, which keeps it out of redirected
    // logs.
    return RunLoad(request, std::cout, std::cerr, isatty(STDERR_FILENO));
}
