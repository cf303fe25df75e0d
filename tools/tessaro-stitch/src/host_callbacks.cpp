/*
 * Serves the engine's requests for photos and memory and keeps the books on both. ExpectPhotos
 * queues paths, DecodePhoto turns them into packed blocks on decoding threads, GetImage hands a
 * block over and DeleteImage takes it back. Callbacks given a user pointer find their host through
 * it; the memory callbacks have none and go through two globals that the constructor sets. The
 * host must therefore outlive the engine's use of its table, and the host built last is the one
 * that gets the memory calls.
 */
#include "host_callbacks.h"

#include "error_words.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "dib_from_decoded.h"
#include "platform/mac/movable_handle.h"
#include "progress_bar.h"
#include "qim/codecs/colour_profile.h"
#include "qim/codecs/error_codes.h"
#include "qim/codecs/image_file.h"

namespace {

// The memory callbacks carry no user data; the host serving them is global.
HostCounters* g_memoryCounters = nullptr;
StitchHost* g_host = nullptr;

// The reader's "not a picture" failures become -2, anything else -4.
long StitchCodeForReaderError(int error) {
    switch (error) {
        case qim::codecs::kErrUnreadableImage:
        case qim::codecs::kErrImageTooLarge:
        case qim::codecs::kErrOutOfMemory:
            return -2;
        default:
            return -4;
    }
}

// Blocks counted for the balance; photos decoded ahead are not the engine's until handed over.
DIBHandle NewCountedBlock(unsigned long bytes) {
    // Counted after the allocation and only on success, so a failed request leaves the balance
    // even.
    DIBHandle h = platform::mac::NewHandle(bytes);
    if (h && g_memoryCounters) ++g_memoryCounters->blocksAllocated;
    return h;
}

void DisposeCountedBlock(DIBHandle h) {
    if (!h) return;
    platform::mac::DisposeHandle(h);
    if (g_memoryCounters) ++g_memoryCounters->blocksFreed;
}

// Photos are handed over packed as the engine takes them, so the copy into the packed rows
// (and the faults of its fresh block) happens on the decoding threads, not the engine's caller.
using DecodeAhead = qim::codecs::DecodeAhead<DIBHandle>;

// A JPEG is decoded straight into its packed block, other pictures are decoded and then packed.
// A packing that finds no memory gives no picture and no error, as the engine expects.
DecodeAhead::Result DecodePhoto(const std::string& file) {
    DecodeAhead::Result result;
    // Can be set while `top` stays null: StartPackedDib may leave a block that must still be freed
    // when it fails.
    DIBHandle packed = nullptr;
    uint8_t* top = nullptr;
    ptrdiff_t stride = 0;
    qim::codecs::DecodeOptions options;  // the options DecodedInPlace reckons with
    options.rowDestination = [&](int32_t width, int32_t height, int32_t bitsPerPixel,
                                 ptrdiff_t& rowStride) -> uint8_t* {
        // Grey pictures get no destination; their pixels arrive in `decoded` and are packed at the
        // end.
        if (bitsPerPixel != 24) return nullptr;
        top = StartPackedDib(width, height, NewCountedBlock, StitchHost::MemLock, packed, stride);
        rowStride = stride;
        return top;
    };
    qim::codecs::DecodedImage decoded;
    qim::codecs::ImageFileInfo info;
    result.error = qim::codecs::DecodeImageFile(file, decoded, options, &info);
    // Two cases meet here: a failed decode, and a good one that did not go into the block. Only a
    // non-null `top` means the block is still locked. The block is dropped in both cases, and a
    // good decode carries on from `decoded`.
    if (result.error != 0 || !top) {
        if (top) StitchHost::MemUnlock(packed);
        DisposeCountedBlock(packed);
        top = nullptr;
        if (result.error != 0) return result;
    }
    // Photos are stitched in sRGB, as the program opens them.
    uint8_t* pixels = top ? top : decoded.pixels.data();
    // The packed block is stored bottom-up, so its stride steps backwards from the top row.
    // Decoded rows run forwards without padding: 5 pixels of 24 bits give 5 * (24 / 8) = 15 bytes.
    const ptrdiff_t rowStride =
        top ? stride : ptrdiff_t{decoded.width} * (decoded.bitsPerPixel / 8);
    // A profile that cannot be used is reported but does not fail the photo, which is still handed
    // over.
    if (qim::codecs::ConvertToSrgb(info.iccProfile, pixels, decoded.width, decoded.height,
                                   rowStride, decoded.bitsPerPixel) ==
        qim::codecs::ProfileConversion::kUnusable)
        qim::codecs::TellUnusableProfileOnce(file);
    if (top) {
        StitchHost::MemUnlock(packed);
        result.picture = packed;
    } else {
        result.picture =
            MakePackedDib(decoded, NewCountedBlock, StitchHost::MemLock, StitchHost::MemUnlock);
    }
    return result;
}

std::string SlotPath(const unsigned char (&slot)[1024]) {
    // The length is bounded by the slot, so a path filling all 1024 bytes without a terminator is
    // not read past its end.
    const char* text = reinterpret_cast<const char*>(slot);
    return std::string(text, strnlen(text, 1024));
}

}  // namespace

// A header that cannot be read gives false, so the photo is reckoned as held twice.
bool DecodedInPlace(const std::string& file) {
    qim::codecs::ImageFileInfo info;
    return qim::codecs::ReadImageFileInfo(file, info) == 0 && info.bitsPerPixel == 24 &&
           qim::codecs::DecodesIntoRowDestination(info, qim::codecs::DecodeOptions{});
}

StitchHost::StitchHost(ProgressBar* progress)
    : m_progress(progress),
      m_photos(
          DecodePhoto,
          [](DIBHandle& packed) {
              // Goes past MemFree on purpose: that would also report the bytes as freed by the
              // engine, which was never handed this photo.
              DisposeCountedBlock(packed);
              packed = nullptr;
          },
          [](const DIBHandle& packed) { return uint64_t(platform::mac::GetHandleSize(packed)); }) {
    g_memoryCounters = &m_counters;
    g_host = this;
}

StitchHost::~StitchHost() {
    // Cleared only while they still point at this host, so a host built later keeps its own
    // registration.
    if (g_memoryCounters == &m_counters) g_memoryCounters = nullptr;
    if (g_host == this) g_host = nullptr;
}

void StitchHost::ExpectPhotos(const unsigned char (*slots)[1024],
                              const std::vector<tagPOINT>& sizes) {
    std::vector<std::string> paths;
    std::vector<uint64_t> bytes;
    std::vector<bool> inPlace;
    for (size_t i = 0; i < sizes.size(); ++i) {
        paths.push_back(SlotPath(slots[i]));
        // Bytes of the 24-bit pixels without row padding: 4000 x 3000 gives 36,000,000. Negative
        // sides become 0 before the cast, which would otherwise make them huge, and the product is
        // taken in 64 bits.
        bytes.push_back(uint64_t(std::max(0, sizes[i].x)) * uint64_t(std::max(0, sizes[i].y)) * 3);
        // Headers are read once: the engine's later passes name the same photos again.
        auto known = m_decodedInPlace.find(paths.back());
        if (known == m_decodedInPlace.end())
            known = m_decodedInPlace.emplace(paths.back(), DecodedInPlace(paths.back())).first;
        inPlace.push_back(known->second);
    }
    m_photos.Expect(paths, bytes, inPlace);
}

StitchCallbackTable StitchHost::Table() {
    // Filled by position, so the order must follow the table's fields; `this` comes back to the
    // callbacks as `user`.
    return StitchCallbackTable{this,     ShowProgress, GetImage,  DeleteImage, GetResultDIB,
                               MemAlloc, MemLock,      MemUnlock, MemFree};
}

bool StitchHost::Balanced() const {
    return m_counters.imagesGiven == m_counters.imagesReturned &&
           m_counters.blocksAllocated == m_counters.blocksFreed;
}

bool StitchHost::ReportImbalance(const char* command, std::ostream& err) const {
    if (Balanced()) return false;
    err << "tessaro-stitch " << command
        << ": imbalance: " << m_counters.imagesGiven - m_counters.imagesReturned << " images and "
        << m_counters.blocksAllocated - m_counters.blocksFreed << " blocks not given back\n";
    return true;
}

void StitchHost::ReportFailure(const char* command, const char* what, long code,
                               std::ostream& err) const {
    err << "tessaro-stitch " << command << ": ";
    // A photo that could not be read outranks the engine's code, which is then just the
    // consequence. The reader error is not cleared once set, so it also colours later reports from
    // the same host.
    if (m_counters.lastReaderError)
        err << "cannot read " << m_counters.lastReaderFile << ": "
            << ReaderErrorWords(m_counters.lastReaderError) << " (image reader error "
            << m_counters.lastReaderError << "; " << what << " failed with " << code << ")\n";
    else
        err << what << " failed with " << code << ": " << EngineErrorWords(code) << "\n";
}

long StitchHost::GetImage(unsigned char (*path)[1024], DIBHandle* out, void* user) {
    auto* host = static_cast<StitchHost*>(user);
    if (!out || !host) return -4;
    *out = nullptr;
    const std::string file = SlotPath(*path);
    // Measures how long the caller spends in Take, not the work the decoding threads did
    // beforehand.
    const auto start = std::chrono::steady_clock::now();
    DecodeAhead::Result taken = host->m_photos.Take(file);
    host->m_counters.decodeTime += std::chrono::steady_clock::now() - start;
    const int error = static_cast<int>(taken.error);
    if (error != 0) {
        host->m_counters.lastReaderError = error;
        host->m_counters.lastReaderFile = file;
        return StitchCodeForReaderError(error);
    }
    *out = taken.picture;
    // With no error the picture may still be null, when packing found no memory. The call then
    // returns 0 but counts nothing as given, matching DeleteImage, which ignores a null handle.
    if (*out) ++host->m_counters.imagesGiven;
    return 0;
}

void StitchHost::DeleteImage(DIBHandle* handle, void* user) {
    auto* host = static_cast<StitchHost*>(user);
    if (!handle || !*handle) return;
    // Through MemFree, so that the photo's bytes leave the engine's account as well as the block
    // count.
    MemFree(*handle);
    *handle = nullptr;
    if (host) ++host->m_counters.imagesReturned;
}

void StitchHost::ShowProgress(long percent, int*, void* user) {
    auto* host = static_cast<StitchHost*>(user);
    if (host && host->m_progress) host->m_progress->Show(percent);
}

long StitchHost::GetResultDIB(DIBHandle, void*) {
    // The command-line host keeps no edited picture of its own to hand back.
    return -3;
}

DIBHandle StitchHost::MemAlloc(unsigned long bytes) {
    // Announced before the block is made, so the photos' budget knows of the demand first; a
    // failed allocation takes it back below.
    if (g_host) g_host->m_photos.Allocating(bytes);
    DIBHandle h = NewCountedBlock(bytes);
    if (!h && g_host) g_host->m_photos.Freed(bytes);
    return h;
}

char* StitchHost::MemLock(DIBHandle h) {
    return platform::mac::HLock(h);
}

long StitchHost::MemUnlock(DIBHandle h) {
    platform::mac::HUnlock(h);
    return 1;
}

void StitchHost::MemFree(DIBHandle h) {
    if (!h) return;
    // The size has to be read before the handle is disposed of.
    if (g_host) g_host->m_photos.Freed(platform::mac::GetHandleSize(h));
    DisposeCountedBlock(h);
}
