#include "photo_slots.h"

#include <cstring>

#include "load_command.h"
#include "qim/codecs/image_file.h"

int PreparePhotoSlots(const char* command, const std::vector<std::string>& photos,
                      PhotoSlots& out, std::ostream& err) {
    if (photos.empty()) {
        err << "tessaro-stitch " << command << ": no photos given\n";
        return kExitUsage;
    }
    out.paths.assign(photos.size(), {});
    out.sizes.assign(photos.size(), tagPOINT{0, 0});
    for (size_t i = 0; i < photos.size(); ++i) {
        const std::string& photo = photos[i];
        if (photo.size() >= out.paths[i].size()) {
            err << "tessaro-stitch " << command << ": path too long: " << photo << "\n";
            return kExitUsage;
        }
        std::memcpy(out.paths[i].data(), photo.data(), photo.size());
        qim::codecs::ImageFileInfo info;
        if (const int r = qim::codecs::ReadImageFileInfo(photo, info); r != 0) {
            err << "tessaro-stitch " << command << ": cannot read " << photo << " (error " << r
                << ")\n";
            return kExitFailed;
        }
        out.sizes[i] = tagPOINT{info.width, info.height};
    }
    return kExitOk;
}
