/*
 * Tests how the order command reads style names and how it reports an order, found or not. Results
 * and diagnostics are kept apart: the ordered paths go to the first stream, while costs, timing
 * and errors go to the second. When no order comes out, the first stream must stay empty, so a
 * caller can use it without filtering.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "load_command.h"
#include "order_command.h"
#include "panorama_photos.h"

namespace {

TEST(OrderCommand, StylesAreNamedAsOnTheCommandLine) {
    const struct {
        const char* name;
        bool ok;
        tagStitchStyle style;
    } cases[] = {{"row", true, STITCH_HORIZONTAL},
                 {"column", true, STITCH_VERTICAL},
                 {"360", true, STITCH_360},
                 {"tile", true, STITCH_TILE},
                 {"horizontal", false, STITCH_HORIZONTAL},
                 {"", false, STITCH_HORIZONTAL}};
    for (const auto& c : cases) {
        tagStitchStyle style = STITCH_HORIZONTAL;
        EXPECT_EQ(ParseOrderStyle(c.name, style), c.ok) << c.name;
        // On a refused name only the return value is checked; what style then holds is left open.
        if (c.ok) {
            EXPECT_EQ(style, c.style) << c.name;
        }
    }
}

TEST(OrderCommand, PrintsTheOrderFoundOnePathALine) {
    OrderRequest request;
    request.style = STITCH_VERTICAL;
    // Given as 12, 10, 11 and expected back as 10, 11, 12, with the paths spelled as they were
    // given.
    request.photos = {kPanorama + "forest/image12.jpg", kPanorama + "forest/image10.jpg",
                      kPanorama + "forest/image11.jpg"};
    std::ostringstream out, err;
    ASSERT_EQ(RunOrder(request, out, err, false), kExitOk) << err.str();
    // The whole stream is compared, so any extra line here would fail the test.
    EXPECT_EQ(out.str(), kPanorama + "forest/image10.jpg\n" + kPanorama + "forest/image11.jpg\n" +
                             kPanorama + "forest/image12.jpg\n");
    // Six ordered pairs with their costs, then the timing.
    EXPECT_NE(err.str().find("image10.jpg | image11.jpg  "), std::string::npos) << err.str();
    EXPECT_NE(err.str().find("ordered 3 photos in "), std::string::npos) << err.str();
    EXPECT_EQ(err.str().find("no order found"), std::string::npos);
}

TEST(OrderCommand, NoOrderFoundIsReportedAsAFailure) {
    // Two pairs of photos of two places: no single row holds them both. (One photo of another
    // place alone is set apart at the end.)
    OrderRequest request;
    request.photos = {kPanorama + "slope/image01.jpg", kPanorama + "village/image07.jpg",
                      kPanorama + "slope/image02.jpg", kPanorama + "village/image06.jpg"};
    std::ostringstream out, err;
    EXPECT_EQ(RunOrder(request, out, err, false), kExitFailed);
    EXPECT_TRUE(out.str().empty()) << out.str();
    EXPECT_NE(err.str().find("no order found"), std::string::npos) << err.str();
}

TEST(OrderCommand, UnreadablePhotosAndEmptyListsAreRefused) {
    OrderRequest request;
    // Both runs below write to the same streams, so the last check covers the two together:
    // neither may have printed a path.
    std::ostringstream out, err;
    EXPECT_EQ(RunOrder(request, out, err, false), kExitUsage);
    request.photos = {kPanorama + "forest/image10.jpg", kPanorama + "forest/missing.jpg"};
    EXPECT_EQ(RunOrder(request, out, err, false), kExitFailed);
    EXPECT_NE(err.str().find("cannot read " + kPanorama + "forest/missing.jpg"), std::string::npos)
        << err.str();
    EXPECT_TRUE(out.str().empty());
}

}  // namespace
