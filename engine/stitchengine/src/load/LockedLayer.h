// One pyramid level of an element, attached to a CImage and locked for pixel
// access for the lifetime of the object; everything is given back on every
// path, so a stage can return early without leaking the layer.
#pragma once

#include "Image.h"
#include "StitchElement.h"

class CLockedLayer {
public:
    CLockedLayer() = default;
    ~CLockedLayer() { Close(); }
    CLockedLayer(const CLockedLayer&) = delete;
    CLockedLayer& operator=(const CLockedLayer&) = delete;

    // 0, or -3 when the level cannot be had, attached or locked.
    long Open(CStitchElement* element, long level) {
        Close();
        if (!element) return StitchErrInput;
        m_pElement = element;
        m_lLevel = level;
        DIBHandle h = element->LockHDib(static_cast<int>(level));
        if (!h || m_image.Attach(h) != 0 || m_image.Lock() != 0 || m_image.BitCount() != 24) {
            Close();
            return StitchErrInput;
        }
        m_bLocked = true;
        m_lWidth = m_image.m_pbmi->bmiHeader.biWidth;
        m_lHeight = m_image.m_pbmi->bmiHeader.biHeight;
        return 0;
    }

    void Close() {
        if (m_bLocked) m_image.Unlock();
        m_bLocked = false;
        m_image.Detach();
        if (m_pElement && !m_bKeep) m_pElement->UnlockHDib(static_cast<int>(m_lLevel));
        m_pElement = nullptr;
        m_bKeep = false;
    }

    // Close leaves the level with the element, for a later user to open and give back.
    void KeepOnClose() { m_bKeep = true; }

    CImage* Image() { return &m_image; }
    long Width() const { return m_lWidth; }
    long Height() const { return m_lHeight; }

private:
    CImage m_image;
    CStitchElement* m_pElement = nullptr;
    long m_lLevel = 0;
    bool m_bLocked = false;
    bool m_bKeep = false;
    long m_lWidth = 0;
    long m_lHeight = 0;
};
