// murella-mosaic [--lens normal|wide] [--one-step] [--no-crop] VIDEO -o OUT.jpg
#include <cstdio>

#include "mosaic_command.h"
#include "platform/mac/heap_reuse.h"

int main(int argc, char** argv) {
    platform::mac::KeepLargeBlocksForReuse();
    MosaicRequest request;
    if (!ParseMosaicArguments(argc - 1, argv + 1, request, stderr)) return 2;
    return RunMosaic(request, stdout, stderr);
}
