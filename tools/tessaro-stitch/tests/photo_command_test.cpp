// The command line of the photo commands: options, photos, and what is said when it is wrong.
#include "photo_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "order_command.h"

namespace {

// A fixed short text lets the cases compare the error stream exactly, and so see whether the usage
// was printed.
void Usage(std::ostream& err) {
    err << "usage\n";
}

// The style names of `load`; the other commands take those of ParseOrderStyle.
bool ParseLoadStyle(const std::string& name, tagStitchStyle& style) {
    // A refused name leaves style as it was.
    if (name != "vertical") return false;
    style = STITCH_VERTICAL;
    return true;
}

TEST(PhotoCommandLine, ReadsOptionsAndPhotosOrSaysWhatIsWrong) {
    // The second field says whether --size is accepted, the last whether the usage follows an
    // unknown style or size. An unknown option prints the usage even when the last field is false,
    // as the --fast case shows.
    const PhotoCommandSyntax loadLike{&ParseLoadStyle, true, &Usage, false};
    const PhotoCommandSyntax orderLike{&ParseOrderStyle, false, &Usage, true};
    const PhotoCommandSyntax alignLike{&ParseOrderStyle, true, &Usage, true};
    struct Case {
        const char* what;
        // A reference, so the syntax objects above must outlive the cases.
        const PhotoCommandSyntax& syntax;
        std::vector<std::string> args;
        bool ok;
        std::string err;
        tagStitchStyle style;
        tagStitchOutputSize size;
        std::vector<std::string> photos;
    };
    // Builds a case that must fail. Its style, size and photos are only fillers, because the loop
    // skips those checks when ok is false.
    const auto refused = [](const char* what, const PhotoCommandSyntax& syntax,
                            std::vector<std::string> args, std::string err) {
        return Case{what,        syntax, std::move(args), false, std::move(err), STITCH_HORIZONTAL,
                    OUTPUT_FULL, {}};
    };
    const Case cases[] = {
        {"photos only",
         orderLike,
         {"a.jpg", "b.jpg"},
         true,
         "",
         STITCH_HORIZONTAL,
         OUTPUT_FULL,
         {"a.jpg", "b.jpg"}},
        {"style and size anywhere",
         alignLike,
         {"a.jpg", "--size", "half", "--style", "column", "b.jpg"},
         true,
         "",
         STITCH_VERTICAL,
         OUTPUT_HALF,
         {"a.jpg", "b.jpg"}},
        {"the command's own style names",
         loadLike,
         {"--style", "vertical", "--size", "quarter", "a.jpg"},
         true,
         "",
         STITCH_VERTICAL,
         OUTPUT_QUARTER,
         {"a.jpg"}},
        {"after -- everything is a photo",
         orderLike,
         {"--", "--style", "a.jpg"},
         true,
         "",
         STITCH_HORIZONTAL,
         OUTPUT_FULL,
         {"--style", "a.jpg"}},
        refused("unknown style, usage after", orderLike, {"--style", "spiral", "a.jpg"},
                "tessaro-stitch: unknown style 'spiral'\nusage\n"),
        refused("unknown style, no usage", loadLike, {"--style", "row", "a.jpg"},
                "tessaro-stitch: unknown style 'row'\n"),
        refused("unknown size", alignLike, {"--size", "double", "a.jpg"},
                "tessaro-stitch: unknown size 'double'\nusage\n"),
        refused("a size where none is taken", orderLike, {"--size", "half", "a.jpg"}, "usage\n"),
        refused("unknown option", loadLike, {"--fast", "a.jpg"}, "usage\n"),
        refused("an option without its value", alignLike, {"a.jpg", "--style"}, "usage\n"),
        refused("no photos", alignLike, {"--style", "row"}, "usage\n"),
    };
    for (const Case& c : cases) {
        std::vector<char*> argv;
        // The pointers lead into c.args, which stays unchanged while they are in use. The list
        // holds only the arguments, with no program name in front, so parsing has to start at
        // index 0.
        for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
        PhotoCommandLine line;
        std::ostringstream err;
        EXPECT_EQ(ParsePhotoCommandLine(int(argv.size()), argv.data(), c.syntax, line, err), c.ok)
            << c.what;
        // Checked for accepted lines too, where nothing may be written.
        EXPECT_EQ(err.str(), c.err) << c.what;
        // After a refusal the contents of line are not checked.
        if (!c.ok) continue;
        EXPECT_EQ(line.style, c.style) << c.what;
        EXPECT_EQ(line.size, c.size) << c.what;
        EXPECT_EQ(line.photos, c.photos) << c.what;
    }
}

}  // namespace
