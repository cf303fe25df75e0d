// Real photos for the ordering and correction tests: decoded once per test
// program, views cut from them with known geometry and colour changes, and a
// host that serves decoded pictures to the engine by path.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "StitchOptions.h"
#include "qim/codecs/image_file.h"
#include "tessaro/tessaro.h"

class CImage;

using Picture = qim::codecs::DecodedImage;  // top-down rows, B,G,R

// A photo of the shared test data (path below panorama/), upright, reduced to
// fit the box when one is given; decoded once. Fails the test when unreadable.
const Picture& TestPhoto(const std::string& relativePath, int fitWidth = 0, int fitHeight = 0);

// A width x height view of a picture: view pixel (u, v) (top-down) shows the
// picture at (left + u, top + v) turned by `degrees` about the view's centre,
// bilinear; each channel (B, G, R) then multiplied by gain and offset by shift.
Picture CutView(const Picture& photo, double left, double top, int width, int height,
                double degrees = 0, std::array<double, 3> gain = {1, 1, 1},
                std::array<double, 3> shift = {0, 0, 0});

// The picture as an engine image: 24-bit, bottom-up rows.
void ToEngineImage(const Picture& picture, CImage& image);

// An instance whose elements (cols x rows, of the given style) hold their
// pictures as level 0, the only level: the top and working levels are 0.
class PictureGrid {
public:
    PictureGrid(long style, long cols, long rows, const std::vector<const Picture*>& pictures);
    CStitchElement* At(long col, long row) { return options.m_matrix.GetElement(col, row); }
    CStitchOptions options;
};

// Serves pictures by path through the get-image callback, as packed DIBs made
// afresh for every request, and counts what it hands out and gets back.
class PictureHost {
public:
    PictureHost();
    ~PictureHost();
    void Add(const std::string& path, const Picture& picture) { m_pictures[path] = picture; }
    StitchCallbackTable Table();
    // As Table, for a host that keeps the result picture (heldResult, its pixel rows) after
    // releasing the engine's and gives it back when the engine asks.
    StitchCallbackTable TableHoldingResult();
    bool Balanced() const { return m_given == m_returned; }
    // Whether every callback, the memory services included, came on the thread that made the
    // host, as the engine promises.
    bool OnItsThreadOnly() const { return !m_elsewhere; }
    std::vector<long> reports;
    long cancelAt = -1;  // report number (0-based) from which the host asks to stop
    std::vector<uint8_t> heldResult;
    bool resultAsked = false;

private:
    void NoteThread() {
        if (std::this_thread::get_id() != m_thread) m_elsewhere = true;
    }
    static long GetImage(unsigned char (*path)[1024], DIBHandle* out, void* user);
    static void DeleteImage(DIBHandle* handle, void* user);
    static void ShowProgress(long percent, int* cancel, void* user);
    static long GiveResult(DIBHandle picture, void* user);
    // The memory services carry no user data: they note the thread on the host in service.
    static DIBHandle MemAlloc(unsigned long bytes);
    static char* MemLock(DIBHandle h);
    static long MemUnlock(DIBHandle h);
    static void MemFree(DIBHandle h);
    static void NoteServiceThread();
    std::map<std::string, Picture> m_pictures;
    long m_given = 0;
    long m_returned = 0;
    const std::thread::id m_thread = std::this_thread::get_id();
    std::atomic<bool> m_elsewhere{false};
};

// Paths as the entry points take them.
std::vector<std::array<unsigned char, 1024>> PathSlots(const std::vector<std::string>& paths);
std::string SlotText(const std::array<unsigned char, 1024>& slot);
