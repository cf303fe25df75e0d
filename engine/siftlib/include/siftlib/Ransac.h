#pragma once

#include <siftlib/EngineRandom.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace tessaro {

// Random-sample-consensus driver over an array of items. A derived class
// supplies the model: FitModel fits it to n items, Distance measures one item
// against the last fitted model. Each object owns a generator seeded with a
// fixed value, so the same items always yield the same consensus set.
template <typename T>
class CRansac {
public:
    explicit CRansac(uint32_t seed) : m_random(seed) {}

    CRansac(const CRansac& other)
        : m_nCount(other.m_nCount),
          m_nSampleSize(other.m_nSampleSize),
          m_pData(other.m_pData),
          m_random(other.m_random) {
        if (other.m_pbInlier) {
            m_pbInlier = std::make_unique<bool[]>(static_cast<size_t>(m_nCount));
            std::copy_n(other.m_pbInlier.get(), m_nCount, m_pbInlier.get());
        }
    }

    CRansac& operator=(const CRansac&) = delete;
    virtual ~CRansac() = default;

    // Borrows the items and gives every one a cleared inlier flag.
    void SetData(int count, int sampleSize, T* data) {
        m_nCount = std::max(count, 0);
        m_nSampleSize = sampleSize;
        m_pData = data;
        m_pbInlier = std::make_unique<bool[]>(static_cast<size_t>(m_nCount));
    }

    // True when a final model was fitted to the best consensus set, which
    // m_pbInlier then marks. An item is an inlier when its Distance is
    // strictly below the threshold. Fails without sampling when there are
    // fewer items than one sample needs.
    bool RansacRun(double threshold, double confidence, int maxIterations) {
        const int s = m_nSampleSize;
        const int n = m_nCount;
        if (m_pData == nullptr || m_pbInlier == nullptr || s < 1 || n < s) return false;

        std::vector<int> drawn;
        std::vector<uint8_t> flags;
        std::vector<T> items;
        try {
            drawn.resize(static_cast<size_t>(s));
            flags.resize(static_cast<size_t>(n));
            items.resize(static_cast<size_t>(n));
        } catch (const std::bad_alloc&) {
            return false;
        }

        int best = 0;
        int limit = maxIterations;
        for (int i = 0; i < limit; ++i) {
            DrawSample(drawn, items);
            if (!FitModel(s, items.data())) continue;

            int inliers = 0;
            for (int j = 0; j < n; ++j) {
                flags[j] = threshold > Distance(m_pData[j]) ? 1 : 0;
                inliers += flags[j];
            }
            if (inliers <= best) continue;

            std::copy(flags.begin(), flags.end(), m_pbInlier.get());
            const double outlierRatio = 1.0 - static_cast<double>(inliers) / n;
            best = inliers;
            if (outlierRatio < 1e-8) break;
            const double needed =
                std::log(1.0 - confidence) / std::log(1.0 - std::pow(1.0 - outlierRatio, s));
            if (limit > needed) limit = static_cast<int>(needed + 1.0);
        }

        if (best < s) return false;
        int collected = 0;
        for (int j = 0; j < n; ++j)
            if (m_pbInlier[j]) items[collected++] = m_pData[j];
        return FitModel(collected, items.data());
    }

    virtual double Distance(T item) = 0;
    virtual bool FitModel(int n, T* items) = 0;

    int m_nCount = 0;
    int m_nSampleSize = 0;
    T* m_pData = nullptr;
    std::unique_ptr<bool[]> m_pbInlier;

protected:
    EngineRandom m_random;

private:
    // s distinct indices; a repeated index is drawn again.
    void DrawSample(std::vector<int>& drawn, std::vector<T>& items) {
        const int s = m_nSampleSize;
        for (int k = 0; k < s; ++k) {
            int r;
            do {
                r = m_random.Below(m_nCount);
            } while (std::find(drawn.begin(), drawn.begin() + k, r) != drawn.begin() + k);
            drawn[k] = r;
            items[k] = m_pData[r];
        }
    }
};

}  // namespace tessaro
