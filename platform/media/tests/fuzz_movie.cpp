// libFuzzer entry over video files through the media layer: open, describe, and take the
// first frames and one from the middle, as the video step does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/mac/movable_handle.h"
#include "platform/media/movie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("quillora-fuzz-movie-" + std::to_string(getpid())))
                                        .string();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    const bool written = std::fwrite(data, 1, size, file) == size;
    std::fclose(file);
    platform::media::Movie* movie = nullptr;
    if (written && platform::media::MM_OpenMovieFromPath(path.c_str(), &movie) == 0) {
        int32_t duration = 0;
        platform::media::MM_GetMovieInfo(movie, platform::media::kInfoDuration, &duration,
                                         sizeof duration);
        for (const long at : {0L, 40L, long(duration) / 2})
            platform::media::MM_GetVideoFrameData(movie, at);
        if (char** dib = platform::media::MM_GetVideoFrameDib(movie, 0))
            platform::mac::DisposeHandle(dib);
        platform::media::MM_DisposeMovie(&movie);
    }
    std::remove(path.c_str());
    return 0;
}
