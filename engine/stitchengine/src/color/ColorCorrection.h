// CColorCorrection: a 256-entry table mapping one colour channel of an image
// onto a reference, from two histograms of the same scene area. The model is
// a camera response curve with one parameter a and an exposure gain t that
// tapers to 1 towards white; a comes from eleven fixed values, t from a
// golden-section search, both minimising the squared value error over a joint
// histogram that pairs the two histograms' cumulative counts.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CColorCorrection {
public:
    static constexpr int kValues = 256;

    CColorCorrection();

    // reference and toCorrect hold 256 counts each; table receives the map.
    void Run(const uint32_t* reference, const uint32_t* toCorrect, unsigned char* table);
    float SolveOecf();
    float FindBestT(float a, float& t);
    void ComputeSVals(float* linear, float* mapped, float a, float t) const;

    static float Map(float a, float x);
    static float InvMap(float a, float y);
    // The gain at value v; a gain that is not positive counts as no gain.
    static float WeightOfT(unsigned char v, float t);

    // Row j: a value of the image to correct; column i: a value of the reference.
    std::unique_ptr<uint32_t[]> m_pJoint;
    float m_fA = 0;
    float m_fT = 0;
    float m_fLinear[kValues] = {};
    float m_fMapped[kValues] = {};

private:
    // A non-zero cell of the joint histogram. The pairing fills one path
    // through it, so the error sums a few hundred cells, not all 65536.
    struct JointCell {
        int row;
        float column;
        float count;
    };

    uint32_t& Joint(int row, int column) { return m_pJoint[row * kValues + column]; }
    // The non-zero cells of m_pJoint, row by row, columns ascending.
    void CollectJointCells();
    // linear of ComputeSVals for curve a.
    static void Linear(float a, float* linear);
    // mapped[v] of ComputeSVals for (a, t) from its linear values.
    static float Mapped(float a, float t, const float* linear, int v);
    // Error of the table that ComputeSVals gives for (a, t), over the collected cells, from the
    // curve's linear values.
    float TableError(float a, float t, const float* linear) const;
    // FindBestT over the collected cells.
    float SearchT(float a, float& t) const;

    std::vector<JointCell> m_cells;
};
