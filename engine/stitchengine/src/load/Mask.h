// CMask: one bit per pixel marking the valid pixels of a companion image,
// rows in the image's memory order; bit 0 of a byte is its leftmost pixel.
#pragma once

#include <memory>

#include "FileLayer.h"
#include "tessaro/tessaro.h"

class CMask {
public:
    CMask() = default;
    CMask(unsigned long width, unsigned long height);

    // False for a zero width or height, or when memory is short (the mask is then empty).
    bool Create(unsigned long width, unsigned long height);
    long GetPixel(unsigned long row, unsigned long column) const {
        return (m_pBits[row * m_lRowBytes + column / 8] >> (column % 8)) & 1;
    }
    void SetPixel(unsigned long row, unsigned long column, bool value) {
        unsigned char& byte = m_pBits[row * m_lRowBytes + column / 8];
        const unsigned char bit = static_cast<unsigned char>(1u << (column % 8));
        byte = value ? static_cast<unsigned char>(byte | bit)
                     : static_cast<unsigned char>(byte & ~bit);
    }
    long IsMask(unsigned long row, unsigned long column) const { return GetPixel(row, column); }
    // The first column from column on, before end, whose pixel is not value; end if none.
    unsigned long RunEnd(unsigned long row, unsigned long column, unsigned long end,
                         bool value) const;
    // Marks pixels [first, last) of row valid.
    void SetRun(unsigned long row, unsigned long first, unsigned long last);
    // True exactly when the whole file was written.
    bool Save(const PathSlot& path) const;
    // True exactly when a consistent mask file was read in full; empty otherwise.
    bool Load(const PathSlot& path);

    static unsigned long RowBytesFor(unsigned long width) { return ((width + 31) / 32) * 4; }

    unsigned long m_lWidth = 0;
    unsigned long m_lHeight = 0;
    unsigned long m_lRowBytes = 0;
    unsigned long m_lSize = 0;
    tagRECT m_rcObject{};
    std::unique_ptr<unsigned char[]> m_pBits;

private:
    void Empty();
};
