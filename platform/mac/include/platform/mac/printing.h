// Printing: the print session, page format and print settings a print plug-in hands out,
// the page drawing context it gives for each sheet, and the calls that read and change them.
//
// Units: the page format draws at 72 units per inch (points). The adjusted paper rectangle is
// the whole sheet relative to the printable area's top-left corner, so its left and top are the
// negated margins; the adjusted page rectangle is the printable area (0, 0, width, height),
// enlarged by 100 / scale percent. Orientation swaps the paper's sides.
//
// Objects come from the plug-in with one reference; PMRelease drops it. Release them before the
// plug-in that made them is unloaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform::mac {

using OSStatus = int32_t;
inline constexpr OSStatus kPMNoError = 0;
inline constexpr OSStatus kPMInvalidParameter = -50;
inline constexpr OSStatus kPMInvalidPageFormat = -30871;
inline constexpr OSStatus kPMInvalidPrintSettings = -30872;
inline constexpr OSStatus kPMCancel = 128;  // what the dialogs answer when the user cancels

inline constexpr int32_t kPMPortrait = 1;
inline constexpr int32_t kPMLandscape = 2;

struct PMRect {
    double top = 0, left = 0, bottom = 0, right = 0;
};
struct PMResolution {
    double hRes = 72, vRes = 72;
};

// A paper of the table: name, size in portrait (points) and the printer's margins (points).
struct PMPaper {
    std::string name;
    double width = 0, height = 0;
    double marginLeft = 0, marginTop = 0, marginRight = 0, marginBottom = 0;
};
// A4, A3, Letter, Legal, Tabloid, in that order, each with 18-point (quarter-inch) margins.
const std::vector<PMPaper>& PaperTable();
// The table entry of that name (compared without case); null when unknown.
const PMPaper* FindPaper(const std::string& name);
// A4 when the measurement setting is metric, else Letter.
const PMPaper& DefaultPaperForLocale();

// True when the locale's measurement setting is metric: the territory of LC_ALL, else
// LC_MEASUREMENT, else LANG is anything but the United States, Liberia or Myanmar. A locale
// without a territory ("C", "POSIX", unset) is not metric.
bool MeasurementIsMetric();

struct PMObjectRecord {
    enum class Kind { Session, PageFormat, PrintSettings } kind;
    int32_t references = 1;
    explicit PMObjectRecord(Kind k) : kind(k) {}
};

struct PMPrintSessionRecord : PMObjectRecord {
    PMPrintSessionRecord() : PMObjectRecord(Kind::Session) {}
    std::vector<std::u16string> printers;  // destinations in the order offered
    int32_t currentPrinter = -1;           // index into printers, -1 without any
    // Why the last document could not be written (a write error code of write_errors.h), 0
    // when it was; set by the print plug-in at the end of a document.
    OSStatus documentError = 0;
};
struct PMPageFormatRecord : PMObjectRecord {
    PMPageFormatRecord() : PMObjectRecord(Kind::PageFormat) {}
    PMPaper paper;
    int32_t orientation = kPMPortrait;
    double scale = 100;  // percent
    PMResolution resolution;
};
struct PMPrintSettingsRecord : PMObjectRecord {
    PMPrintSettingsRecord() : PMObjectRecord(Kind::PrintSettings) {}
    uint32_t firstPage = 1, lastPage = 0xFFFFFFFF;
    std::string jobName;
    std::string outputFile;  // chosen in the print dialog for the "PDF file" destination
    int32_t copies = 1;
};

using PMObject = PMObjectRecord*;
using PMPrintSession = PMPrintSessionRecord*;
using PMPageFormat = PMPageFormatRecord*;
using PMPrintSettings = PMPrintSettingsRecord*;

// Drops one reference; the object goes with the last. Null is an error.
// The session's last document error (documentError above); kPMInvalidParameter without one.
OSStatus PMSessionError(PMPrintSession session);
OSStatus PMRelease(PMObject object);
OSStatus PMRetain(PMObject object);

OSStatus PMGetResolution(PMPageFormat format, PMResolution* resolution);
OSStatus PMSetScale(PMPageFormat format, double percent);  // above 0
OSStatus PMGetScale(PMPageFormat format, double* percent);
OSStatus PMSetOrientation(PMPageFormat format, int32_t orientation,
                          bool lock);  // kPMPortrait / kPMLandscape
OSStatus PMGetOrientation(PMPageFormat format, int32_t* orientation);
OSStatus PMGetAdjustedPageRect(PMPageFormat format, PMRect* rect);
OSStatus PMGetAdjustedPaperRect(PMPageFormat format, PMRect* rect);

// Checks the object against the session: a known paper, a valid orientation and scale; a
// page range that starts at 1 or later and does not end before it. `changed` (may be null)
// tells whether anything was put right; nothing is.
OSStatus PMSessionValidatePageFormat(PMPrintSession session, PMPageFormat format, bool* changed);
OSStatus PMSessionValidatePrintSettings(PMPrintSession session, PMPrintSettings settings,
                                        bool* changed);

OSStatus PMSetPageRange(PMPrintSettings settings, uint32_t first, uint32_t last);
OSStatus PMSetFirstPage(PMPrintSettings settings, uint32_t first, bool lock);
OSStatus PMSetLastPage(PMPrintSettings settings, uint32_t last, bool lock);
OSStatus PMSetJobName(PMPrintSettings settings, const std::string& name);

// The session's printer names and the index of the current one; an error when there is none.
OSStatus PMSessionCreatePrinterList(PMPrintSession session, std::vector<std::u16string>* printers,
                                    int32_t* currentIndex);

}  // namespace platform::mac
