/*
 * Loads the built shared library at run time and looks up its functions by name, so the checks see
 * the symbols a client would see. The fixture opens the library before each test and closes it
 * afterwards, and each test stops at once if loading failed. One test checks which names resolve
 * and which must not; the other calls the library through the pointers it looked up.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "tessaro/tessaro.h"

namespace {

class TessaroLibrary : public ::testing::Test {
protected:
    // RTLD_NOW resolves undefined functions during loading, so a missing dependency fails here
    // rather than in a later call.
    void SetUp() override { handle = dlopen(TESSARO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL); }
    void TearDown() override {
        if (handle) dlclose(handle);
    }
    void* handle = nullptr;
};

TEST_F(TessaroLibrary, ExportsTheEntryPointsAndNothingOfTheCore) {
    ASSERT_NE(handle, nullptr) << dlerror();
    const char* entryPoints[] = {
        "PSCreateStitch",    "PSReleaseStitch",    "PSLoadImages",
        "PSAppendImages",    "PSDeleteImages",     "PSAdjustOrder",
        "PSAutoOrder",       "PSAutoStitch",       "PSAutoStitchBySpecifiedBrightness",
        "PSAutoStyleStitch", "PSFineTune",         "PSFineTuneEx",
        "PSGetBestPoints",   "PSGetBestPointsEx",  "PSAutoMatch",
        "PSAdjustPath",      "PSReleaseResultDIB", "PSGetUnmatchedPairs"};
    for (const char* name : entryPoints) EXPECT_NE(dlsym(handle, name), nullptr) << name;
#ifdef TESSARO_WITH_SIFT
    for (const char* name :
         {"ZQUV_CreateObject", "ZQUV_ReleaseObject", "ZQUV_SIFTDetecting", "ZQUV_SIFTMatching"})
        EXPECT_NE(dlsym(handle, name), nullptr) << name;
#endif
    // Three are mangled C++ names, the first being CImage::Lock().
    const char* internals[] = {"_ZN6CImage4LockEv", "_ZN14CStitchOptions12ShowProgressEl",
                               "_ZN8platform3mac9NewHandleEm", "PSFileOpen"};
    for (const char* name : internals) EXPECT_EQ(dlsym(handle, name), nullptr) << name;
}

TEST_F(TessaroLibrary, StitchWithoutLoadedPhotosIsRefused) {
    ASSERT_NE(handle, nullptr) << dlerror();
    // decltype takes the signature from the header without calling or linking the function.
    auto create = reinterpret_cast<decltype(&PSCreateStitch)>(dlsym(handle, "PSCreateStitch"));
    auto release = reinterpret_cast<decltype(&PSReleaseStitch)>(dlsym(handle, "PSReleaseStitch"));
    auto stitch = reinterpret_cast<decltype(&PSAutoStitch)>(dlsym(handle, "PSAutoStitch"));
    StitchCallbackTable table{};
    StitchHandle h = create(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &table);
    ASSERT_NE(h, nullptr);
    long cols = 0, rows = 0;
    DIBHandle result = nullptr;
    EXPECT_EQ(
        stitch(h, 0, &cols, &rows, nullptr, &result, nullptr, nullptr, nullptr, nullptr, nullptr),
        StitchErrArgument);
    release(h);
}

}  // namespace
