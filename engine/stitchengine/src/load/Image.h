// CImage: the engine's image, one packed DIB in a movable block obtained from
// the host's memory services. Blocks are either owned (made by Create, Load
// or Convert8to24) or attached (host or pyramid memory, never freed here).
#pragma once

#include "Dib.h"
#include "FileLayer.h"
#include "tessaro/tessaro.h"

// allocating or locking a block failed
constexpr long ImageErrMemory = -1001;
// no block to attach; a file could not be opened, created or written
constexpr long ImageErrAccess = -1002;
// not a DIB or BMP the engine can hold
constexpr long ImageErrFormat = -1003;

class CImage {
public:
    CImage() = default;
    // Test m_hDib afterwards: the result of Create is not reported.
    CImage(long width, long height, unsigned short bits);
    ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    void Release();
    long Attach(DIBHandle h);
    DIBHandle Detach();
    long Create(long width, long height, unsigned short bits);
    // As Create, for a caller that writes every byte of the pixel rows next: they are left as
    // the allocator gives them.
    long CreateUncleared(long width, long height, unsigned short bits);
    // Every Lock is matched by one Unlock; m_pBits is valid only in between.
    long Lock();
    long Unlock();
    // colour is 0x00BBGGRR: byte 0 of a pixel takes bits 16..23.
    void Clear(unsigned long colour);
    long Convert8to24();
    // A null path loads from m_szPath.
    long Load(const PathSlot* path);
    long Save(const PathSlot& path);
    // Save of a block that stays locked meanwhile, from its header and pixels alone: another
    // thread may write it while the image is locked and read elsewhere.
    static long SaveLocked(const PathSlot& path, const tagBITMAPINFO* info,
                           const unsigned char* bits);

    long Width() const;
    long Height() const;
    unsigned short BitCount() const;

    DIBHandle m_hDib = nullptr;
    long m_bAttached = 0;
    tagBITMAPINFO* m_pbmi = nullptr;
    unsigned char* m_pBits = nullptr;
    long m_lRowBytes = 0;
    PathSlot m_szPath = {};

private:
    // Header of the current block read through a short lock.
    bool ReadHeader(tagBITMAPINFOHEADER& header) const;
    void TakeOwnedBlock(DIBHandle h, long rowBytes);
    long Make(long width, long height, unsigned short bits, bool clearPixels);
};
