#include "ColorCorrection.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>
#include <unordered_map>

#include "ParallelFor.h"

namespace {

constexpr float kLowestT = 0.2f;
constexpr float kHighestT = 4.0f;
constexpr float kTTolerance = 0.01f;
constexpr int kCurveSteps = 11;

// The response curve parameter of search step k: -0.8 to 0 in steps of 0.08.
float CurveA(int k) {
    return static_cast<float>(k) * 0.8f / 10.0f - 0.8f;
}

// The tables of the (a, t) pairs searched so far, shared by every search of the process: each
// table costs 256 evaluations of the curve, and the searches of an image's channels and overlaps
// probe the same few hundred pairs over and over (4,620 probes of 302 pairs in a six-frame
// mosaic). Kept up to a bound, then begun afresh.
class SearchedTables {
public:
    using Table = std::array<float, CColorCorrection::kValues>;

    static SearchedTables& Instance() {
        static SearchedTables tables;
        return tables;
    }

    // table <- the table of (a, t), made from the curve's linear values if not yet kept.
    template <typename Make>
    void Get(float a, float t, Table& table, Make&& make) {
        const uint64_t key =
            uint64_t{std::bit_cast<uint32_t>(a)} << 32 | std::bit_cast<uint32_t>(t);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (const auto kept = m_tables.find(key); kept != m_tables.end()) {
                table = kept->second;
                return;
            }
        }
        make(table);
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_tables.size() >= kMaxTables) m_tables.clear();
        m_tables.emplace(key, table);
    }

private:
    static constexpr size_t kMaxTables = 4096;  // 4 MB
    std::mutex m_mutex;
    std::unordered_map<uint64_t, Table> m_tables;
};

}  // namespace

CColorCorrection::CColorCorrection() : m_pJoint(new uint32_t[kValues * kValues]) {}

float CColorCorrection::Map(float a, float x) {
    const double v = std::clamp(static_cast<double>(x), 0.0, 1.0);
    const double ad = a;
    return static_cast<float>(v + (2 / std::numbers::pi) *
                                      std::atan(ad * std::sin(std::numbers::pi * v) /
                                                (1 - ad * std::cos(std::numbers::pi * v))));
}

float CColorCorrection::InvMap(float a, float y) {
    const double v = std::clamp(static_cast<double>(y), 0.0, 1.0);
    const double ad = a;
    return static_cast<float>(v + (2 / std::numbers::pi) *
                                      std::atan(-ad * std::sin(std::numbers::pi * v) /
                                                (1 + ad * std::cos(std::numbers::pi * v))));
}

float CColorCorrection::WeightOfT(unsigned char v, float t) {
    if (!(t > 0.0f)) return 1.0f;
    if (t > 1.0f && v > 9) return t + (1.0f - t) * static_cast<float>(v - 10) / 245.0f;
    return t;
}

void CColorCorrection::ComputeSVals(float* linear, float* mapped, float a, float t) const {
    Linear(a, linear);
    for (int v = 0; v < kValues; ++v) mapped[v] = Mapped(a, t, linear, v);
}

void CColorCorrection::Linear(float a, float* linear) {
    for (int v = 0; v < kValues; ++v) linear[v] = Map(a, static_cast<float>(v) / 255.0f);
}

float CColorCorrection::Mapped(float a, float t, const float* linear, int v) {
    return InvMap(a, WeightOfT(static_cast<unsigned char>(v), t) * linear[v]);
}

void CColorCorrection::CollectJointCells() {
    m_cells.clear();
    for (int j = 0; j < kValues; ++j) {
        const uint32_t* row = &m_pJoint[j * kValues];
        for (int i = 0; i < kValues; ++i)
            if (row[i] != 0)
                m_cells.push_back({j, static_cast<float>(i), static_cast<float>(row[i])});
    }
}

float CColorCorrection::TableError(float a, float t, const float* linear) const {
    SearchedTables::Table mapped;
    SearchedTables::Instance().Get(a, t, mapped, [&](SearchedTables::Table& made) {
        for (int v = 0; v < kValues; ++v) made[static_cast<size_t>(v)] = Mapped(a, t, linear, v);
    });
    // Summed in the order of a full row-by-row walk: the same float result.
    float error = 0;
    for (const JointCell& cell : m_cells) {
        const float d = 255.0f * mapped[static_cast<size_t>(cell.row)] - cell.column;
        error += d * (cell.count * d);
    }
    return error;
}

float CColorCorrection::FindBestT(float a, float& t) {
    CollectJointCells();
    return SearchT(a, t);
}

float CColorCorrection::SearchT(float a, float& t) const {
    // The curve's linear values are the same at every t.
    float linear[kValues];
    Linear(a, linear);
    const auto errorAt = [&](float at) { return TableError(a, at, linear); };
    float lo = kLowestT, hi = kHighestT;
    for (;;) {
        float x1 = lo + 0.382f * (hi - lo);
        float x2 = lo + 0.618f * (hi - lo);
        float e1 = errorAt(x1);
        float e2 = errorAt(x2);
        for (;;) {
            if (e2 > e1) {
                hi = x2;
                if (hi - lo < kTTolerance) {
                    t = (x1 + x2) * 0.5f;
                    return (e1 + e2) * 0.5f;
                }
                x2 = x1;
                e2 = e1;
                x1 = lo + 0.382f * (hi - lo);
                e1 = errorAt(x1);
            } else if (e1 > e2) {
                lo = x1;
                if (hi - lo < kTTolerance) {
                    t = (x1 + x2) * 0.5f;
                    return (e1 + e2) * 0.5f;
                }
                x1 = x2;
                e1 = e2;
                x2 = lo + 0.618f * (hi - lo);
                e2 = errorAt(x2);
            } else {
                lo = x1;
                hi = x2;
                if (hi - lo < kTTolerance) {
                    t = (x1 + x2) * 0.5f;
                    return (e1 + e2) * 0.5f;
                }
                break;  // fresh probes inside the narrowed interval
            }
        }
    }
}

float CColorCorrection::SolveOecf() {
    CollectJointCells();
    // Each curve's search on its own; the first smallest error wins, as in
    // a search curve after curve.
    float error[kCurveSteps], t[kCurveSteps];
    tessaro::ParallelFor(0, kCurveSteps, [&](long k) {
        t[k] = 1.0f;
        error[k] = SearchT(CurveA(static_cast<int>(k)), t[k]);
    });
    float bestError = FLT_MAX, bestA = 0, bestT = 0;
    for (int k = 0; k < kCurveSteps; ++k) {
        if (error[k] < bestError) {
            bestError = error[k];
            bestA = CurveA(k);
            bestT = t[k];
        }
    }
    m_fA = bestA;
    m_fT = bestT;
    return bestError;
}

void CColorCorrection::Run(const uint32_t* reference, const uint32_t* toCorrect,
                           unsigned char* table) {
    m_fA = m_fT = 0;
    std::memset(m_pJoint.get(), 0, sizeof(uint32_t) * kValues * kValues);
    // Pair the two cumulative distributions: rowUsed[jj] is what row jj has
    // given out to earlier columns.
    int64_t rowUsed[kValues] = {};
    bool paired = false;
    int j = 0;
    for (int i = 0; i < kValues; ++i) {
        if (reference[i] == 0) continue;
        int64_t columnUsed = 0;
        for (int jj = j; jj < kValues; ++jj) {
            const int64_t rem1 = int64_t{reference[i]} - columnUsed;
            const int64_t rem2 = int64_t{toCorrect[jj]} - rowUsed[jj];
            if (rem2 == 0) ++j;
            if (rem1 == 0) break;
            const int64_t placed = std::min(rem1, rem2);
            if (placed <= 0) continue;
            Joint(jj, i) = static_cast<uint32_t>(placed);
            columnUsed += placed;
            rowUsed[jj] += placed;
            paired = true;
        }
    }
    if (!paired) {
        // Nothing to compare (no valid pixel pair): leave the image as it is.
        m_fT = 1.0f;
        for (int v = 0; v < kValues; ++v) table[v] = static_cast<unsigned char>(v);
        return;
    }
    SolveOecf();
    ComputeSVals(m_fLinear, m_fMapped, m_fA, m_fT);
    for (int v = 0; v < kValues; ++v)
        table[v] = static_cast<unsigned char>(std::clamp(255.0f * m_fMapped[v], 0.0f, 255.0f));
}
