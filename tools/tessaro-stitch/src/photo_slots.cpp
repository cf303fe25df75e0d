/*
 * Builds the parallel lists of paths and pixel sizes that the engine takes, entry i of both
 * belonging to photo i. The photos are checked in order and the first bad one ends the work,
 * leaving the later entries zero.
 */
#include "photo_slots.h"

#include <cstring>

#include "error_words.h"
#include "load_command.h"
#include "qim/codecs/image_file.h"

int PreparePhotoSlots(const char* command, const std::vector<std::string>& photos, PhotoSlots& out,
                      std::ostream& err) {
    if (photos.empty()) {
        err << "tessaro-stitch " << command << ": no photos given\n";
        return kExitUsage;
    }
    // The slots start zeroed, which gives each copied path its terminating zero.
    out.paths.assign(photos.size(), {});
    out.sizes.assign(photos.size(), tagPOINT{0, 0});
    for (size_t i = 0; i < photos.size(); ++i) {
        const std::string& photo = photos[i];
        // A path of 1024 bytes would leave no room for the zero, so 1023 is the longest accepted.
        if (photo.size() >= out.paths[i].size()) {
            err << "tessaro-stitch " << command << ": path too long: " << photo << "\n";
            return kExitUsage;
        }
        std::memcpy(out.paths[i].data(), photo.data(), photo.size());
        if (const std::string why = UnreadableReason(photo); !why.empty()) {
            err << "tessaro-stitch " << command << ": cannot read " << photo << ": " << why << "\n";
            return kExitFailed;
        }
        qim::codecs::ImageFileInfo info;
        if (const int r = qim::codecs::ReadImageFileInfo(photo, info); r != 0) {
            err << "tessaro-stitch " << command << ": cannot read " << photo << ": "
                << ReaderErrorWords(r);
            // Only this error prints the dimensions, to show how far the photo is over the limit.
            if (r == qim::codecs::kErrImageTooLarge)
                err << " (" << info.width << " x " << info.height << " pixels; at most "
                    << qim::codecs::kMaxDecodedImagePixels << " are read)";
            err << " (error " << r << ")\n";
            return kExitFailed;
        }
        out.sizes[i] = tagPOINT{info.width, info.height};
    }
    return kExitOk;
}
