/*
 * Fits filter coefficients class by class with least squares and writes them as bytes. Train first
 * fills the tables with fixed coefficients, then runs each scene and photo through accumulators
 * that keep only sums, so no picture has to stay in memory for the solving. The fixed values must
 * be in place before FitTable runs: the solver pulls toward them, and a class that cannot be
 * fitted keeps them. The 2x filter learns from a picture and its halved copy, the artefact filters
 * from a picture and its JPEG copy. FitQuarterKernel stands apart and solves a small system of its
 * own.
 */
#include "trainer.h"

#include <cmath>
#include <cstring>

#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"
#include "scenes.h"
#include "superres/zsr_colour.h"

namespace zsr_train {
namespace {

constexpr int N = zsr::kDiamond;

// Normal equations of one class: A = sum s s^T, B = sum s t^T for up to four targets.
template <int Targets>
struct Accumulator {
    // One matrix serves all targets, because they are predicted from the same samples; only the
    // right-hand sides differ.
    double a[N][N] = {};
    double b[Targets][N] = {};
    long count = 0;
    void Add(const double (&s)[N], const double (&t)[Targets]) {
        for (int i = 0; i < N; ++i) {
            // A is symmetric, so only the part with j >= i is summed. Solve mirrors it, and
            // nothing else may read the lower half.
            for (int j = i; j < N; ++j) a[i][j] += s[i] * s[j];
            for (int k = 0; k < Targets; ++k) b[k][i] += s[i] * t[k];
        }
        ++count;
    }
};

// Solves (A + l I) x = b + l f by Gaussian elimination with partial pivoting, with l a small
// ridge that pulls ill-conditioned classes toward their fallback f. False when singular.
bool Solve(const double (&aUpper)[N][N], const double (&b)[N], const float* fallback, float* out) {
    // A working copy with the right-hand side as its last column. The accumulator stays untouched
    // because FitTable solves the same matrix again for the next target.
    double m[N][N + 1];
    double trace = 0;
    for (int i = 0; i < N; ++i) trace += aUpper[i][i];
    // Scaling by the mean diagonal keeps the pull equally strong for few or many samples and for
    // dark or bright ones. The constant keeps it above zero when the samples are all black: A and
    // b are then zero, each row reads 1e-9 x = 1e-9 f, and the result is the fallback.
    const double ridge = 1e-4 * trace / N + 1e-9;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) m[i][j] = i <= j ? aUpper[i][j] : aUpper[j][i];
        m[i][i] += ridge;
        m[i][N] = b[i] + ridge * fallback[i];
    }
    for (int c = 0; c < N; ++c) {
        int pivot = c;
        for (int r = c + 1; r < N; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c])) pivot = r;
        if (std::fabs(m[pivot][c]) < 1e-12) return false;
        if (pivot != c)
            for (int j = 0; j <= N; ++j) std::swap(m[c][j], m[pivot][j]);
        for (int r = c + 1; r < N; ++r) {
            const double f = m[r][c] / m[c][c];
            // Starts at column c, as the columns before it are already zero in these rows, and
            // runs through N to carry the right-hand side along.
            for (int j = c; j <= N; ++j) m[r][j] -= f * m[c][j];
        }
    }
    double x[N];
    for (int r = N - 1; r >= 0; --r) {
        double v = m[r][N];
        for (int j = r + 1; j < N; ++j) v -= m[r][j] * x[j];
        x[r] = v / m[r][r];
        // A non-finite weight rejects the whole solution. The output is written only after the
        // loop, so a false return leaves it unchanged.
        if (!std::isfinite(x[r])) return false;
    }
    for (int i = 0; i < N; ++i) out[i] = float(x[i]);
    return true;
}

// The enlarger's own pre-processing of a packed low-resolution frame: fills mask and the
// pre-sharpened input (the scratch plane) exactly as a run does.
struct Preprocessed {
    // Width and rows are those of the enlarged frame, twice the low-resolution one. Mask and input
    // are low-resolution planes that share maskPitch, so their coordinates have to be halved.
    int width, rows, maskPitch;
    std::vector<uint8_t> mask, input;
};

Preprocessed Preprocess(const GreyImage& low) {
    // The pitches are rounded up to a multiple of 16: 48 stays 48, and 50 becomes (50 + 15) & ~15
    // = 64.
    const int w = low.width, h = low.height, i16 = (w + 15) & ~15, w16 = (2 * w + 15) & ~15;
    // Two bytes per pixel: the luma goes into the even ones, and the odd ones keep 128, the
    // neutral chroma value.
    std::vector<uint8_t> packed(size_t(2 * w) * h, 128), work(size_t(w16) * 2 * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) packed[size_t(y) * 2 * w + 2 * x] = low.at(y, x);
    Preprocessed p{2 * w, 2 * h, i16, std::vector<uint8_t>(size_t(i16) * h),
                   std::vector<uint8_t>(size_t(i16) * h)};
    // Initialised by position, so the order must follow the fields of the struct. It only borrows
    // the buffers, which stay alive through the call below.
    _tag_ZSR_REGION r{1, w,       h,          2 * w,         packed.data(), 2 * w, 2 * h,
                      0, nullptr, kZsrPacked, 2 * w,         2 * h,         w16,   work.data(),
                      w, h,       i16,        p.mask.data(), p.input.data()};
    zsr::ZSR_PreProcess(&r, 0.5f, true);
    return p;
}

// The full picture is the truth and its halved copy the input. Each accepted low-resolution pixel
// gives one sample: the diamond around it predicts the 2 x 2 block it was averaged from.
void AccumulateUpscaling(const GreyImage& high, std::vector<Accumulator<4>>& acc) {
    const Preprocessed p = Preprocess(AreaDownscale2x(high));
    // Steps by one block at a time. The margin of 4 is two low-resolution pixels, the reach of the
    // diamond: x = 4 is column 2, whose leftmost sample is column 0.
    for (int y = 4; y < p.rows - 4; y += 2)
        for (int x = 4; x < p.width - 4; x += 2) {
            if (p.mask[size_t(y / 2) * p.maskPitch + size_t(x / 2)] != 255) continue;
            uint8_t s8[N];
            double s[N];
            for (int i = 0; i < N; ++i) {
                s8[i] = p.input[size_t(y / 2 + zsr::kDiamondDy[i]) * p.maskPitch +
                                size_t(x / 2 + zsr::kDiamondDx[i])];
                s[i] = s8[i];
            }
            // Top left, top right, bottom left, bottom right. FillFallbacks uses the same order,
            // with bit 0 of the position for right and bit 1 for bottom; the two must stay in step
            // because the solver blends them.
            const double t[4] = {double(high.at(y, x)), double(high.at(y, x + 1)),
                                 double(high.at(y + 1, x)), double(high.at(y + 1, x + 1))};
            acc[size_t(zsr::DiamondClass(s8))].Add(s, t);
        }
}

// On failure, or when the decoded picture is not 8-bit grey of the same size, the result has its
// width and height set but no pixels. Callers must test pixels, not the size.
GreyImage JpegRoundTrip(const GreyImage& image, int quality) {
    std::vector<uint8_t> bytes;
    qim::codecs::ImageView view{image.pixels.data(), image.width, image.height, image.width, 8};
    qim::codecs::EncodeOptions options;
    options.jpegQuality = quality;
    GreyImage out{image.width, image.height, {}};
    qim::codecs::DecodedImage decoded;
    if (qim::codecs::EncodeImage(view, options, bytes) != 0 ||
        qim::codecs::DecodeImageMemory(bytes.data(), bytes.size(), decoded) != 0 ||
        decoded.bitsPerPixel != 8 || decoded.width != image.width || decoded.height != image.height)
        return out;
    out.pixels.assign(decoded.pixels.begin(), decoded.pixels.end());
    return out;
}

// Bands by mean deviation: 0 for 8 or less, 1 above 8 up to 16, 2 above 16.
void AccumulateArtefacts(const GreyImage& original, int quality,
                         std::vector<Accumulator<1>> (&acc)[3]) {
    // The compressed picture supplies the samples and the class, the original the target, so the
    // filter learns to turn the one into the other.
    const GreyImage jpeg = JpegRoundTrip(original, quality);
    if (jpeg.pixels.empty()) return;
    for (int y = 2; y < jpeg.height - 2; ++y)
        for (int x = 2; x < jpeg.width - 2; ++x) {
            uint8_t s8[N];
            double s[N];
            int sum = 0;
            for (int i = 0; i < N; ++i)
                sum += s8[i] = jpeg.at(y + zsr::kDiamondDy[i], x + zsr::kDiamondDx[i]);
            const float m = float(sum) * zsr::kThirteenth;
            // Deviations are taken from the rounded mean, while the class bits below compare with
            // the unrounded one. For a sum of 1306, m is about 100.46 and mi is 100: a sample of
            // 101 deviates by 1 and sets its bit, a sample of 100 does neither.
            const int mi = int(m + 0.5f);
            int dev = 0;
            for (int i = 0; i < N; ++i) dev += std::abs(s8[i] - mi), s[i] = s8[i];
            const float d = float(dev) * zsr::kThirteenth;
            const int band = d <= 8.f ? 0 : d <= 16.f ? 1 : 2;
            int code = 0;
            // Bit i is set when sample i lies above the mean. The code describes the pattern of
            // the diamond, not its brightness, and FoldCode turns it into the class index.
            for (int i = 0; i < N; ++i) code |= (float(s8[i]) > m ? 1 : 0) << i;
            const double t[1] = {double(original.at(y, x))};
            acc[band][size_t(zsr::FoldCode(code))].Add(s, t);
        }
}

// Expects table to hold the fallback values on entry. A class is replaced as a whole or not at
// all: solutions go to a local array first and are copied once each target has succeeded, so a
// record never mixes fitted and fixed filters. The record argument is the distance between classes
// in floats.
template <int Targets>
TableStats FitTable(const char* name, const std::vector<Accumulator<Targets>>& acc, float* table,
                    int record) {
    TableStats stats{name};
    for (int c = 0; c < zsr::kClasses; ++c) {
        float* rec = table + size_t(c) * record;
        bool ok = acc[size_t(c)].count >= kMinSamples;
        float fitted[Targets][N];
        for (int k = 0; ok && k < Targets; ++k)
            ok = Solve(acc[size_t(c)].a, acc[size_t(c)].b[k], rec + k * N, fitted[k]);
        if (ok) {
            for (int k = 0; k < Targets; ++k) std::memcpy(rec + k * N, fitted[k], sizeof fitted[k]);
            ++stats.fitted;
        } else {
            ++stats.fellBack;
        }
    }
    return stats;
}

}  // namespace

void FillFallbacks(zsr::Tables& t) {
    // The weights below are added with +=, so they have to start from zero.
    std::memset(&t, 0, sizeof t);
    // Diamond samples along the row, (0,-2r) to (0,r), and along the column, (-2r,0) to (r,0);
    // the bottom and right positions mirror the taps.
    constexpr int kRow[4] = {4, 5, 6, 7}, kRowMirror[4] = {8, 7, 6, 5};
    // In all four lists the third tap falls on sample 6, the centre of the diamond.
    constexpr int kColumn[4] = {0, 2, 6, 10}, kColumnMirror[4] = {12, 10, 6, 2};
    for (int c = 0; c < zsr::kClasses; ++c) {
        float* r = t.srParaD + size_t(c) * zsr::kSRRecord;
        for (int k = 0; k < 4; ++k) {
            float* position = r + k * N;
            // Position 1, top right, takes the mirrored row and the plain column; position 2,
            // bottom left, the reverse.
            const int* row = k & 1 ? kRowMirror : kRow;
            const int* column = k & 2 ? kColumnMirror : kColumn;
            // The row taps and the column taps each sum to 1, so subtracting the centre once
            // brings the total back to 1. A flat area of 100 gives 100 + 100 - 100 = 100.
            position[6] -= 1.f;  // the two corrections share the centre once
            for (int i = 0; i < 4; ++i) {
                position[row[i]] += float(zsr::kQuarterTaps[i]) / 128.f;
                position[column[i]] += float(zsr::kQuarterTaps[i]) / 128.f;
            }
        }
        // A weight of 1 on the centre alone returns the pixel unchanged.
        t.dcParaD[c * N + 6] = t.dcParaDa[c * N + 6] = t.dcParaDb[c * N + 6] = 1.f;
    }
}

bool LoadPhotoLuma(const std::string& path, GreyImage& luma) {
    qim::codecs::DecodedImage image;
    // Returns before luma is touched, so the caller's picture keeps its contents on failure.
    if (qim::codecs::DecodeImageFile(path, image) != 0) return false;
    const int bytes = image.bitsPerPixel / 8;
    luma = {image.width & ~1, image.height & ~1, {}};
    luma.pixels.resize(size_t(luma.width) * size_t(luma.height));
    for (int y = 0; y < luma.height; ++y)
        for (int x = 0; x < luma.width; ++x) {
            // The source row is as wide as the decoded picture, not as the cut one: at width 5,
            // row 1 starts at pixel 5 here but at pixel 4 in luma.
            const uint8_t* p =
                &image.pixels[(size_t(y) * size_t(image.width) + size_t(x)) * size_t(bytes)];
            luma.pixels[size_t(y) * size_t(luma.width) + size_t(x)] =
                bytes == 1 ? p[0] : uint8_t(zsr::FrameLuma(p[0], p[1], p[2]));
        }
    return true;
}

// Builds 4 x 4 normal equations that predict the left pixel of each pair from the averages of
// nearby pairs. Only left pixels are fitted; the right ones use the same taps mirrored, as in
// FillFallbacks.
std::vector<int> FitQuarterKernel(const std::vector<GreyImage>& photos) {
    double a[4][4] = {}, b[4] = {};
    for (const GreyImage& photo : photos)
        for (int y = 0; y < photo.height; y += 3) {
            const int half = photo.width / 2;
            std::vector<double> low(static_cast<size_t>(half));
            for (int k = 0; k < half; ++k)
                low[size_t(k)] = (photo.at(y, 2 * k) + photo.at(y, 2 * k + 1)) / 2.0;
            // Two pairs to the left and one to the right must exist, so rows narrower than 8
            // pixels contribute nothing.
            for (int k = 2; k + 1 < half; ++k) {
                // The target lies a quarter of a low-resolution pixel left of the centre of pair
                // k, which is why the window reaches further to the left.
                const double s[4] = {low[size_t(k - 2)], low[size_t(k - 1)], low[size_t(k)],
                                     low[size_t(k + 1)]};
                for (int i = 0; i < 4; ++i) {
                    for (int j = 0; j < 4; ++j) a[i][j] += s[i] * s[j];
                    b[i] += s[i] * photo.at(y, 2 * k);
                }
            }
        }
    // Gaussian elimination; the weights are rounded to 128ths with the centre taking the rest.
    for (int c = 0; c < 4; ++c)
        for (int r = c + 1; r < 4; ++r) {
            // No row swaps are made: A is a sum of s s^T, so its pivots are positive as long as
            // the samples vary independently.
            const double f = a[r][c] / a[c][c];
            for (int j = c; j < 4; ++j) a[r][j] -= f * a[c][j];
            b[r] -= f * b[c];
        }
    double x[4];
    for (int r = 3; r >= 0; --r) {
        double v = b[r];
        for (int j = r + 1; j < 4; ++j) v -= a[r][j] * x[j];
        x[r] = v / a[r][r];
    }
    std::vector<int> taps(4);
    for (int i = 0; i < 4; ++i) taps[size_t(i)] = int(std::lround(x[i] * 128));
    // Rounding each weight on its own could miss 128 by a little and shift the brightness of flat
    // areas. If the others round to -4, 30 and 5, the centre becomes 97.
    taps[2] = 128 - taps[0] - taps[1] - taps[3];
    return taps;
}

TrainResult Train(const TrainOptions& options) {
    TrainResult result{std::make_unique<zsr::Tables>(), {}};
    FillFallbacks(*result.tables);
    std::vector<Accumulator<4>> up(zsr::kClasses);
    std::vector<Accumulator<1>> art[3] = {std::vector<Accumulator<1>>(zsr::kClasses),
                                          std::vector<Accumulator<1>>(zsr::kClasses),
                                          std::vector<Accumulator<1>>(zsr::kClasses)};
    // Scenes and photos are added one after another in a fixed order. Floating-point sums depend
    // on their order, so this keeps the blob the same from run to run.
    for (int i = 0; i < options.scenes; ++i) {
        const GreyImage scene = RenderScene(i, options.sceneSize);
        AccumulateUpscaling(scene, up);
        // The qualities share the same accumulators, so a pixel counts once for each of them and
        // one set of coefficients has to suit them all.
        for (int q : options.jpegQualities) AccumulateArtefacts(scene, q, art);
    }
    for (const GreyImage& photo : options.photos) {
        AccumulateUpscaling(photo, up);
        for (int q : options.jpegQualities) AccumulateArtefacts(photo, q, art);
    }
    zsr::Tables& t = *result.tables;
    result.stats.push_back(FitTable("SRParaD", up, t.srParaD, zsr::kSRRecord));
    // The band numbers do not follow the table order: the strongest deviation, band 2, goes to
    // dcParaD, band 0 to dcParaDa and band 1 to dcParaDb.
    result.stats.push_back(FitTable("DCParaD", art[2], t.dcParaD, N));
    result.stats.push_back(FitTable("DCParaDa", art[0], t.dcParaDa, N));
    result.stats.push_back(FitTable("DCParaDb", art[1], t.dcParaDb, N));
    return result;
}

std::vector<uint8_t> SerializeTables(const zsr::Tables& t) {
    std::vector<uint8_t> blob;
    blob.reserve(kZsrParamBlobSize);
    // Copies the bits of a float into an integer and emits them by shifting, which puts the low
    // byte first whatever the byte order of the machine.
    auto put = [&](const float* v, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            uint32_t bits;
            std::memcpy(&bits, &v[i], 4);
            for (int b = 0; b < 4; ++b) blob.push_back(uint8_t(bits >> (8 * b)));
        }
    };
    // The blob carries no names or offsets here, so this order is the format and must match what
    // ZSR_LoadSRPara reads.
    put(t.srParaD, size_t(zsr::kClasses) * zsr::kSRRecord);
    put(t.dcParaD, size_t(zsr::kClasses) * N);
    put(t.dcParaDa, size_t(zsr::kClasses) * N);
    put(t.dcParaDb, size_t(zsr::kClasses) * N);
    return blob;
}

}  // namespace zsr_train
