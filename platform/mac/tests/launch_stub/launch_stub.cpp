// A program the launching tests start.
//   launch_stub record <file> [arguments...]   writes the arguments to <file>
//   launch_stub hold-temporary                 makes the temporary folder, prints its
//                                              path, waits for a quit request, exits
//   launch_stub main-bundle <file>             writes its main bundle's folder, identifier
//                                              and English help folder to <file>
//   launch_stub say <file> <line> <words>      prints <line> on standard output and <words>
//                                              on standard error, then writes "said" to <file>
// Started under the name "xdg-open" it records its arguments to $STUB_RECORD_FILE.
#include "platform/mac/app_requests.h"
#include "platform/mac/atomic_file.h"
#include "platform/mac/bundle.h"
#include "platform/mac/folders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>

namespace {

// Each argument as "<length>:<bytes>\n", so empty ones and line breaks stay visible.
int Record(const char* file, int count, char** arguments) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += std::to_string(std::strlen(arguments[i])) + ":" + arguments[i] + "\n";
    return platform::mac::WriteFileAtomically(file, text) ? 0 : 1;
}

int HoldTemporary() {
    platform::mac::InstallQuitSignalHandler();
    const std::string folder = platform::mac::TemporaryItemsFolder();
    if (folder.empty() || !platform::mac::WriteFileAtomically(folder + "/Result.BMP", "BM"))
        return 1;
    std::printf("%s\n", folder.c_str());
    std::fflush(stdout);
    pollfd wake{platform::mac::QuitRequestDescriptor(), POLLIN, 0};
    while (!platform::mac::TakeQuitRequest()) ::poll(&wake, 1, 1000);
    std::printf("quit\n");
    return 0;
}

int DescribeMainBundle(const char* file) {
    auto bundle = platform::mac::MainBundle();
    if (!bundle) return 1;
    const std::string text = bundle->folder() + "\n" + bundle->identifier() + "\n" +
                             bundle->languageFolder("Help", "de");
    return platform::mac::WriteFileAtomically(file, text) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const char* slash = std::strrchr(argv[0], '/');
    if (std::strcmp(slash ? slash + 1 : argv[0], "xdg-open") == 0) {
        const char* file = std::getenv("STUB_RECORD_FILE");
        return file ? Record(file, argc - 1, argv + 1) : 1;
    }
    if (argc >= 3 && std::strcmp(argv[1], "record") == 0)
        return Record(argv[2], argc - 3, argv + 3);
    if (argc == 2 && std::strcmp(argv[1], "hold-temporary") == 0) return HoldTemporary();
    if (argc == 3 && std::strcmp(argv[1], "main-bundle") == 0) return DescribeMainBundle(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "say") == 0) {
        std::printf("%s\n", argv[3]);
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", argv[4]);
        return platform::mac::WriteFileAtomically(argv[2], "said") ? 0 : 1;
    }
    return 2;
}
