/*
 * Plays the host program for the engine tests: it builds packed DIBs in memory and answers the
 * engine's callbacks from the images a test has registered. The progress and image callbacks find
 * their FakeHost through the user pointer that Table puts in the callback table. The memory
 * callbacks get no such pointer and go through FakeHost::current, so a host must be alive whenever
 * they run. Counters and recorded calls stay on the host for the test to check.
 */
#include "fake_host.h"

#include <algorithm>
#include <cstring>

#include "Host.h"
#include "StitchOptions.h"
#include "platform/mac/movable_handle.h"

FakeHost* FakeHost::current = nullptr;

// The sum wraps modulo 256: x = 10, y = 20, channel 1 gives 70 + 260 + 50 = 380, stored as 124.
uint8_t FakePixel(int32_t x, int32_t y, int channel) {
    return static_cast<uint8_t>(x * 7 + y * 13 + channel * 50);
}

DIBHandle MakeFakeDib(const FakeImage& image) {
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so 12
    // bytes. The 64-bit product keeps large widths from overflowing.
    const int64_t rowBytes = ((int64_t{image.bits} * image.width + 31) / 32) * 4;
    const uint32_t entries = image.bits == 8 ? 256 : image.bits == 1 ? 2 : 0;
    // The header keeps the signed height, while sizes and loops need the row count. Row 0 of the
    // pattern is the first row in memory for either sign.
    const int32_t rows = image.height < 0 ? -image.height : image.height;
    const int64_t total = 40 + 4 * entries + rowBytes * rows;
    DIBHandle h = platform::mac::NewHandle(static_cast<size_t>(total));
    uint8_t* p = reinterpret_cast<uint8_t*>(*h);
    // Zeroing covers what is not written below: the compression field, row padding and the pixels
    // of depths the switch does not handle.
    std::memset(p, 0, static_cast<size_t>(total));
    const uint32_t header[] = {40, static_cast<uint32_t>(image.width),
                               static_cast<uint32_t>(image.height)};
    std::memcpy(p, header, sizeof header);
    const uint16_t planesBits[] = {1, image.bits};
    std::memcpy(p + 12, planesBits, sizeof planesBits);
    const uint32_t sizeImage = static_cast<uint32_t>(rowBytes * rows);
    std::memcpy(p + 20, &sizeImage, 4);
    const int32_t dpm = 2835;
    std::memcpy(p + 24, &dpm, 4);
    std::memcpy(p + 28, &dpm, 4);
    std::memcpy(p + 32, &entries, 4);
    uint8_t* table = p + 40;
    for (uint32_t i = 0; i < entries; ++i) {
        table[4 * i] = static_cast<uint8_t>(i);
        table[4 * i + 1] = static_cast<uint8_t>(255 - i);
        table[4 * i + 2] = static_cast<uint8_t>(i / 2);
    }
    uint8_t* bits = table + 4 * entries;
    for (int32_t y = 0; y < rows; ++y) {
        uint8_t* row = bits + y * rowBytes;
        for (int32_t x = 0; x < image.width; ++x) {
            switch (image.bits) {
                case 8:
                    row[x] = FakePixel(x, y, 0);
                    break;
                case 24:
                    for (int c = 0; c < 3; ++c) row[3 * x + c] = FakePixel(x, y, c);
                    break;
                case 32:
                    for (int c = 0; c < 3; ++c) row[4 * x + c] = FakePixel(x, y, c);
                    row[4 * x + 3] = 0xEE;
                    break;
                default:
                    break;
            }
        }
    }
    return h;
}

namespace {

void ShowProgress(long percent, int* cancel, void* user) {
    auto* host = static_cast<FakeHost*>(user);
    host->reports.push_back(percent);
    // The report is already counted here, so cancelAt = 0 cancels on the first report and cancelAt
    // = 2 on the third.
    if (host->cancelAt >= 0 && static_cast<long>(host->reports.size()) > host->cancelAt)
        *cancel = 1;
}

long GetImage(unsigned char (*path)[1024], DIBHandle* out, void* user) {
    auto* host = static_cast<FakeHost*>(user);
    if (!out) return -4;
    const std::string name(reinterpret_cast<const char*>(*path));
    // Recorded before the lookup, so requests that fail are listed too.
    host->requested.push_back(name);
    const auto it = host->images.find(name);
    if (it == host->images.end()) return -4;
    if (it->second.failWith) return it->second.failWith;
    if (it->second.nullHandle) {
        *out = nullptr;
        return 0;
    }
    *out = MakeFakeDib(it->second);
    // Counts real handles only, so that gets can be balanced against deletes.
    ++host->gets;
    return 0;
}

void DeleteImage(DIBHandle* handle, void* user) {
    auto* host = static_cast<FakeHost*>(user);
    if (!handle || !*handle) return;
    platform::mac::DisposeHandle(*handle);
    *handle = nullptr;
    ++host->deletes;
}

DIBHandle MemAlloc(unsigned long bytes) {
    ++FakeHost::current->allocs;
    return platform::mac::NewHandle(bytes);
}

char* MemLock(DIBHandle h) {
    return platform::mac::HLock(h);
}

long MemUnlock(DIBHandle h) {
    platform::mac::HUnlock(h);
    return 1;
}

void MemFree(DIBHandle h) {
    if (!h) return;
    ++FakeHost::current->frees;
    platform::mac::DisposeHandle(h);
}

}  // namespace

FakeHost::FakeHost() {
    current = this;
}

FakeHost::~FakeHost() {
    // When a newer host has taken over, destroying the older one must leave the newer one's
    // callbacks in place.
    if (current != this) return;
    current = nullptr;
    // Later tests must not reach a host that is gone.
    Host::Store(StitchCallbackTable{});
}

StitchCallbackTable FakeHost::Table(bool ownMemory) {
    StitchCallbackTable t{this,    ShowProgress, GetImage, DeleteImage, nullptr,
                          nullptr, nullptr,      nullptr,  nullptr};
    if (ownMemory) {
        t.pfnMemAlloc = MemAlloc;
        t.pfnMemLock = MemLock;
        t.pfnMemUnlock = MemUnlock;
        t.pfnMemFree = MemFree;
    }
    return t;
}

std::vector<std::array<unsigned char, 1024>> Slots(const std::vector<std::string>& paths) {
    std::vector<std::array<unsigned char, 1024>> slots(paths.size());
    for (size_t i = 0; i < paths.size(); ++i) {
        slots[i].fill(0);
        // Copying at most 1023 bytes leaves the last zero of the slot as terminator.
        std::memcpy(slots[i].data(), paths[i].data(), std::min<size_t>(paths[i].size(), 1023));
    }
    return slots;
}
