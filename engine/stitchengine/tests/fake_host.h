// A host for engine tests: serves synthetic DIBs by path, counts every
// image handed out and given back and every block allocated and freed, and
// records progress reports.
#pragma once

#include <cstdint>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "tessaro/tessaro.h"

struct FakeImage {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 24;
    long failWith = 0;        // non-zero: the get-image callback returns it
    bool nullHandle = false;  // succeed without a handle
};

// Pixel value of the synthetic images: varies with x, y and channel.
uint8_t FakePixel(int32_t x, int32_t y, int channel);

// A packed DIB of the given size and depth filled with FakePixel (8 bits: an
// index whose colour table maps i to (i, 255 - i, i / 2)).
DIBHandle MakeFakeDib(const FakeImage& image);

class FakeHost {
public:
    FakeHost();
    ~FakeHost();

    // A table with this host's callbacks; memory services from the host when ownMemory.
    StitchCallbackTable Table(bool ownMemory = true);
    void Add(const std::string& path, FakeImage image) { images[path] = image; }

    std::map<std::string, FakeImage> images;
    long gets = 0;
    long deletes = 0;
    long allocs = 0;
    long frees = 0;
    long cancelAt = -1;  // report number (0-based) after which the host cancels
    std::vector<long> reports;
    std::vector<std::string> requested;

    static FakeHost* current;
};

// Host-style path slots for the entry points.
std::vector<std::array<unsigned char, 1024>> Slots(const std::vector<std::string>& paths);

// The slots as the entry points take them.
inline unsigned char (*AsPaths(std::vector<std::array<unsigned char, 1024>>& slots))[1024] {
    return reinterpret_cast<unsigned char(*)[1024]>(slots.data());
}
