/*
 * Keeps print sessions, page formats and print settings as reference-counted records, and works
 * out paper and page rectangles from a format's paper, orientation and scale. Getters and setters
 * for formats and settings check the record's kind through As before they use its fields, and
 * answer with a status code. Setters may leave a combination that makes no sense; the two validate
 * calls judge a record as a whole.
 */
#include "platform/mac/printing.h"

#include <strings.h>

#include <cstdlib>
#include <utility>

namespace platform::mac {

namespace {

constexpr double kMargin = 18;  // a quarter inch on every side

// Gives null for a null object or one of another kind, so one test covers both. The kind tag is
// what makes the static_cast valid, and reading it requires that the object has not been released
// yet.
template <typename Record>
Record* As(PMObject object, PMObjectRecord::Kind kind) {
    return object && object->kind == kind ? static_cast<Record*>(object) : nullptr;
}

bool KnownOrientation(int32_t orientation) {
    return orientation == kPMPortrait || orientation == kPMLandscape;
}

}  // namespace

// Sizes are for the upright sheet in points, 72 to the inch: A4 is 210 mm wide, and 210 / 25.4 *
// 72 gives 595.28. The table lives until the process ends, so pointers from FindPaper stay good.
const std::vector<PMPaper>& PaperTable() {
    static const std::vector<PMPaper> papers{
        {"A4", 595.28, 841.89, kMargin, kMargin, kMargin, kMargin},
        {"A3", 841.89, 1190.55, kMargin, kMargin, kMargin, kMargin},
        {"Letter", 612, 792, kMargin, kMargin, kMargin, kMargin},
        {"Legal", 612, 1008, kMargin, kMargin, kMargin, kMargin},
        {"Tabloid", 792, 1224, kMargin, kMargin, kMargin, kMargin},
    };
    return papers;
}

const PMPaper* FindPaper(const std::string& name) {
    for (const PMPaper& paper : PaperTable())
        if (strcasecmp(paper.name.c_str(), name.c_str()) == 0) return &paper;
    return nullptr;
}

const PMPaper& DefaultPaperForLocale() {
    // The result is dereferenced unchecked, so both names must remain in PaperTable.
    return *FindPaper(MeasurementIsMetric() ? "A4" : "Letter");
}

// Decides by the territory of the first variable that is set and not empty. "de_DE.UTF-8" gives
// "DE" and is metric; "en_US.UTF-8" is not. With no variable set, or a name without a territory
// such as "C", the answer is false.
bool MeasurementIsMetric() {
    const char* locale = nullptr;
    for (const char* name : {"LC_ALL", "LC_MEASUREMENT", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    if (!locale) return false;
    // language[_TERRITORY][.codeset][@modifier]
    std::string text(locale);
    const size_t underscore = text.find('_');
    if (underscore == std::string::npos) return false;
    // An underscore at the very end is fine: substr then gives an empty string, which the size
    // test turns away.
    std::string territory = text.substr(underscore + 1, 2);
    if (territory.size() != 2) return false;
    return territory != "US" && territory != "LR" && territory != "MM";
}

OSStatus PMRetain(PMObject object) {
    if (!object) return kPMInvalidParameter;
    ++object->references;
    return kPMNoError;
}

OSStatus PMSessionError(PMPrintSession session) {
    return session ? session->documentError : kPMInvalidParameter;
}

// The last release deletes the record through its concrete type, so that its own members are
// destroyed. A new kind needs a case here, or its records would leak.
OSStatus PMRelease(PMObject object) {
    if (!object) return kPMInvalidParameter;
    if (--object->references > 0) return kPMNoError;
    switch (object->kind) {
        case PMObjectRecord::Kind::Session:
            delete static_cast<PMPrintSessionRecord*>(object);
            break;
        case PMObjectRecord::Kind::PageFormat:
            delete static_cast<PMPageFormatRecord*>(object);
            break;
        case PMObjectRecord::Kind::PrintSettings:
            delete static_cast<PMPrintSettingsRecord*>(object);
            break;
    }
    return kPMNoError;
}

OSStatus PMGetResolution(PMPageFormat format, PMResolution* resolution) {
    if (!As<PMPageFormatRecord>(format, PMObjectRecord::Kind::PageFormat) || !resolution)
        return kPMInvalidParameter;
    *resolution = format->resolution;
    return kPMNoError;
}

// The test is written as !(percent > 0) so that NaN is refused along with zero and negative
// values.
OSStatus PMSetScale(PMPageFormat format, double percent) {
    if (!As<PMPageFormatRecord>(format, PMObjectRecord::Kind::PageFormat) || !(percent > 0))
        return kPMInvalidParameter;
    format->scale = percent;
    return kPMNoError;
}

OSStatus PMGetScale(PMPageFormat format, double* percent) {
    if (!As<PMPageFormatRecord>(format, PMObjectRecord::Kind::PageFormat) || !percent)
        return kPMInvalidParameter;
    *percent = format->scale;
    return kPMNoError;
}

OSStatus PMSetOrientation(PMPageFormat format, int32_t orientation, bool) {
    if (!As<PMPageFormatRecord>(format, PMObjectRecord::Kind::PageFormat) ||
        !KnownOrientation(orientation))
        return kPMInvalidParameter;
    format->orientation = orientation;
    return kPMNoError;
}

OSStatus PMGetOrientation(PMPageFormat format, int32_t* orientation) {
    if (!As<PMPageFormatRecord>(format, PMObjectRecord::Kind::PageFormat) || !orientation)
        return kPMInvalidParameter;
    *orientation = format->orientation;
    return kPMNoError;
}

// The origin is the corner of the printable area, so the paper's top and left edges come out
// negative. The order is top, left, bottom, right. A4 upright at 100 percent gives -18, -18,
// 823.89, 577.28.
OSStatus PMGetAdjustedPaperRect(PMPageFormat format, PMRect* rect) {
    if (!As<PMPageFormatRecord>(format, PMObjectRecord::Kind::PageFormat) || !rect ||
        !(format->scale > 0))
        return kPMInvalidParameter;
    const PMPaper& p = format->paper;
    // Landscape turns the sheet a quarter to the left: its left margin becomes the bottom one.
    const bool landscape = format->orientation == kPMLandscape;
    const double width = landscape ? p.height : p.width, height = landscape ? p.width : p.height;
    const double left = landscape ? p.marginTop : p.marginLeft,
                 top = landscape ? p.marginRight : p.marginTop;
    // A smaller scale makes the sheet larger in drawing units: at 50 percent the factor is 2, and
    // the 18 point margin becomes 36.
    const double factor = 100.0 / format->scale;
    *rect = {-top * factor, -left * factor, (height - top) * factor, (width - left) * factor};
    return kPMNoError;
}

// The printable area starts at 0, 0 and ends where the far margins begin. For A4 upright at 100
// percent, bottom is 823.89 - 18 = 805.89 and right is 577.28 - 18 = 559.28.
OSStatus PMGetAdjustedPageRect(PMPageFormat format, PMRect* rect) {
    PMRect paper;
    // This call also checks the format and its scale, so the lines below may use both without
    // further tests.
    if (const OSStatus status = PMGetAdjustedPaperRect(format, &paper)) return status;
    const PMPaper& p = format->paper;
    const bool landscape = format->orientation == kPMLandscape;
    const double right = landscape ? p.marginBottom : p.marginRight,
                 bottom = landscape ? p.marginLeft : p.marginBottom;
    const double factor = 100.0 / format->scale;
    *rect = {0, 0, paper.bottom - bottom * factor, paper.right - right * factor};
    return kPMNoError;
}

OSStatus PMSessionValidatePageFormat(PMPrintSession session, PMPageFormat format, bool* changed) {
    // Bad records are reported and not repaired, so changed remains false on each path.
    if (changed) *changed = false;
    if (!As<PMPrintSessionRecord>(session, PMObjectRecord::Kind::Session))
        return kPMInvalidParameter;
    if (!As<PMPageFormatRecord>(format, PMObjectRecord::Kind::PageFormat))
        return kPMInvalidPageFormat;
    // The paper is known by its name alone; its measurements are not compared with the table.
    if (!FindPaper(format->paper.name) || !KnownOrientation(format->orientation) ||
        !(format->scale > 0) || !(format->resolution.hRes > 0) || !(format->resolution.vRes > 0))
        return kPMInvalidPageFormat;
    return kPMNoError;
}

OSStatus PMSessionValidatePrintSettings(PMPrintSession session, PMPrintSettings settings,
                                        bool* changed) {
    if (changed) *changed = false;
    if (!As<PMPrintSessionRecord>(session, PMObjectRecord::Kind::Session))
        return kPMInvalidParameter;
    if (!As<PMPrintSettingsRecord>(settings, PMObjectRecord::Kind::PrintSettings))
        return kPMInvalidPrintSettings;
    if (settings->firstPage < 1 || settings->lastPage < settings->firstPage || settings->copies < 1)
        return kPMInvalidPrintSettings;
    return kPMNoError;
}

// Both ends are checked before either is stored, so a refused range leaves the old one whole.
OSStatus PMSetPageRange(PMPrintSettings settings, uint32_t first, uint32_t last) {
    if (!As<PMPrintSettingsRecord>(settings, PMObjectRecord::Kind::PrintSettings) || first < 1 ||
        last < first)
        return kPMInvalidParameter;
    settings->firstPage = first;
    settings->lastPage = last;
    return kPMNoError;
}

// The last page is not compared, because the two ends may be set one after the other. Going from
// 1-3 to 5-9 passes through 5-3, which PMSessionValidatePrintSettings would refuse until the last
// page follows.
OSStatus PMSetFirstPage(PMPrintSettings settings, uint32_t first, bool) {
    if (!As<PMPrintSettingsRecord>(settings, PMObjectRecord::Kind::PrintSettings) || first < 1)
        return kPMInvalidParameter;
    settings->firstPage = first;
    return kPMNoError;
}

OSStatus PMSetLastPage(PMPrintSettings settings, uint32_t last, bool) {
    if (!As<PMPrintSettingsRecord>(settings, PMObjectRecord::Kind::PrintSettings))
        return kPMInvalidParameter;
    settings->lastPage = last;
    return kPMNoError;
}

OSStatus PMSetJobName(PMPrintSettings settings, const std::string& name) {
    if (!As<PMPrintSettingsRecord>(settings, PMObjectRecord::Kind::PrintSettings))
        return kPMInvalidParameter;
    settings->jobName = name;
    return kPMNoError;
}

OSStatus PMSessionCreatePrinterList(PMPrintSession session, std::vector<std::u16string>* printers,
                                    int32_t* currentIndex) {
    if (!As<PMPrintSessionRecord>(session, PMObjectRecord::Kind::Session) || !printers ||
        !currentIndex)
        return kPMInvalidParameter;
    // A session without printers is an error, and neither output is written then.
    if (session->printers.empty()) return kPMInvalidParameter;
    *printers = session->printers;
    *currentIndex = session->currentPrinter;
    return kPMNoError;
}

}  // namespace platform::mac
