// Rendering stages on one real 2048 x 1536 photo: the sphere warp of the
// whole photo, and the seam search and blend of one overlapping pair.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "Host.h"
#include "Image.h"
#include "Projection.h"
#include "SmoothRender.h"
#include "StitchBlend.h"
#include "StitchElement.h"
#include "StitchOptions.h"
#include "host_callbacks.h"
#include "qim/codecs/image_file.h"

namespace {

// On a photo 2048 pixels wide this gives a half angle of atan(1024 / 2200), about 25 degrees, so
// roughly 50 degrees across.
constexpr double kFocal = 2200;  // level-0 pixels, about a 50 mm lens on this sensor

// The decoded photo as a locked 24-bit image, with the instance its stages need.
struct Rig {
    // Each step depends on the one before, and a failure returns early with ok still false. Only
    // the memory callbacks are filled in, because the photo is copied into the image directly and
    // not requested from the host.
    Rig() {
        StitchCallbackTable table{nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  nullptr,
                                  StitchHost::MemAlloc,
                                  StitchHost::MemLock,
                                  StitchHost::MemUnlock,
                                  StitchHost::MemFree};
        Host::Store(table);
        qim::codecs::DecodedImage decoded;
        // The order of the tests matters: Create needs the decoded size, and Lock needs a created
        // image.
        if (qim::codecs::DecodeImageFile(QUILLORA_TESTDATA_DIR "/panorama/slope/image01.jpg",
                                         decoded) != 0 ||
            photo.Create(decoded.width, decoded.height, 24) != 0 || photo.Lock() != 0)
            return;
        // The decoded rows are packed tightly, while the image has its own row stride, so one copy
        // of the whole block would only fit if the two agreed.
        for (int32_t y = 0; y < decoded.height; ++y)
            std::memcpy(photo.m_pBits + int64_t{y} * photo.m_lRowBytes,
                        decoded.pixels.data() + int64_t{y} * decoded.width * 3,
                        static_cast<size_t>(decoded.width) * 3);
        // Identity tables: each colour value maps to itself.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) element.m_abyLut[c][i] = static_cast<unsigned char>(i);
        options.m_camera.m_dFocalLength = kFocal;
        options.m_lWorkLevel = 0;
        ok = options.CreateTempDir() == 1;
    }
    bool ok = false;
    CStitchOptions options;
    CImage photo;
    CStitchElement element;
};

// Both benchmarks share this one rig and change its options, so each has to set the style it needs
// itself and not count on what the other left.
Rig& TheRig() {
    static Rig rig;
    return rig;
}

// A camera turned 20 degrees and tipped 10 degrees up, rolled slightly.
CStitchTransform Turned() {
    // In radians: 0.17 is about 9.7 degrees around x, 0.35 about 20.1 around y and 0.02 about 1.1
    // around z.
    const double a = 0.17, b = 0.35, c = 0.02;
    const CStitchTransform x{
        {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}};
    const CStitchTransform y{
        {{std::cos(b), 0, std::sin(b)}, {0, 1, 0}, {-std::sin(b), 0, std::cos(b)}}};
    const CStitchTransform z{
        {{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}}};
    const CStitchTransform xy = x.Multiple(&y);
    return xy.Multiple(&z);
}

// The photo's footprint on the sphere: its canvas rectangle, every column's
// span traced from the projected border.
void Footprint(CStitchBlend& blend, const CStitchElement& element, long width, long height) {
    const CProjection projection(STITCH_TILE, METHOD_WIDEANGLE);
    // Two points per column and two per row, with the corners counted twice, which is just what
    // the two loops below add: 7168 for 2048 x 1536.
    std::unique_ptr<PictureCoord[]> border(new PictureCoord[2 * (width + height)]);
    double lo[2] = {1e18, 1e18}, hi[2] = {-1e18, -1e18};
    long n = 0;
    auto add = [&](double fx, double fy) {
        PictureCoord p{0, 0, blend.m_dRadius};
        // Film coordinates have their origin in the middle of the photo: a width of 2048 runs from
        // -1023.5 to 1023.5. The focal length is the third coordinate.
        const FilmCoord film{fx - 0.5 * (width - 1), fy - 0.5 * (height - 1), kFocal};
        projection.Film2Picture(&film, &p, &element.m_tfImage);
        border[n++] = p;
        lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
        lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
    };
    for (long x = 0; x < width; ++x) add(x, 0), add(x, height - 1);
    for (long y = 0; y < height; ++y) add(0, y), add(width - 1, y);
    // Right and bottom are exclusive, hence the extra one: a lowest x of 12.7 gives left 12, a
    // highest x of 99.2 gives right 101.
    const tagRECT rc{
        static_cast<int32_t>(std::floor(lo[0])), static_cast<int32_t>(std::floor(lo[1])),
        static_cast<int32_t>(std::ceil(hi[0])) + 1, static_cast<int32_t>(std::ceil(hi[1])) + 1};
    blend.m_pScanRegion.reset(new CScanRegion[1]);
    CScanRegion& region = blend.m_pScanRegion[0];
    region.Create(rc);
    for (long i = 0; i < n; ++i) {
        // Several border points can fall into one column, and each can only widen its span. This
        // relies on Create leaving the spans empty.
        LineSegment& span = region.ColSpan(static_cast<long>(std::floor(border[i].x)));
        span.m_lMin = std::min(span.m_lMin, static_cast<long>(std::floor(border[i].y)));
        span.m_lMax = std::max(span.m_lMax, static_cast<long>(std::ceil(border[i].y)));
    }
    // Columns between traced border points keep the span of their neighbour.
    for (long x = rc.left + 1; x < rc.right; ++x)
        if (region.ColSpan(x).IsEmpty()) region.ColSpan(x) = region.ColSpan(x - 1);
}

void BM_WarpPhotoOntoSphere(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.ok) {
        state.SkipWithError("photo not readable");
        return;
    }
    // Style and method are set before the blend is constructed from these options.
    rig.options.m_matrix.m_lStyle = STITCH_TILE;
    rig.options.m_lMethod = METHOD_WIDEANGLE;
    rig.element.m_tfImage = Turned();
    CStitchBlend blend(&rig.options, 0);
    // The circumference is rounded to whole pixels, 2 * pi * 2200 = 13823.008 to 13823, and the
    // radius is then worked back from it as about 2199.999. That way a full turn is exactly a
    // whole number of columns.
    blend.m_lPerimeter = static_cast<long>(2 * M_PI * kFocal + 0.5);
    blend.m_dRadius = blend.m_lPerimeter * 0.5 / M_PI;
    // Done once, outside the loop, so only the warp itself is timed.
    Footprint(blend, rig.element, rig.photo.Width(), rig.photo.Height());
    for (auto _ : state) {
        std::unique_ptr<CImage> warped;
        std::unique_ptr<CMask> mask;
        unsigned long locked = 0;
        if (blend.Project2Sphere(&rig.photo, &rig.element, 0, warped, mask, locked, 0, 100) != 0)
            state.SkipWithError("warp failed");
        benchmark::DoNotOptimize(warped->m_pBits);
    }
    // An item is one pixel of the source photo, not of the warped canvas.
    state.SetItemsProcessed(state.iterations() * int64_t{rig.photo.Width()} * rig.photo.Height());
}
BENCHMARK(BM_WarpPhotoOntoSphere)->Unit(benchmark::kMillisecond);

// Two views of the photo overlapping by 640 columns, B 25 levels brighter:
// the seam search over the whole overlap and the three-channel band blend.
void BM_SeamSearchAndBlendOfOnePair(benchmark::State& state) {
    Rig& rig = TheRig();
    if (!rig.ok) {
        state.SkipWithError("photo not readable");
        return;
    }
    rig.options.m_matrix.m_lStyle = STITCH_HORIZONTAL;
    // Installs two new elements on each call, so nothing recorded by an earlier run is carried
    // over.
    rig.options.m_matrix.SetElements(std::make_unique<CStitchElement[]>(2), 2);
    rig.options.m_matrix.m_lCols = 2;
    rig.options.m_matrix.m_lRows = 1;
    // A covers columns 0 to 1344 and B starts at 1344 - 640 = 704, so they share columns 704 to
    // 1344. With a photo 2048 wide both views are 1344 wide.
    const long W = rig.photo.Width(), H = rig.photo.Height(), split = 1344, overlap = 640;
    const tagRECT rcA{0, 0, static_cast<int32_t>(split), static_cast<int32_t>(H)};
    const tagRECT rcB{static_cast<int32_t>(split - overlap), 0, static_cast<int32_t>(W),
                      static_cast<int32_t>(H)};
    const tagRECT rcOverlap{rcB.left, 0, rcA.right, static_cast<int32_t>(H)};
    // The brightened B is kept in original, while b is the working copy that the blend receives.
    CImage a(rcA.right, H, 24), original(W - rcB.left, H, 24), b(W - rcB.left, H, 24);
    a.Lock(), original.Lock(), b.Lock();
    for (long y = 0; y < H; ++y) {
        std::memcpy(a.m_pBits + y * a.m_lRowBytes, rig.photo.m_pBits + y * rig.photo.m_lRowBytes,
                    3 * rcA.right);
        // B's first column is column 704 of the photo, 3 * 704 = 2112 bytes into the row.
        const unsigned char* from = rig.photo.m_pBits + y * rig.photo.m_lRowBytes + 3 * rcB.left;
        for (long i = 0; i < 3 * (W - rcB.left); ++i)
            original.m_pBits[y * original.m_lRowBytes + i] =
                static_cast<unsigned char>(std::min(from[i] + 25, 255));
    }
    CMask maskA(rcA.right, H), maskB(W - rcB.left, H);
    // Every mask byte is set, so both views count as fully covered.
    std::memset(maskA.m_pBits.get(), 0xFF, maskA.m_lSize);
    std::memset(maskB.m_pBits.get(), 0xFF, maskB.m_lSize);
    CStitchElement* element = rig.options.m_matrix.GetElement(0, 0);
    for (auto _ : state) {
        state.PauseTiming();
        // Restores B before each round, so that no round blends a picture already blended; the
        // copy is not timed.
        std::memcpy(b.m_pBits, original.m_pBits, static_cast<size_t>(b.m_lRowBytes) * H);
        // Clears the file and the path held by the left element from the round before, so each
        // round searches for the seam again. A value of -1 means there is no file to remove.
        if (element->m_lGraphFileRight != -1) rig.options.RemoveFile(element->m_lGraphFileRight);
        element->m_pwPathRight.reset();
        state.ResumeTiming();
        CSmoothRender render(&rig.options, &a, &maskA, &b, &maskB);
        if (render.Run(rcOverlap, rcA, rcB, element, 1, 0, 100) != 0)
            state.SkipWithError("blend failed");
        benchmark::DoNotOptimize(b.m_pBits);
    }
    // Counts the pixels of the overlap only, 640 * 1536 = 983040 a round for a photo 1536 high.
    state.SetItemsProcessed(state.iterations() * overlap * H);
}
BENCHMARK(BM_SeamSearchAndBlendOfOnePair)->Unit(benchmark::kMillisecond);

}  // namespace
