/*
 * Supplies the photo tests with pictures, element grids and a counting host. A photo is decoded
 * once per path and box, views are resampled from it, and a grid turns pictures into level 0
 * images that the engine's matrix owns. PictureHost instead answers the engine's callbacks: its
 * static functions get the host back from the user pointer, while the memory services, which
 * receive no such pointer, find it through a global set by the constructor. That global and the
 * stored callback table are shared state, so the host must outlive the engine work done through
 * it.
 */
#include "photo_views.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "Host.h"
#include "Image.h"
#include "StitchOptions.h"
#include "dib_from_decoded.h"
#include "host_callbacks.h"

const Picture& TestPhoto(const std::string& relativePath, int fitWidth, int fitHeight) {
    static std::map<std::string, std::unique_ptr<Picture>> cache;
    const std::string key =
        relativePath + "@" + std::to_string(fitWidth) + "x" + std::to_string(fitHeight);
    // The map holds pointers to the pictures, and its entries are not removed, so a returned
    // reference stays valid while later calls add photos. The box is part of the key: one photo
    // asked for in two sizes takes two slots.
    auto& slot = cache[key];
    if (!slot) {
        slot = std::make_unique<Picture>();
        qim::codecs::DecodeOptions options;
        options.fitWidth = fitWidth;
        options.fitHeight = fitHeight;
        const std::string path = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/" + relativePath;
        const int r = qim::codecs::DecodeImageFile(path, *slot, options);
        EXPECT_EQ(r, 0) << "cannot decode " << path;
    }
    return *slot;
}

Picture CutView(const Picture& photo, double left, double top, int width, int height,
                double degrees, std::array<double, 3> gain, std::array<double, 3> shift) {
    Picture view;
    view.width = width;
    view.height = height;
    view.bitsPerPixel = 24;
    view.pixels.resize(static_cast<size_t>(width) * height * 3);
    const double angle = degrees * 3.141592653589793 / 180.0;
    const double c = std::cos(angle), s = std::sin(angle);
    // The centre lies between pixels when the size is even: width 5 gives 2.0, width 4 gives 1.5.
    // At 0 degrees the terms cancel and view pixel (u, v) samples exactly (left + u, top + v).
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    // Samples outside the photo repeat its nearest edge pixel. This also covers the x0 + 1 and y0
    // + 1 neighbours at the right and bottom border, so the photo must have at least one pixel.
    const auto at = [&](long x, long y, int k) -> double {
        x = std::clamp(x, 0L, static_cast<long>(photo.width) - 1);
        y = std::clamp(y, 0L, static_cast<long>(photo.height) - 1);
        return photo.pixels[(static_cast<size_t>(y) * photo.width + x) * 3 + k];
    };
    for (int v = 0; v < height; ++v) {
        for (int u = 0; u < width; ++u) {
            const double px = left + cx + c * (u - cx) - s * (v - cy);
            const double py = top + cy + s * (u - cx) + c * (v - cy);
            // Floor, not a plain cast, keeps the weights within 0 to 1 left of and above the
            // photo: -0.25 gives x0 = -1 and fx = 0.75, where truncation would give 0 and -0.25.
            const long x0 = static_cast<long>(std::floor(px)),
                       y0 = static_cast<long>(std::floor(py));
            const double fx = px - x0, fy = py - y0;
            for (int k = 0; k < 3; ++k) {
                const double value =
                    (at(x0, y0, k) * (1 - fx) + at(x0 + 1, y0, k) * fx) * (1 - fy) +
                    (at(x0, y0 + 1, k) * (1 - fx) + at(x0 + 1, y0 + 1, k) * fx) * fy;
                // Adding 0.5 makes the cast round to nearest. The clamp has to come before the
                // cast, because converting an out-of-range double to uint8_t is undefined.
                view.pixels[(static_cast<size_t>(v) * width + u) * 3 + k] =
                    static_cast<uint8_t>(std::clamp(value * gain[k] + shift[k] + 0.5, 0.0, 255.0));
            }
        }
    }
    return view;
}

void ToEngineImage(const Picture& picture, CImage& image) {
    ASSERT_EQ(image.Create(picture.width, picture.height, 24), 0);
    ASSERT_EQ(image.Lock(), 0);
    // Picture rows are top-down and tightly packed, image rows bottom-up and m_lRowBytes apart, so
    // image row 0 takes the last picture row. Only width * 3 bytes are copied per row; padding is
    // left alone.
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(
            image.m_pBits + static_cast<int64_t>(y) * image.m_lRowBytes,
            picture.pixels.data() + static_cast<size_t>(picture.height - 1 - y) * picture.width * 3,
            static_cast<size_t>(picture.width) * 3);
    image.Unlock();
}

PictureGrid::PictureGrid(long style, long cols, long rows,
                         const std::vector<const Picture*>& pictures) {
    CStitchMatrix& m = options.m_matrix;
    const long n = cols * rows;
    m.SetElements(std::unique_ptr<CStitchElement[]>(new CStitchElement[n]), n);
    m.m_lStyle = style;
    m.m_lCols = cols;
    m.m_lRows = rows;
    m.m_lCount = n;
    options.m_lTopLevel = 0;
    options.m_lWorkLevel = 0;
    // Cells beyond the supplied pictures keep their newly constructed elements, and pictures
    // beyond the cell count are ignored.
    for (long i = 0; i < n && i < static_cast<long>(pictures.size()); ++i) {
        CStitchElement& e = m.m_pElements[i];
        CImage image;
        ToEngineImage(*pictures[static_cast<size_t>(i)], image);
        // Detach takes the handle out of the local image, so the element's layer array holds it
        // after the image goes out of scope.
        e.m_phLayer.reset(new DIBHandle[1]{image.Detach()});
        e.m_lSlotCount = 1;
        e.m_lLayerCount = 1;
        e.m_bOwnLevel0 = 1;  // freed by the engine, not handed back to a host
        e.m_lWidth = pictures[static_cast<size_t>(i)]->width;
        e.m_lHeight = pictures[static_cast<size_t>(i)]->height;
    }
}

namespace {

// Atomic because a memory callback may arrive on a thread other than the one that made the host,
// which is the very thing the host has to detect.
std::atomic<PictureHost*> g_serviceHost{nullptr};

}  // namespace

PictureHost::PictureHost() {
    g_serviceHost = this;
}

PictureHost::~PictureHost() {
    // Later tests must not reach a host that is gone.
    Host::Store(StitchCallbackTable{});
    // Clears the global only if it still names this host, so a host made later stays registered.
    // The local copy is needed because a failed exchange overwrites its expected value.
    PictureHost* self = this;
    g_serviceHost.compare_exchange_strong(self, nullptr);
}

StitchCallbackTable PictureHost::Table() {
    // The entries are matched to the table's members by position. The first is the user pointer
    // that the callbacks cast back to PictureHost.
    return StitchCallbackTable{this,     ShowProgress, GetImage,  DeleteImage, nullptr,
                               MemAlloc, MemLock,      MemUnlock, MemFree};
}

StitchCallbackTable PictureHost::TableHoldingResult() {
    StitchCallbackTable table = Table();
    table.pfnGetResultDIBData = GiveResult;
    return table;
}

long PictureHost::GiveResult(DIBHandle picture, void* user) {
    auto* host = static_cast<PictureHost*>(user);
    host->NoteThread();
    host->resultAsked = true;
    char* dib = StitchHost::MemLock(picture);
    if (!dib) return -1;
    int32_t width = 0, height = 0;
    std::memcpy(&width, dib + 4, 4);
    std::memcpy(&height, dib + 8, 4);
    // Rows of a 24-bit DIB are padded to four bytes: width 5 needs 15 bytes and takes (15 + 3) &
    // ~3 = 16. The pixels follow the 40-byte header, and the copy is limited to the smaller of the
    // two buffers.
    const size_t bytes =
        ((static_cast<size_t>(width) * 3 + 3) & ~size_t{3}) * static_cast<size_t>(height);
    std::memcpy(dib + 40, host->heldResult.data(), std::min(bytes, host->heldResult.size()));
    StitchHost::MemUnlock(picture);
    return 0;
}

void PictureHost::NoteServiceThread() {
    if (PictureHost* host = g_serviceHost.load()) host->NoteThread();
}

DIBHandle PictureHost::MemAlloc(unsigned long bytes) {
    NoteServiceThread();
    return StitchHost::MemAlloc(bytes);
}

char* PictureHost::MemLock(DIBHandle h) {
    NoteServiceThread();
    return StitchHost::MemLock(h);
}

long PictureHost::MemUnlock(DIBHandle h) {
    NoteServiceThread();
    return StitchHost::MemUnlock(h);
}

void PictureHost::MemFree(DIBHandle h) {
    NoteServiceThread();
    StitchHost::MemFree(h);
}

long PictureHost::GetImage(unsigned char (*path)[1024], DIBHandle* out, void* user) {
    auto* host = static_cast<PictureHost*>(user);
    host->NoteThread();
    const std::string name(reinterpret_cast<const char*>(*path));
    const auto it = host->m_pictures.find(name);
    if (it == host->m_pictures.end()) return -4;
    *out =
        MakePackedDib(it->second, StitchHost::MemAlloc, StitchHost::MemLock, StitchHost::MemUnlock);
    if (!*out) return -2;
    // Counted only once a DIB really goes out, so failed requests do not upset Balanced.
    ++host->m_given;
    return 0;
}

void PictureHost::DeleteImage(DIBHandle* handle, void* user) {
    auto* host = static_cast<PictureHost*>(user);
    host->NoteThread();
    if (!handle || !*handle) return;
    StitchHost::MemFree(*handle);
    *handle = nullptr;
    ++host->m_returned;
}

void PictureHost::ShowProgress(long percent, int* cancel, void* user) {
    auto* host = static_cast<PictureHost*>(user);
    host->NoteThread();
    // The size is read before this report is added, so it is the report's own 0-based number:
    // cancelAt = 0 asks to stop at the first report, and every later report asks again.
    if (host->cancelAt >= 0 && static_cast<long>(host->reports.size()) >= host->cancelAt)
        *cancel = 1;
    host->reports.push_back(percent);
}

std::vector<std::array<unsigned char, 1024>> PathSlots(const std::vector<std::string>& paths) {
    std::vector<std::array<unsigned char, 1024>> slots(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        slots[i].fill(0);
        // At most 1023 bytes are copied into the zeroed slot, so even a longer path, which is cut,
        // ends in a zero byte.
        std::memcpy(slots[i].data(), paths[i].data(), std::min<size_t>(paths[i].size(), 1023));
    }
    return slots;
}

std::string SlotText(const std::array<unsigned char, 1024>& slot) {
    const char* text = reinterpret_cast<const char*>(slot.data());
    return std::string(text, strnlen(text, slot.size()));
}
