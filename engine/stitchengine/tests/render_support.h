// Shared pieces of the rendering tests: a host fixture that checks every
// block is given back, 24-bit images filled by a function or from a real
// photo, and a reference bilinear sampler.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "Host.h"
#include "Image.h"
#include "Mask.h"
#include "StitchOptions.h"
#include "fake_host.h"

class RenderTest : public ::testing::Test {
protected:
    void SetUp() override { Host::Store(host.Table()); }
    void TearDown() override { EXPECT_EQ(host.allocs, host.frees) << "blocks leaked"; }
    FakeHost host;
};

// Pixel byte of channel c at (x, y) of a locked 24-bit image.
inline unsigned char& Px(CImage& image, long x, long y, int c) {
    return image.m_pBits[int64_t{y} * image.m_lRowBytes + 3 * int64_t{x} + c];
}

// A locked 24-bit image of the given size filled by value(x, y, channel).
void FillImage(CImage& image, long width, long height,
               const std::function<int(long, long, int)>& value);
// The slope photo image01 reduced to fit the box, as a locked 24-bit image.
bool LoadPhoto(CImage& image, int fitWidth, int fitHeight);
// A mask with every pixel set.
void FullMask(CMask& mask, unsigned long width, unsigned long height);
// Bilinear value of channel c at position (xs, ys) in floating point.
double Bilinear(CImage& image, double xs, double ys, int c);
