// plaudo-host VIDEO [--size WxH] [--bundle PATH] -o THUMB.png
// Drives the playback component as an outside host does: loads the staged bundle, makes the
// thumbnail, then opens the video, plays one second of the toolkit's clock and reads back
// position and duration. The last line sums up.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "plaudo/plaudo.h"
#include "qim/pc/utf.h"
#include "qim/picture/picture.h"
#include "qim/timer.h"
#include "tarvel/tvl_class_factory.h"

namespace {

// Plays for a second of wall time, firing the player's timers as they fall due.
void PlayOneSecond() {
    // steady_clock never steps back, so a change to the system's date cannot stretch or cut the
    // second.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < end) {
        qim::Timers().RunDue();
        // The sleep is held to 1 to 10 ms: a timer 40 ms away gives 10, one due now gives 1
        // instead of a busy loop, and no timer at all gives 10, so one started meanwhile is soon
        // seen.
        const int64_t wait = std::clamp<int64_t>(qim::MsUntilNextTimer().value_or(10), 1, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
}

int Usage() {
    std::fprintf(stderr, "usage: plaudo-host VIDEO [--size WxH] [--bundle PATH] -o THUMB.png\n");
    return 2;
}

// The bundle staged beside this program in the build tree.
std::string DefaultBundle() {
    // With an error_code read_symlink reports failure instead of throwing; the result is then an
    // empty string.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    // lexically_normal folds dot-dot steps as text, without looking at the disk.
    return (self.parent_path() / PLAUDO_BUNDLE_FROM_HOST).lexically_normal().string();
}

}  // namespace

// Returns 2 for bad arguments, 1 when the load, the thumbnail or the playback fails, and 0
// otherwise.
int main(int argc, char** argv) {
    std::string video, output, bundle;
    int width = 160, height = 160;
    // An option that comes last lacks its value, fails its own branch and ends in Usage, since it
    // starts with a dash. A second video name ends there too.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o" && i + 1 < argc) {
            output = argv[++i];
        } else if (arg == "--bundle" && i + 1 < argc) {
            bundle = argv[++i];
        } else if (arg == "--size" && i + 1 < argc) {
            // Both numbers must be read and positive: 320x180 passes, while 320 alone fills only
            // the width and is refused.
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0)
                return Usage();
        } else if (!arg.empty() && arg[0] != '-' && video.empty()) {
            video = arg;
        } else {
            return Usage();
        }
    }
    if (video.empty() || output.empty()) return Usage();
    if (bundle.empty()) bundle = DefaultBundle();
    const auto started = std::chrono::steady_clock::now();

    const std::string library = bundle + "/Contents/MacOS/Plaudo.so";
    // RTLD_NOW makes an unresolved function show up here, with dlerror's text, and not in the
    // middle of playback. The handle is never closed, because the object's code lives in the
    // library.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "plaudo-host: cannot load %s: %s\n", library.c_str(), dlerror());
        return 1;
    }
    auto create =
        reinterpret_cast<Tarvel::MyDllGetClassObjectProc>(dlsym(handle, "MyDllGetClassObject"));
    void* object = nullptr;
    // The null test on `create` has to come first, as the same condition then calls it.
    if (!create || create(plaudo::CLSID_Plaudo, plaudo::IID_IPlaudo, &object) != 0 || !object) {
        std::fprintf(stderr, "plaudo-host: the bundle made no playback object\n");
        return 1;
    }
    // The cast from void* is right only for the interface asked for above, so the IID and this
    // type must change together.
    auto* plaudo = static_cast<plaudo::IPlaudo*>(object);
    // Held in a variable because LoadThumbnail and OpenFile both get a raw pointer into it.
    const std::u16string path = qim::pc::ToUtf16(video);

    // A failed thumbnail only sets the code: playback is still tried and the summary still
    // printed.
    int exitCode = 0;
    qim::Picture* thumbnail = nullptr;
    const plaudo::ThumbnailSize size{width, height};
    const long thumbResult = plaudo->LoadThumbnail(&thumbnail, path.c_str(), &size);
    int thumbWidth = 0, thumbHeight = 0;
    if (thumbResult != 0) {
        std::fprintf(stderr, "plaudo-host: no thumbnail of %s (%ld)\n", video.c_str(), thumbResult);
        exitCode = 1;
    } else if (!thumbnail) {
        std::fprintf(stderr, "plaudo-host: %s has no frame that is not black\n", video.c_str());
        exitCode = 1;
    } else {
        thumbWidth = thumbnail->Width(), thumbHeight = thumbnail->Height();
        qim::PictureSaveOptions png;
        png.format = qim::codecs::ImageFormat::kPng;
        if (thumbnail->Save(output, png) != 0) {
            std::fprintf(stderr, "plaudo-host: cannot write %s\n", output.c_str());
            exitCode = 1;
        } else {
            std::printf("thumbnail %s\n", output.c_str());
        }
        // The size was copied out above, so the summary does not need the picture after this.
        thumbnail->Release();
    }

    // Both stay 0 in the summary when the video cannot be opened.
    unsigned long position = 0;
    long duration = 0;
    if (plaudo->OpenFile(path.c_str(), nullptr, nullptr, nullptr, nullptr, 0) != 0) {
        std::fprintf(stderr, "plaudo-host: cannot play %s\n", video.c_str());
        exitCode = 1;
    } else {
        plaudo->Play();
        PlayOneSecond();
        // Position and duration are read before PlayRelease ends the playback.
        plaudo->GetPosition(&position);
        plaudo->GetDuration(&duration);
        plaudo->PlayRelease();
    }
    plaudo->Release();

    // Counted from before the load, so it includes the second of playback: a run that plays shows
    // at least 1.00.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("thumbnail=%dx%d duration=%ld position=%lu seconds=%.2f\n", thumbWidth, thumbHeight,
                duration, position, seconds);
    return exitCode;
}
