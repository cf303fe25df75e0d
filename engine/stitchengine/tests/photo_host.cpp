/*
 * Supplies the stitch engine with decoded photos kept in memory under their names, and records
 * progress reports and the number of images handed out and taken back. Photos are loaded or
 * cropped into the host's map first; its callback table then passes the host itself as user data,
 * so the host must stay in place while a stitch handle uses it. A helper creates a handle and
 * loads a list of those names into it.
 */
#include "photo_host.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/mac/movable_handle.h"

namespace {

// The count is compared before the new report is added: with cancelAfter 2 the third report
// cancels, and it is still recorded. A negative value never cancels.
void ShowProgress(long percent, int* cancel, void* user) {
    auto* host = static_cast<PhotoHost*>(user);
    if (host->cancelAfter >= 0 && static_cast<long>(host->reports.size()) >= host->cancelAfter)
        *cancel = 1;
    host->reports.push_back(percent);
}

void PutLE(uint8_t* p, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Builds a 24-bit DIB, a 40-byte header followed by the pixels, in a new handle. An unknown name
// gives -4 and a failed allocation -2, both without touching `out` or the count.
long GetImage(unsigned char (*path)[1024], DIBHandle* out, void* user) {
    auto* host = static_cast<PhotoHost*>(user);
    const auto it = host->images.find(reinterpret_cast<const char*>(*path));
    if (it == host->images.end()) return -4;
    const qim::codecs::DecodedImage& image = it->second;
    // Rows are padded to 4 bytes: a width of 5 has 15 bytes of pixels and takes 16.
    const int64_t rowBytes = ((24 * int64_t{image.width} + 31) / 32) * 4;
    DIBHandle h = platform::mac::NewHandle(static_cast<size_t>(40 + rowBytes * image.height));
    if (!h) return -2;
    uint8_t* p = reinterpret_cast<uint8_t*>(*h);
    std::memset(p, 0, 40);
    PutLE(p, 40, 4);
    PutLE(p + 4, static_cast<uint32_t>(image.width), 4);
    PutLE(p + 8, static_cast<uint32_t>(image.height), 4);
    PutLE(p + 12, 1, 2);
    PutLE(p + 14, 24, 2);
    PutLE(p + 20, static_cast<uint32_t>(rowBytes * image.height), 4);
    // A positive height means bottom-up rows, so row 0 of the DIB is the last row of the picture.
    for (int32_t y = 0; y < image.height; ++y)
        std::memcpy(
            p + 40 + y * rowBytes,
            image.pixels.data() + static_cast<size_t>(image.height - 1 - y) * image.width * 3,
            static_cast<size_t>(image.width) * 3);
    ++host->gets;
    *out = h;
    return 0;
}

void DeleteImage(DIBHandle* handle, void* user) {
    ++static_cast<PhotoHost*>(user)->deletes;
    platform::mac::DisposeHandle(*handle);
    *handle = nullptr;
}

}  // namespace

// EXPECT is used since gtest's fatal checks cannot return from a function with a result. The 24
// bits matter because the copying code here counts 3 bytes per pixel.
qim::codecs::DecodedImage LoadTestPhoto(const std::string& relativePath, int boxWidth,
                                        int boxHeight) {
    qim::codecs::DecodedImage image;
    qim::codecs::DecodeOptions options;
    options.fitWidth = boxWidth;
    options.fitHeight = boxHeight;
    const std::string path = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/" + relativePath;
    EXPECT_EQ(qim::codecs::DecodeImageFile(path, image, options), 0) << path;
    EXPECT_EQ(image.bitsPerPixel, 24) << path;
    return image;
}

// The rectangle must lie inside the picture. Rows are packed without padding on both sides.
qim::codecs::DecodedImage Crop(const qim::codecs::DecodedImage& picture, int x, int y, int w,
                               int h) {
    qim::codecs::DecodedImage part;
    part.width = w;
    part.height = h;
    part.pixels.resize(static_cast<size_t>(w) * h * 3);
    for (int row = 0; row < h; ++row)
        std::memcpy(part.pixels.data() + static_cast<size_t>(row) * w * 3,
                    picture.pixels.data() + (static_cast<size_t>(y + row) * picture.width + x) * 3,
                    static_cast<size_t>(w) * 3);
    return part;
}

StitchCallbackTable PhotoHost::Table() {
    return StitchCallbackTable{this,    ShowProgress, GetImage, DeleteImage, nullptr,
                               nullptr, nullptr,      nullptr,  nullptr};
}

// The caller owns the returned handle; if loading fails it is released here and null comes back.
// Names must already be in the host's map, as at() throws otherwise.
StitchHandle LoadSet(PhotoHost& host, StitchCallbackTable& table,
                     const std::vector<std::string>& names, tagStitchStyle style,
                     tagStitchOutputSize size, long lens) {
    StitchHandle h = PSCreateStitch(style, size, lens, &table);
    if (!h) return nullptr;
    std::vector<std::array<unsigned char, 1024>> slots(names.size());
    std::vector<tagPOINT> sizes;
    for (size_t i = 0; i < names.size(); ++i) {
        // The zeros terminate the name, which therefore has to be shorter than 1024 bytes.
        slots[i].fill(0);
        std::memcpy(slots[i].data(), names[i].data(), names[i].size());
        const auto& image = host.images.at(names[i]);
        sizes.push_back(tagPOINT{image.width, image.height});
    }
    if (PSLoadImages(h, static_cast<long>(names.size()),
                     reinterpret_cast<unsigned char(*)[1024]>(slots.data()), sizes.data()) != 0) {
        PSReleaseStitch(h);
        return nullptr;
    }
    return h;
}
