/*
 * Checks the units and paper chosen from the locale variables, the page geometry, and the checks a
 * print session makes. ScopedLocale clears the environment for the locale test and restores it
 * afterwards. The printing tests build their records directly, give a format its paper before
 * asking for rectangles or validation, and hand the records to PMRelease at the end.
 */
#include "platform/mac/printing.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

namespace platform::mac {
namespace {

// Clears the three variables for its lifetime, so that the machine's own locale cannot decide the
// result, then puts them back.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* lang) {
        for (const char* name : {"LC_ALL", "LC_MEASUREMENT", "LANG"}) {
            const char* value = getenv(name);
            // The text "\x01" marks a variable that was not set, so that one set to an empty
            // string can still be restored as such.
            saved_.emplace_back(name, value ? std::string(value) : std::string("\x01"));
            unsetenv(name);
        }
        // Null leaves all three variables unset.
        if (lang) setenv("LANG", lang, 1);
    }
    ~ScopedLocale() {
        for (const auto& [name, value] : saved_)
            value == "\x01" ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(Measurement, MetricFollowsTheLocalesTerritory) {
    const struct {
        const char* lang;
        bool metric;
        const char* paper;
    } cases[] = {
        {"de_DE.UTF-8", true, "A4"}, {"en_GB", true, "A4"},      {"en_US.UTF-8", false, "Letter"},
        {"C", false, "Letter"},      {"POSIX", false, "Letter"}, {nullptr, false, "Letter"},
    };
    for (const auto& c : cases) {
        ScopedLocale locale(c.lang);
        EXPECT_EQ(MeasurementIsMetric(), c.metric) << (c.lang ? c.lang : "unset");
        EXPECT_EQ(DefaultPaperForLocale().name, c.paper) << (c.lang ? c.lang : "unset");
    }
    ScopedLocale us("en_US.UTF-8");
    // Set without a guard of its own: the destructor of us restores all three variables, whoever
    // changed them last.
    setenv("LC_MEASUREMENT", "fr_FR.UTF-8", 1);
    EXPECT_TRUE(MeasurementIsMetric());
    // LC_ALL outranks LC_MEASUREMENT, which outranks LANG: France gave metric over the American
    // LANG, and LC_ALL now turns it back.
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_FALSE(MeasurementIsMetric());
}

TEST(PageFormat, AdjustedRectanglesFollowOrientationAndScale) {
    auto* format = new PMPageFormatRecord();
    format->paper = *FindPaper("letter");
    PMRect page, paper;
    ASSERT_EQ(PMGetAdjustedPageRect(format, &page), kPMNoError);
    ASSERT_EQ(PMGetAdjustedPaperRect(format, &paper), kPMNoError);
    // Letter is 612 by 792 points, and a margin of 18 on each side leaves 576 by 756. The origin
    // is the corner of the printable area, so the paper itself begins at -18.
    EXPECT_DOUBLE_EQ(page.right, 612 - 36);
    EXPECT_DOUBLE_EQ(page.bottom, 792 - 36);
    EXPECT_DOUBLE_EQ(paper.left, -18);
    EXPECT_DOUBLE_EQ(paper.top, -18);
    EXPECT_DOUBLE_EQ(paper.right - paper.left, 612);

    // Turning the page swaps its sides: the printable width is now 756, and the paper is 612 high.
    ASSERT_EQ(PMSetOrientation(format, kPMLandscape, false), kPMNoError);
    PMGetAdjustedPageRect(format, &page);
    PMGetAdjustedPaperRect(format, &paper);
    EXPECT_DOUBLE_EQ(page.right, 792 - 36);
    EXPECT_DOUBLE_EQ(paper.bottom - paper.top, 612);

    ASSERT_EQ(PMSetScale(format, 50), kPMNoError);
    PMGetAdjustedPageRect(format, &page);
    // At 50 percent twice as much fits on the sheet, so the width grows from 756 to 1512 units.
    EXPECT_DOUBLE_EQ(page.right, 2 * (792 - 36));
    // A scale of zero and an orientation of 3 are refused with an error.
    EXPECT_NE(PMSetScale(format, 0), kPMNoError);
    EXPECT_NE(PMSetOrientation(format, 3, false), kPMNoError);

    PMResolution resolution;
    ASSERT_EQ(PMGetResolution(format, &resolution), kPMNoError);
    EXPECT_EQ(resolution.hRes, 72);
    EXPECT_EQ(PMRelease(format), kPMNoError);
}

TEST(PrintSession, ValidatesAndListsPrinters) {
    auto* session = new PMPrintSessionRecord();
    auto* format = new PMPageFormatRecord();
    auto* settings = new PMPrintSettingsRecord();
    std::vector<std::u16string> printers;
    // Starts at a value that no result here uses, so the 1 found below must come from the call.
    int32_t current = 7;
    EXPECT_NE(PMSessionCreatePrinterList(session, &printers, &current), kPMNoError)
        << "no printer, no list";

    session->printers = {u"Office", u"PDF file"};
    // Counted from zero, so this is the second printer.
    session->currentPrinter = 1;
    ASSERT_EQ(PMSessionCreatePrinterList(session, &printers, &current), kPMNoError);
    EXPECT_EQ(printers.size(), 2u);
    EXPECT_EQ(current, 1);

    format->paper = *FindPaper("A4");
    EXPECT_EQ(PMSessionValidatePageFormat(session, format, nullptr), kPMNoError);
    // Only the name changes and the size stays that of A4, so an unknown paper name is enough to
    // fail validation.
    format->paper.name = "Napkin";
    EXPECT_EQ(PMSessionValidatePageFormat(session, format, nullptr), kPMInvalidPageFormat);

    EXPECT_EQ(PMSetPageRange(settings, 1, 6), kPMNoError);
    EXPECT_EQ(PMSetJobName(settings, "Panorama"), kPMNoError);
    EXPECT_EQ(PMSessionValidatePrintSettings(session, settings, nullptr), kPMNoError);
    // A range may not end before it begins, and pages count from 1, so 3 to 2 and 0 to 2 are both
    // refused.
    EXPECT_NE(PMSetPageRange(settings, 3, 2), kPMNoError);
    EXPECT_NE(PMSetPageRange(settings, 0, 2), kPMNoError);
    // A format is no print settings, and the wrong kind is refused rather than misread.
    EXPECT_NE(
        PMSessionValidatePrintSettings(session, reinterpret_cast<PMPrintSettings>(format), nullptr),
        kPMNoError);

    // Retaining adds a second owner to the record, so two releases must succeed.
    EXPECT_EQ(PMRetain(settings), kPMNoError);
    EXPECT_EQ(PMRelease(settings), kPMNoError);
    EXPECT_EQ(PMRelease(settings), kPMNoError);
    EXPECT_EQ(PMRelease(format), kPMNoError);
    EXPECT_EQ(PMRelease(session), kPMNoError);
    EXPECT_NE(PMRelease(nullptr), kPMNoError);
}

}  // namespace
}  // namespace platform::mac
