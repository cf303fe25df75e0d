/*
 * Writes throwaway bundles with a chosen CFBundleVersion and checks what the service makes of
 * them, as a verdict on support and as text cut to a buffer, ending each test with a path that has
 * no bundle.
 */
#include <gtest/gtest.h>

#include "media_service.h"
#include "qim/pc/utf.h"
#include "test_support.h"

namespace solvik {
namespace {

using namespace platform::mac::testing;

TEST(MediaServiceVersion, SupportedFromTwoZeroBuild123) {
    ScratchFolder scratch;
    CMediaService service;
    struct Case {
        const char* version;
        int32_t supported;
    };
    // With 2.0 in front the fourth part decides, not the third: 2.0.5 has no build and is refused,
    // while 2,0,7,200 passes since 200 is at least 123. Commas separate parts as dots do.
    const Case cases[] = {
        {"2.0.0.123", 1}, {"2.0.0.122", 0}, {"2.1", 1},   {"1.9.9.999", 0}, {"2.0", 0},
        {"2,0,7,200", 1}, {"3", 1},         {"2.0.5", 0}, {"", 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string bundle =
            scratch / std::string("B").append(std::to_string(n++)).append(".bundle");
        WriteText(bundle + "/Contents/Info.plist",
                  PlistText(std::string("<key>CFBundleVersion</key><string>") + c.version +
                            "</string>\n"));
        EXPECT_EQ(c.supported, service.IsSupportedVersion(qim::pc::ToUtf16(bundle).c_str()));
    }
    EXPECT_EQ(0, service.IsSupportedVersion(u"/no/such.bundle"));
}

TEST(MediaServiceVersion, VersionTextFitsTheCallersBuffer) {
    ScratchFolder scratch;
    CMediaService service;
    const std::string bundle = scratch / "V.bundle";
    WriteText(bundle + "/Contents/Info.plist",
              PlistText("<key>CFBundleVersion</key><string>2.0.0.123</string>\n"));
    // One element more than the size passed, so out[5] shows a write past the end: 5 units hold
    // "2.0." and its terminator.
    char16_t out[6];
    std::fill(std::begin(out), std::end(out), u'#');
    service.GetFileVersion(qim::pc::ToUtf16(bundle).c_str(), out, 5);
    EXPECT_EQ(std::u16string(u"2.0."), std::u16string(out));
    EXPECT_EQ(u'#', out[5]);
    char16_t untouched[4] = {u'x', 0};
    service.GetFileVersion(u"/no/such.bundle", untouched, 4);
    EXPECT_EQ(std::u16string(u"x"), std::u16string(untouched));
}

}  // namespace
}  // namespace solvik
