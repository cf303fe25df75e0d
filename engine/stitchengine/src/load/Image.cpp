/*
 * Keeps one packed bitmap block, header then colour table then pixel rows, behind a host memory
 * handle, and moves it to and from BMP files. Create, Load and Convert8to24 fill a new block and
 * pass it to TakeOwnedBlock once it is complete; Attach borrows a block after checking its header.
 * Pixels are reached between Lock, which sets m_pbmi and m_pBits, and Unlock. m_bAttached decides
 * whether Release frees the block. The file store's image calls at the end turn an id into a path
 * and use Load and Save.
 */
#include "Image.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "ByteOrder.h"
#include "FileManager.h"
#include "Host.h"

namespace {

constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kBmpHeadersBytes = kFileHeaderBytes + kDibHeaderBytes;

// Colours a BMP file carries in its table (0 colours used = the full table).
uint32_t FileTableEntries(const tagBITMAPINFOHEADER& h) {
    // A stated count is taken as it is, even one above what the depth allows; for 1-bit and 8-bit
    // images Load refuses such a count, and SaveLocked caps the table it writes.
    if (h.biClrUsed) return h.biClrUsed;
    switch (h.biBitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

// A header the engine can hold: 40 bytes, bottom-up, uncompressed, 1/8/24/32 bits.
bool IsUsableHeader(const tagBITMAPINFOHEADER& h) {
    return h.biSize == kDibHeaderBytes && h.biWidth > 0 && h.biHeight > 0 && h.biCompression == 0 &&
           IsSupportedDibBitCount(h.biBitCount);
}

// The product is taken in 64 bits, since it may exceed what biSizeImage can hold. DIB rows are
// padded to four bytes, so a 24-bit image 5 wide and 3 high takes 16 * 3 = 48.
int64_t PixelBytes(const tagBITMAPINFOHEADER& h) {
    return DibRowBytes(h.biBitCount, h.biWidth) * static_cast<int64_t>(h.biHeight);
}

// Reads each field at its fixed file offset, whatever the machine's byte order. Width and height
// stay signed, so a top-down file's negative height reaches IsUsableHeader and is refused.
void ParseInfoHeader(const uint8_t* p, tagBITMAPINFOHEADER& h) {
    h.biSize = GetLE32(p);
    h.biWidth = static_cast<int32_t>(GetLE32(p + 4));
    h.biHeight = static_cast<int32_t>(GetLE32(p + 8));
    h.biPlanes = GetLE16(p + 12);
    h.biBitCount = GetLE16(p + 14);
    h.biCompression = GetLE32(p + 16);
    h.biSizeImage = GetLE32(p + 20);
    h.biXPelsPerMeter = static_cast<int32_t>(GetLE32(p + 24));
    h.biYPelsPerMeter = static_cast<int32_t>(GetLE32(p + 28));
    h.biClrUsed = GetLE32(p + 32);
    h.biClrImportant = GetLE32(p + 36);
}

void FormatInfoHeader(const tagBITMAPINFOHEADER& h, uint8_t* p) {
    PutLE32(p, h.biSize);
    PutLE32(p + 4, static_cast<uint32_t>(h.biWidth));
    PutLE32(p + 8, static_cast<uint32_t>(h.biHeight));
    PutLE16(p + 12, h.biPlanes);
    PutLE16(p + 14, h.biBitCount);
    PutLE32(p + 16, h.biCompression);
    PutLE32(p + 20, h.biSizeImage);
    PutLE32(p + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
    PutLE32(p + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
    PutLE32(p + 32, h.biClrUsed);
    PutLE32(p + 36, h.biClrImportant);
}

class FileCloser {
public:
    explicit FileCloser(short file) : m_file(file) {}
    ~FileCloser() { PSFileClose(m_file); }
    FileCloser(const FileCloser&) = delete;
    FileCloser& operator=(const FileCloser&) = delete;

private:
    short m_file;
};

bool ReadExactly(short file, void* buffer, int64_t count) {
    return count == 0 || PSFileRead(file, buffer, static_cast<unsigned long>(count)) == count;
}

bool WriteExactly(short file, const void* buffer, int64_t count) {
    return count == 0 || PSFileWrite(file, buffer, static_cast<unsigned long>(count)) == count;
}

}  // namespace

CImage::CImage(long width, long height, unsigned short bits) {
    Create(width, height, bits);
}

CImage::~CImage() {
    Release();
}

void CImage::Release() {
    if (m_hDib && !m_bAttached) Host::m_pfnMemFree(m_hDib);
    Detach();
}

// Leaves the block unlocked, so Lock must follow before pixels are used. The current image is let
// go only after h has passed its checks, so a refused handle leaves this object as it was.
long CImage::Attach(DIBHandle h) {
    if (!h) return ImageErrAccess;
    char* base = Host::m_pfnMemLock(h);
    if (!base) return ImageErrMemory;
    auto* header = reinterpret_cast<tagBITMAPINFOHEADER*>(base);
    // Host blocks are checked before any row is touched: a header the rows
    // cannot match would send every stage past the end of the block.
    const bool usable = IsUsableHeader(*header) &&
                        (header->biSizeImage == 0 || header->biSizeImage >= PixelBytes(*header)) &&
                        PixelBytes(*header) <= std::numeric_limits<uint32_t>::max();
    if (!usable) {
        Host::m_pfnMemUnlock(h);
        return ImageErrFormat;
    }
    // This writes into the caller's block: a size of 0, which the format allows for uncompressed
    // images, or one above the need becomes the exact byte count.
    header->biSizeImage = static_cast<uint32_t>(PixelBytes(*header));
    const long rowBytes = static_cast<long>(DibRowBytes(header->biBitCount, header->biWidth));
    Host::m_pfnMemUnlock(h);
    // Attaching the block already held keeps it as it is held (never freed here).
    if (h != m_hDib) {
        Release();
        m_hDib = h;
        m_bAttached = 1;
    }
    m_pbmi = nullptr;
    m_pBits = nullptr;
    m_lRowBytes = rowBytes;
    return 0;
}

// The caller takes over the handle, and with it the freeing of an owned block. m_lRowBytes keeps
// its old value.
DIBHandle CImage::Detach() {
    DIBHandle h = m_hDib;
    m_hDib = nullptr;
    m_bAttached = 0;
    m_pbmi = nullptr;
    m_pBits = nullptr;
    return h;
}

long CImage::Create(long width, long height, unsigned short bits) {
    return Make(width, height, bits, true);
}

long CImage::CreateUncleared(long width, long height, unsigned short bits) {
    return Make(width, height, bits, false);
}

// Lets the old image go first, so a failure leaves the object empty. A width or height of 0 is
// accepted here, while Attach and Load refuse one.
long CImage::Make(long width, long height, unsigned short bits, bool clearPixels) {
    Release();
    if (!IsSupportedDibBitCount(bits) || width < 0 || height < 0) return ImageErrFormat;
    const int64_t rowBytes = DibRowBytes(bits, width);
    const int64_t pixelBytes = rowBytes * height;
    if (pixelBytes > std::numeric_limits<uint32_t>::max()) return ImageErrMemory;
    const uint32_t colours = DibTableEntries(bits);
    const int64_t total = DibPixelOffset(bits) + pixelBytes;
    DIBHandle h = Host::m_pfnMemAlloc(static_cast<unsigned long>(total));
    if (!h) return ImageErrMemory;
    char* base = Host::m_pfnMemLock(h);
    if (!base) {
        Host::m_pfnMemFree(h);
        return ImageErrMemory;
    }
    // The header and colour table are cleared in both cases; only the pixel rows may keep what the
    // allocator left.
    std::memset(base, 0, static_cast<size_t>(clearPixels ? total : total - pixelBytes));
    auto* info = reinterpret_cast<tagBITMAPINFO*>(base);
    info->bmiHeader = tagBITMAPINFOHEADER{kDibHeaderBytes,
                                          static_cast<int32_t>(width),
                                          static_cast<int32_t>(height),
                                          1,
                                          bits,
                                          0,
                                          static_cast<uint32_t>(pixelBytes),
                                          0,
                                          0,
                                          colours,
                                          0};
    auto* table = reinterpret_cast<uint8_t*>(base + kDibHeaderBytes);
    // An 8-bit table becomes a grey ramp: entry 200 holds 200, 200, 200 and a zero reserved byte.
    // A 1-bit table keeps entry 0 black and makes entry 1 white.
    if (bits == 8) {
        for (int i = 0; i < 256; ++i) std::memset(table + 4 * i, i, 3);
    } else if (bits == 1) {
        std::memset(table + 4, 255, 3);
    }
    Host::m_pfnMemUnlock(h);
    TakeOwnedBlock(h, static_cast<long>(rowBytes));
    return 0;
}

// A failed Lock holds nothing, so it must not be followed by Unlock. The pointers are taken afresh
// on each call because a movable block may have a new address.
long CImage::Lock() {
    char* base = Host::m_pfnMemLock(m_hDib);
    if (!base) return ImageErrMemory;
    const auto* info = reinterpret_cast<tagBITMAPINFO*>(base);
    if (!IsSupportedDibBitCount(info->bmiHeader.biBitCount)) {
        Host::m_pfnMemUnlock(m_hDib);
        return ImageErrFormat;
    }
    m_pbmi = reinterpret_cast<tagBITMAPINFO*>(base);
    m_pBits = reinterpret_cast<unsigned char*>(base) + DibPixelOffset(info->bmiHeader.biBitCount);
    return 0;
}

long CImage::Unlock() {
    // A non-zero result leaves the pointers set, so an inner Lock and Unlock pair need not spoil
    // those of an outer one.
    if (m_hDib && Host::m_pfnMemUnlock(m_hDib) == 0) {
        m_pbmi = nullptr;
        m_pBits = nullptr;
    }
    return 0;
}

void CImage::Clear(unsigned long colour) {
    if (!m_hDib || Lock() != 0) return;
    const tagBITMAPINFOHEADER& h = m_pbmi->bmiHeader;
    // Other depths are left as they are. A colour of 0x00102030 is stored as the bytes 0x10, 0x20,
    // 0x30.
    if (h.biBitCount == 24) {
        const unsigned char pixel[3] = {static_cast<unsigned char>(colour >> 16),
                                        static_cast<unsigned char>(colour >> 8),
                                        static_cast<unsigned char>(colour)};
        for (int32_t y = 0; y < h.biHeight; ++y) {
            unsigned char* row = m_pBits + static_cast<int64_t>(y) * m_lRowBytes;
            for (int32_t x = 0; x < h.biWidth; ++x) std::memcpy(row + 3 * x, pixel, 3);
        }
    }
    Unlock();
}

// Expects an 8-bit image and does not check for it. Each index byte is written to all three
// channels without reading the colour table, so index 77 becomes 77, 77, 77 whatever entry 77
// holds. On failure the 8-bit image stays.
long CImage::Convert8to24() {
    if (!m_hDib) return ImageErrMemory;
    if (Lock() != 0) return ImageErrMemory;
    const long width = m_pbmi->bmiHeader.biWidth;
    const long height = m_pbmi->bmiHeader.biHeight;
    CImage wide;
    if (wide.Create(width, height, 24) != 0 || wide.Lock() != 0) {
        Unlock();
        return ImageErrMemory;
    }
    for (long y = 0; y < height; ++y) {
        const unsigned char* src = m_pBits + static_cast<int64_t>(y) * m_lRowBytes;
        unsigned char* dst = wide.m_pBits + static_cast<int64_t>(y) * wide.m_lRowBytes;
        for (long x = 0; x < width; ++x) std::memset(dst + 3 * x, src[x], 3);
    }
    wide.Unlock();
    Unlock();
    const long rowBytes = wide.m_lRowBytes;
    // Both blocks are unlocked by now. Detach takes the new block out of wide, whose destructor
    // would otherwise free it; TakeOwnedBlock lets the old one go.
    TakeOwnedBlock(wide.Detach(), rowBytes);
    return 0;
}

// Works on a local copy of the path and stores it in m_szPath only after success. The current
// image likewise stays until the new one has been read in full, so a failed load changes neither.
long CImage::Load(const PathSlot* path) {
    PathSlot local;
    CopyPathSlot(local, path ? *path : m_szPath);
    const short file = PSFileOpen(local, kFileRead);
    if (!file) return ImageErrAccess;
    FileCloser closer(file);
    const long start = PSFileSeek(file, 0, 1);
    const long end = PSFileSeek(file, 0, 2);
    if (start < 0 || end < 0 || PSFileSeek(file, start, 0) != start) return ImageErrFormat;
    const int64_t available = end - start;

    uint8_t headers[kBmpHeadersBytes];
    if (!ReadExactly(file, headers, kBmpHeadersBytes)) return ImageErrFormat;
    if (headers[0] != 'B' || headers[1] != 'M') return ImageErrFormat;
    const uint32_t pixelOffset = GetLE32(headers + 10);
    tagBITMAPINFOHEADER header;
    ParseInfoHeader(headers + kFileHeaderBytes, header);
    if (!IsUsableHeader(header)) return ImageErrFormat;

    // The file's table may be shorter than the block's (always full) table;
    // missing entries stay zero. Tables of 24/32-bit files are skipped.
    const uint32_t blockEntries = DibTableEntries(header.biBitCount);
    const uint32_t fileEntries = blockEntries ? FileTableEntries(header) : 0;
    // More entries than the block's table has room for would be read over the pixel area.
    if (fileEntries > blockEntries) return ImageErrFormat;
    const int64_t pixelBytes = PixelBytes(header);
    // The pixels must start behind headers and table and end within the file before their size is
    // allocated. An 8-bit file with 16 colours needs an offset of at least 54 + 64 = 118.
    if (pixelOffset < kBmpHeadersBytes + 4 * fileEntries || pixelOffset + pixelBytes > available ||
        pixelBytes > std::numeric_limits<uint32_t>::max())
        return ImageErrFormat;

    const int64_t total = DibPixelOffset(header.biBitCount) + pixelBytes;
    DIBHandle h = Host::m_pfnMemAlloc(static_cast<unsigned long>(total));
    if (!h) return ImageErrMemory;
    char* base = Host::m_pfnMemLock(h);
    if (!base) {
        Host::m_pfnMemFree(h);
        return ImageErrMemory;
    }
    std::memset(base, 0, DibPixelOffset(header.biBitCount));
    header.biSizeImage = static_cast<uint32_t>(pixelBytes);
    header.biClrUsed = fileEntries;
    std::memcpy(base, &header, sizeof header);
    // The table follows the headers directly; the pixels are sought by their offset, as a gap may
    // lie between.
    const bool read = ReadExactly(file, base + kDibHeaderBytes, 4 * int64_t{fileEntries}) &&
                      PSFileSeek(file, start + static_cast<long>(pixelOffset), 0) >= 0 &&
                      ReadExactly(file, base + DibPixelOffset(header.biBitCount), pixelBytes);
    Host::m_pfnMemUnlock(h);
    if (!read) {
        Host::m_pfnMemFree(h);
        return ImageErrFormat;
    }
    TakeOwnedBlock(h, static_cast<long>(DibRowBytes(header.biBitCount, header.biWidth)));
    CopyPathSlot(m_szPath, local);
    if (header.biBitCount == 8) Convert8to24();
    return 0;
}

long CImage::Save(const PathSlot& path) {
    if (const long r = Lock(); r != 0) return r;
    const long r = SaveLocked(path, m_pbmi, m_pBits);
    Unlock();
    return r;
}

long CImage::SaveLocked(const PathSlot& path, const tagBITMAPINFO* info,
                        const unsigned char* bits) {
    const short file = PSFileCreate(path, kFileModeWriteCreate);
    if (!file) return ImageErrAccess;
    FileCloser closer(file);
    const tagBITMAPINFOHEADER& header = info->bmiHeader;
    // A 24-bit header may state a colour count though its block has no table; the smaller figure,
    // 0, then puts the pixels at 54. A full 8-bit table puts them at 54 + 1024 = 1078.
    const uint32_t colours = std::min(FileTableEntries(header), DibTableEntries(header.biBitCount));
    const int64_t tableBytes = 4 * int64_t{colours};
    const int64_t pixelBytes = PixelBytes(header);
    const int64_t fileSize = kBmpHeadersBytes + tableBytes + pixelBytes;
    if (fileSize > std::numeric_limits<uint32_t>::max()) return ImageErrFormat;
    uint8_t headers[kBmpHeadersBytes] = {'B', 'M'};
    PutLE32(headers + 2, static_cast<uint32_t>(fileSize));
    PutLE32(headers + 10, static_cast<uint32_t>(kBmpHeadersBytes + tableBytes));
    FormatInfoHeader(header, headers + kFileHeaderBytes);
    const bool written = WriteExactly(file, headers, kBmpHeadersBytes) &&
                         WriteExactly(file, info->bmiColors, tableBytes) &&
                         WriteExactly(file, bits, pixelBytes) && PSFileTruncateHere(file);
    return written ? 0 : ImageErrAccess;
}

// Goes to the host directly instead of through Lock, so m_pbmi and m_pBits stay as they are and an
// image already locked can be asked for its size.
bool CImage::ReadHeader(tagBITMAPINFOHEADER& header) const {
    if (!m_hDib) return false;
    const char* base = Host::m_pfnMemLock(m_hDib);
    if (!base) return false;
    std::memcpy(&header, base, sizeof header);
    Host::m_pfnMemUnlock(m_hDib);
    return true;
}

long CImage::Width() const {
    tagBITMAPINFOHEADER h;
    return ReadHeader(h) ? h.biWidth : 0;
}

long CImage::Height() const {
    tagBITMAPINFOHEADER h;
    return ReadHeader(h) ? h.biHeight : 0;
}

unsigned short CImage::BitCount() const {
    tagBITMAPINFOHEADER h;
    return ReadHeader(h) ? h.biBitCount : 0;
}

// h must not be the owned block already held, which Release would free before it is stored again.
// Release also clears the lock pointers.
void CImage::TakeOwnedBlock(DIBHandle h, long rowBytes) {
    Release();
    m_hDib = h;
    m_bAttached = 0;
    m_lRowBytes = rowBytes;
}

// The file store knows images by name only: its image files are written here.
long CFileManager::SaveImageFile(long id, CImage* image) const {
    PathSlot path;
    return GetTotalTempFileName(id, path) && image->Save(path) == 0 ? 1 : 0;
}

// Load also records the temporary path in the image's m_szPath and converts an 8-bit file to 24
// bits.
long CFileManager::LoadImageFile(long id, CImage* image) const {
    PathSlot path;
    return GetTotalTempFileName(id, path) && image->Load(&path) == 0 ? 1 : 0;
}
