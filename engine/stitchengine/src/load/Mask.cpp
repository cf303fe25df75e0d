/*
 * Keeps a one-bit-per-pixel mask in a single zeroed block and moves it to and from temporary
 * files. Create sets the block and its size fields together; the run methods index into that block
 * without checking the row or column, so a successful Create or Load must come first. Save writes
 * a fixed little-endian header and then the raw bits, and Load checks such a header before it
 * calls Create. The two file manager methods turn an id into a path and pass the work on.
 */
#include "Mask.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "ByteOrder.h"
#include "FileManager.h"

namespace {

// Seven 32-bit fields: width, height, bytes per row, then the left, top, right and bottom of
// m_rcObject. Save and Load must keep to the same order.
constexpr int kMaskHeaderBytes = 28;
// Mask files hold 32-bit dimensions; a width beyond this cannot be stored.
constexpr unsigned long kMaxDimension = std::numeric_limits<int32_t>::max();

}  // namespace

CMask::CMask(unsigned long width, unsigned long height) {
    Create(width, height);
}

void CMask::Empty() {
    m_pBits.reset();
    m_lWidth = m_lHeight = m_lRowBytes = m_lSize = 0;
}

bool CMask::Create(unsigned long width, unsigned long height) {
    Empty();
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) return false;
    const unsigned long rowBytes = RowBytesFor(width);
    // The trailing () zeroes the block, so a new mask has no valid pixel. Rows are padded to 32
    // bits: width 33 takes 8 bytes a row.
    m_pBits.reset(new (std::nothrow) unsigned char[rowBytes * height]());
    if (!m_pBits) return false;
    m_lWidth = width;
    m_lHeight = height;
    m_lRowBytes = rowBytes;
    m_lSize = rowBytes * height;
    return true;
}

unsigned long CMask::RunEnd(unsigned long row, unsigned long column, unsigned long end,
                            bool value) const {
    const unsigned char* bits = m_pBits.get() + row * m_lRowBytes;
    const unsigned char whole = value ? 0xFF : 0x00;
    // With columns 3 to 23 all equal to value and end 24, pixels 3 to 7 are tested singly, then
    // bytes 1 and 2 are passed whole. A mixed byte falls through to the single test, which finds
    // the exact column.
    while (column < end) {
        // Whole bytes of the run are passed eight pixels at a time.
        if (column % 8 == 0 && end - column >= 8 && bits[column / 8] == whole) {
            column += 8;
            continue;
        }
        if (static_cast<bool>((bits[column / 8] >> (column % 8)) & 1) != value) return column;
        ++column;
    }
    return end;
}

void CMask::SetRun(unsigned long row, unsigned long first, unsigned long last) {
    for (; first < last && first % 8 != 0; ++first) SetPixel(row, first, true);
    // The min keeps the unsigned difference at 0 when first is beyond last. For the run 5 to 27,
    // pixels 5 to 7 are already set, bytes 1 and 2 are filled here, and 24 to 26 follow singly.
    const unsigned long wholeBytes = (last - std::min(first, last)) / 8;
    std::memset(m_pBits.get() + row * m_lRowBytes + first / 8, 0xFF, wholeBytes);
    for (first += 8 * wholeBytes; first < last; ++first) SetPixel(row, first, true);
}

bool CMask::Save(const PathSlot& path) const {
    const short file = PSFileCreate(path, kFileModeWriteCreate);
    if (!file) return false;
    uint8_t header[kMaskHeaderBytes];
    PutLE32(header, static_cast<uint32_t>(m_lWidth));
    PutLE32(header + 4, static_cast<uint32_t>(m_lHeight));
    PutLE32(header + 8, static_cast<uint32_t>(m_lRowBytes));
    PutLE32(header + 12, static_cast<uint32_t>(m_rcObject.left));
    PutLE32(header + 16, static_cast<uint32_t>(m_rcObject.top));
    PutLE32(header + 20, static_cast<uint32_t>(m_rcObject.right));
    PutLE32(header + 24, static_cast<uint32_t>(m_rcObject.bottom));
    bool ok = PSFileWrite(file, header, kMaskHeaderBytes) == kMaskHeaderBytes;
    // An empty mask is written as a header alone, which Load then refuses for its zero width.
    if (ok && m_lSize)
        ok = m_pBits && PSFileWrite(file, m_pBits.get(), m_lSize) == static_cast<long>(m_lSize);
    ok = ok && PSFileTruncateHere(file);
    PSFileClose(file);
    return ok;
}

bool CMask::Load(const PathSlot& path) {
    Empty();
    const short file = PSFileOpen(path, kFileRead);
    if (!file) return false;
    const long length = PSFileSeek(file, 0, 2);
    uint8_t header[kMaskHeaderBytes];
    bool ok = length >= kMaskHeaderBytes && PSFileSeek(file, 0, 0) == 0 &&
              PSFileRead(file, header, kMaskHeaderBytes) == kMaskHeaderBytes;
    if (ok) {
        const unsigned long width = GetLE32(header);
        const unsigned long height = GetLE32(header + 4);
        // For width 100 and height 50 this must be 16, and at least 800 bytes must follow the
        // header; a longer file is accepted.
        const unsigned long rowBytes = GetLE32(header + 8);
        // The bit array's size is not stored: check the header against the
        // file before trusting it for an allocation and a read.
        ok = width > 0 && height > 0 && rowBytes == RowBytesFor(width) &&
             static_cast<uint64_t>(rowBytes) * height <=
                 static_cast<uint64_t>(length - kMaskHeaderBytes) &&
             Create(width, height);
        if (ok) {
            m_rcObject = tagRECT{static_cast<int32_t>(GetLE32(header + 12)),
                                 static_cast<int32_t>(GetLE32(header + 16)),
                                 static_cast<int32_t>(GetLE32(header + 20)),
                                 static_cast<int32_t>(GetLE32(header + 24))};
            ok = PSFileRead(file, m_pBits.get(), m_lSize) == static_cast<long>(m_lSize);
        }
    }
    PSFileClose(file);
    // A read that fails after Create would otherwise leave a mask of full size with incomplete
    // bits.
    if (!ok) Empty();
    return ok;
}

// The file store knows masks by name only: its mask files are written here.
long CFileManager::SaveMaskFile(long id, CMask* mask) const {
    PathSlot path;
    return GetTotalTempFileName(id, path) && mask->Save(path) ? 1 : 0;
}

long CFileManager::LoadMaskFile(long id, CMask* mask) const {
    PathSlot path;
    // When no path can be made, Load is not called and the mask keeps its contents; a failed Load
    // empties it.
    return GetTotalTempFileName(id, path) && mask->Load(path) ? 1 : 0;
}
