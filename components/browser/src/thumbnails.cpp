/*
 * Draws two icons pixel by pixel and decodes photos at a reduced size, giving the caller a counted
 * reference to each result. MakeThumbnail chooses between the film icon and a decoded photo, and
 * FillThumbRecord copies that picture into a fixed-size record. Folders take a separate path:
 * nothing here leads from a BrowserFile to FolderIcon. An empty reference means failure
 * throughout, so callers test the picture before using it.
 */
#include "thumbnails.h"

#include <algorithm>

namespace browser {

namespace {

// A strip of film: a dark frame with sprocket holes along both edges.
qim::Ref<qim::Picture> FilmIcon(int32_t side) {
    const int32_t width = side, height = side * 3 / 4;
    qim::Ref<qim::Layer> layer(qim::Layer::Create({0, 0, width, height}, 24));
    qim::Ref<qim::Picture> picture(qim::Picture::Create(width, height));
    if (!layer || !picture) return {};
    layer->Fill(0x303030);
    // All measures derive from the hole size. With side 60 the frame is 60 x 45, a hole is 3
    // pixels and a band 6, so the light holes fill rows 1 to 3 and 40 to 42, three columns on and
    // three off.
    const int32_t hole = std::max(2, side / 16), band = hole * 2;
    uint8_t* pixels = layer->Pixels();
    for (int32_t y = 0; y < height; ++y) {
        const bool inBand = y < band || y >= height - band;
        const bool inHoleRow =
            (y >= hole / 2 && y < hole / 2 + hole) ||
            (y >= height - band + hole / 2 && y < height - band + hole / 2 + hole);
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = pixels + y * layer->Stride() + x * 3;
            uint8_t grey = 0x30;
            if (inBand)
                grey = inHoleRow && (x % (hole * 2)) < hole ? 0xE0 : 0x10;
            else if (y >= band + 2 && y < height - band - 2 && x >= 2 && x < width - 2)
                grey = 0x60;
            p[0] = p[1] = p[2] = grey;
        }
    }
    if (!picture->InsertLayer(-1, layer.get())) return {};
    // The picture has taken over the layer's reference by now, so the Ref must let go without
    // releasing it. When the insertion fails, the Ref still owns the layer and frees it.
    layer.Detach();
    return picture;
}

}  // namespace

qim::Ref<qim::Picture> FolderIcon(int32_t side) {
    const int32_t width = side, height = side * 3 / 4;
    qim::Ref<qim::Layer> layer(qim::Layer::Create({0, 0, width, height}, 24));
    qim::Ref<qim::Picture> picture(qim::Picture::Create(width, height));
    if (!layer || !picture) return {};
    layer->Fill(0xFFFFFF);
    // With side 60 the picture is 60 x 45: the tab covers rows 5 to 9 and columns 4 to 23, the
    // body below it columns 4 to 55.
    const int32_t tabHeight = height / 8, tabWidth = width * 2 / 5, top = height / 8;
    uint8_t* pixels = layer->Pixels();
    for (int32_t y = top; y < height - 2; ++y) {
        const bool tabRow = y < top + tabHeight;
        for (int32_t x = 4; x < (tabRow ? tabWidth : width - 4); ++x) {
            uint8_t* p = pixels + y * layer->Stride() + x * 3;
            const bool edge =
                y == top || y == height - 3 || x == 4 || x == (tabRow ? tabWidth : width - 4) - 1;
            // Blue, green, red: a dark rim round a warm yellow.
            p[0] = edge ? 0x20 : 0x50;
            p[1] = edge ? 0x90 : 0xC8;
            p[2] = edge ? 0xC0 : 0xF4;
        }
    }
    if (!picture->InsertLayer(-1, layer.get())) return {};
    layer.Detach();
    return picture;
}

qim::Ref<qim::Picture> MakeThumbnail(const BrowserFile& file, int32_t side) {
    if (file.video) return FilmIcon(side);  // no frame reader is built into this browser
    qim::Ref<qim::Picture> picture(qim::Picture::Create());
    if (!picture) return {};
    qim::PictureOpenOptions options;
    options.mode = qim::kOpenThumbnail;
    options.thumbWidth = side;
    options.thumbHeight = side;
    if (picture->Open(file.path, options) != 0) return {};
    picture->ConvertToSrgb();
    return picture;
}

bool FillThumbRecord(const BrowserFile& file, Tarvel::BrowserThumbRecord& record) {
    const qim::Ref<qim::Picture> picture = MakeThumbnail(file, Tarvel::kBrowserThumbSide);
    if (!picture) return false;
    // The record's pixel array is fixed, so both sides are capped at 60: 60 * 60 * 3 = 10800 bytes
    // fit in its 11104. A larger picture would lose its right and bottom parts.
    const int32_t width = std::min(picture->Width(), Tarvel::kBrowserThumbSide);
    const int32_t height = std::min(picture->Height(), Tarvel::kBrowserThumbSide);
    if (width <= 0 || height <= 0) return false;
    qim::QimPixelBuffer buffer;
    buffer.firstRow = record.pixels;
    buffer.rect = {0, 0, width, height};
    buffer.bitsPerPixel = 24;
    buffer.rowStep = width * 3;
    if (!picture->ReadPixels(buffer)) return false;
    // The sizes are stored only after the pixels have arrived, so a failure leaves the old ones in
    // place. The record's size field is left to the caller.
    record.width = width;
    record.height = height;
    return true;
}

}  // namespace browser
