/*
 * Swaps two cells' images through PermuteData, then their right-link lists together with the
 * counts that belong to them.
 */
#include "AutoOrder.h"

#include <utility>

#include "StitchElement.h"

void CAutoOrder::PermuteElementParam(CStitchElement* a, CStitchElement* b) {
    a->PermuteData(b);
    std::swap(a->m_pOrderRight, b->m_pOrderRight);
    std::swap(a->m_lOrderRightCount, b->m_lOrderRightCount);
    std::swap(a->m_lOrderCol, b->m_lOrderCol);
    std::swap(a->m_lOrderRow, b->m_lOrderRow);
}
