// VMCreateStitch, VMSelectFrames, VMAutoOrder, VMAutoStitch, VMReleaseStitch.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "Host.h"
#include "ImageSet.h"
#include "StitchAlign.h"
#include "StitchBlend.h"
#include "StitchPyramid.h"
#include "api/Boundary.h"
#include "engine/frame_selection.h"
#include "engine/video_options.h"
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
// Must equal the 1024 of the path array parameters, because AutoOrder copies whole slots between
// `paths` and a flat buffer of n times this size.
constexpr size_t kPathBytes = 1024;

bool Normal(long direction) {
    return direction == VIDEO_LEFT_TO_RIGHT || direction == VIDEO_BOTTOM_TO_TOP;
}

// Puts the frames in left-to-right or bottom-to-top order. The new order is built in `work`, and
// `paths` and `*direction` are written only once it is complete, so an early return leaves both as
// they were. A result of 0 therefore does not mean that something moved; `*direction` tells.
long AutoOrder(CVideoStitchOptions* o, long n, char paths[][1024], long* direction) {
    const long d = *direction;
    if (d != VIDEO_RIGHT_TO_LEFT && d != VIDEO_TOP_TO_BOTTOM && d != VIDEO_HORIZONTAL_REVERSED &&
        d != VIDEO_VERTICAL_REVERSED)
        return 0;
    if (n < 1) return 0;
    std::unique_ptr<char[]> work(new (std::nothrow) char[size_t(n) * kPathBytes]);
    if (!work) return StitchErrArgument;
    if (d == VIDEO_RIGHT_TO_LEFT || d == VIDEO_TOP_TO_BOTTOM) {
        for (long i = 0; i < n; ++i)
            std::memcpy(&work[size_t(i) * kPathBytes], paths[n - 1 - i], kPathBytes);
    } else {
        const std::vector<long>& recorded = o->m_vecKeptIndex;
        // As n is at least 1 here, equal counts also mean that `recorded` is not empty, which
        // min_element needs before its result is dereferenced.
        if (long(recorded.size()) != n) return 0;
        const long lowest = *std::min_element(recorded.begin(), recorded.end());
        // The recorded indices of one run are consecutive: a permutation once shifted to 0.
        std::vector<bool> filled(size_t(n), false);
        for (long j = 0; j < n; ++j) {
            // Example: recorded indices 0, -1, 1 have lowest -1 and give slots 1, 0, 2, so the
            // second path comes first. Subtracting the lowest keeps slots from being negative; a
            // gap shows up as a slot of n or more and a duplicate as a filled one. Either would
            // otherwise write past `work` or leave a slot unset.
            const long slot = recorded[size_t(j)] - lowest;
            if (slot >= n || filled[size_t(slot)]) return 0;
            filled[size_t(slot)] = true;
            std::memcpy(&work[size_t(slot) * kPathBytes], paths[j], kPathBytes);
        }
    }
    *direction = d == VIDEO_RIGHT_TO_LEFT || d == VIDEO_HORIZONTAL_REVERSED ? VIDEO_LEFT_TO_RIGHT
                                                                            : VIDEO_BOTTOM_TO_TOP;
    std::memcpy(paths, work.get(), size_t(n) * kPathBytes);
    return 0;
}

// The size of the first frame's picture, which all frames of a video share.
long FrameSize(const PathSlot& path, tagPOINT& size) {
    DIBHandle dib = nullptr;
    const long rc = Host::GetImage(path, &dib);
    if (rc != 0) return rc;
    if (!dib) return StitchErrInput;
    const auto* header = reinterpret_cast<const uint8_t*>(Host::m_pfnMemLock(dib));
    long result = StitchErrInput;
    if (header) {
        int32_t w, h;
        // Width and height sit at bytes 4 and 8 of a BITMAPINFOHEADER; memcpy reads them without
        // assuming aligned memory.
        std::memcpy(&w, header + 4, 4);
        std::memcpy(&h, header + 8, 4);
        // A negative height marks a top-down bitmap, so -480 counts as 480 rows.
        size = {w, h < 0 ? -h : h};
        result = 0;
        Host::m_pfnMemUnlock(dib);
    }
    Host::DeleteImage(&dib);
    return result;
}

// Runs the whole stitch: order the paths, fill the matrix, build pyramids, align, blend. `rc`
// carries the first failure past the remaining steps, and `*result` and `*crop` are written only
// on success. The picture handed out is the one the instance also refers to.
long AutoStitch(CVideoStitchOptions* o, unsigned long fill, long* direction, long n,
                char paths[][1024], DIBHandle* result, tagRECT* crop) {
    o->m_clrFill = fill;
    ZMCM_DestroyTracker(&o->m_hTracker);  // frame selection is over
    if (n < 2) return StitchErrInput;
    if (!Normal(*direction)) {
        if (const long rc = AutoOrder(o, n, paths, direction)) return rc;
    }
    if (!o->CreateTempDir()) return StitchErrFailed;

    ReleaseElementMemory(o);
    std::unique_ptr<CStitchElement[]> elements(new (std::nothrow) CStitchElement[n]);
    if (!elements) return StitchErrArgument;
    for (long i = 0; i < n; ++i) CopyPathSlot(elements[i].m_szPath, paths[i]);
    CStitchMatrix& m = o->m_matrix;
    m.SetElements(std::move(elements), n);
    m.m_lCount = n;
    // One strip: 5 frames give 1 column and 5 rows in the vertical style, otherwise 5 columns and
    // 1 row.
    m.m_lCols = m.m_lStyle == STITCH_VERTICAL ? 1 : n;
    m.m_lRows = m.m_lStyle == STITCH_VERTICAL ? n : 1;

    tagPOINT size{};
    long rc = FrameSize(m.m_pElements[0].m_szPath, size);
    if (rc == 0) {
        const std::vector<tagPOINT> sizes(size_t(n), size);
        o->CalcPyramidLayer(n, sizes.data());
        rc = m.BuildAllPyramids(1, o->m_lTopLevel, o->m_lOutputSize);
    }
    // Example: a stored 18.0 with a larger maximum of 720 becomes 18 / 36 * 720 = 360. The maxima
    // are read after BuildAllPyramids has returned 0.
    if (rc == 0 && o->m_camera.m_lLens == LENS_WIDEANGLE)
        o->m_camera.m_dFocalLength = o->m_camera.m_dFocalLength / 36.0 *
                                     std::max(CStitchPyramid::m_lMaxW, CStitchPyramid::m_lMaxH);
    if (rc == 0) {
        CStitchAlign align(o);
        rc = align.Run();
    }
    if (rc == 0) {
        CStitchBlend blend(o, o->m_lWorkLevel);
        rc = blend.Run(0);
    }
    if (rc != 0) {
        Host::ShowProgress(100);
        return rc;
    }
    *result = o->m_hResultDIB;
    if (crop) *crop = o->m_rcCrop;
    return 0;
}

// Hosts keep their frame copies in their temporary-items folder: a folder
// <TMPDIR or /tmp>/quillora-XXXXXX of this user with mode 0700 (every copy of the platform
// layer in a process makes its own, so the folder is recognised, not asked for).
bool InTemporaryItems(const char* path) {
    std::error_code error;
    // Resolving links and `..` first makes the comparison below work on real locations, for
    // example when /tmp is itself a link.
    const fs::path file = fs::weakly_canonical(path, error);
    if (error) return false;
    std::vector<fs::path> roots = {"/tmp"};
    if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') roots.emplace_back(tmp);
    for (const fs::path& root : roots) {
        const fs::path base = fs::weakly_canonical(root, error);
        if (error) continue;
        // Compares component by component. For base /tmp and file /tmp/quillora-ab/f.bmp,
        // `rootEnd` reaches the end of the base and `fileAt` stands on quillora-ab; if the base is
        // not used up, the file lies elsewhere.
        const auto [rootEnd, fileAt] =
            std::mismatch(base.begin(), base.end(), file.begin(), file.end());
        if (rootEnd != base.end() || fileAt == file.end()) continue;
        const std::string folderName = fileAt->string();
        if (folderName.rfind("quillora-", 0) != 0 || std::next(fileAt) == file.end()) continue;
        struct stat st;
        const fs::path folder = base / folderName;
        // lstat does not follow links, so a link to a directory fails the S_ISDIR test.
        if (lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
            (st.st_mode & 0777) == 0700)
            return true;
    }
    return false;
}

}  // namespace

// Returns null on null callbacks, a failed allocation or temporary folder, or an exception, which
// must not cross the C interface. Until release() the unique_ptr frees the instance on such a
// return; afterwards the caller owns it and ends it with VMReleaseStitch.
extern "C" StitchHandle VMCreateStitch(long lens, VideoMosaicCallbacks* callbacks) {
    if (!callbacks) return nullptr;
    try {
        Host::m_pUserDataMemo = Host::m_pUserData;
        std::unique_ptr<CVideoStitchOptions> o(new (std::nothrow) CVideoStitchOptions);
        if (!o || !o->CreateTempDir()) return nullptr;
        const StitchCallbackTable table = {callbacks->pUserData,
                                           callbacks->pfnShowProgress,
                                           callbacks->pfnGetImage,
                                           callbacks->pfnDeleteImage,
                                           nullptr,
                                           callbacks->pfnMemAlloc,
                                           callbacks->pfnMemLock,
                                           callbacks->pfnMemUnlock,
                                           callbacks->pfnMemFree};
        Host::Store(table);
        o->m_lMethod = METHOD_AUTO;
        o->m_lOutputSize = OUTPUT_FULL;
        o->m_camera.m_lLens = lens ? LENS_WIDEANGLE : LENS_NORMAL;
        return o.release();
    } catch (...) {
        return nullptr;
    }
}

extern "C" long VMSelectFrames(StitchHandle h, DIBHandle frame, unsigned long keepMore,
                               long* keptCount, unsigned long* kept, tagVideoDirection* direction) {
    if (!h || !frame || !keptCount || !kept || !direction) return StitchErrArgument;
    return GuardEntryPoint([&] {
        return OpticalFlowRun(VideoOptions(h), frame, keepMore, keptCount, kept, direction);
    });
}

extern "C" long VMSelectLastFrame(StitchHandle h, DIBHandle frame, unsigned long keepMore,
                                  long* keptCount, unsigned long* kept,
                                  tagVideoDirection* direction) {
    if (!h || !frame || !keptCount || !kept || !direction) return StitchErrArgument;
    return GuardEntryPoint([&] {
        return OpticalFlowRun(VideoOptions(h), frame, keepMore, keptCount, kept, direction, true);
    });
}

// After a reorder `*direction` is a normal one, so handing it on to VMAutoStitch does not turn the
// frames a second time.
extern "C" long VMAutoOrder(StitchHandle h, long n, char paths[][1024], long* direction) {
    if (!h || !paths || !direction) return StitchErrArgument;
    return GuardEntryPoint([&] { return AutoOrder(VideoOptions(h), n, paths, direction); });
}

// Null `paths` pass only when n is 0 or less, which AutoStitch then refuses; `crop` may be null.
extern "C" long VMAutoStitch(StitchHandle h, unsigned long fill, long* direction, long n,
                             char paths[][1024], DIBHandle* result, tagRECT* crop) {
    if (!h || !result || !direction || (n > 0 && !paths)) return StitchErrArgument;
    return GuardEntryPoint(
        [&] { return AutoStitch(VideoOptions(h), fill, direction, n, paths, result, crop); });
}

// Files are deleted first, because the element paths are needed for that and ReleaseElementMemory
// comes after.
extern "C" void VMReleaseStitch(StitchHandle h) {
    if (!h) return;
    CVideoStitchOptions* o = VideoOptions(h);
    try {
        o->DeleteTempFiles();
        CStitchMatrix& m = o->m_matrix;
        for (long i = 0; i < m.m_lLength; ++i) {
            const char* source = m.m_pElements[i].m_szPath;
            // Only the host's frame copies go; a user's own file stays.
            if (source[0] && InTemporaryItems(source)) {
                // With an error_code, a file that is already gone does not throw, so the loop goes
                // on to the next element.
                std::error_code ignored;
                std::filesystem::remove(source, ignored);
            }
        }
    } catch (...) {
        // The instance is freed below whatever could not be deleted.
    }
    ReleaseElementMemory(o);
    ZMCM_DestroyTracker(&o->m_hTracker);
    delete o;
}
