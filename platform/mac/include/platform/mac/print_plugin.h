// The print plug-in "Print.bundle": a plug-in module whose Info.plist names its factories
// (CFPlugInFactories: factory id -> exported function) and the factories of each plug-in
// type (CFPlugInTypes: type id -> factory ids). A factory is called with the type id and
// answers an instance: a pointer to a pointer to the operation table below.
#pragma once

#include <cstdint>

#include "platform/mac/page_context.h"
#include "platform/mac/printing.h"

namespace platform::mac {

inline constexpr const char* kPrintPlugInTypeId = "D736950A-4D6E-1226-803A-0050E4C00067";
// The destination that writes a PDF file instead of printing; always the last one offered.
inline constexpr const char16_t* kPdfFileDestination = u"PDF file";

// The host's dialogs, handed to the plug-in through entry 6 (the plug-in has no toolkit of its
// own). Both answer 0 when the user confirmed. The print dialog may change the current
// destination and, for "PDF file", must set the settings' output file.
struct PrintDialogHost {
    void* data = nullptr;
    OSStatus (*Print)(void* data, PMPrintSession session, PMPrintSettings settings,
                      PMPageFormat format) = nullptr;
    OSStatus (*PageSetup)(void* data, PMPrintSession session, PMPageFormat format) = nullptr;
};

struct PrintPlugInInterface;
using PrintPlugInInstance = PrintPlugInInterface**;

// Table entries by place; the unused places keep the table's shape. Without a dialog host
// the print dialog confirms what the settings already hold and page setup changes nothing.
struct PrintPlugInInterface {
    void* reserved0;
    void* reserved1;
    void (*Release)(PrintPlugInInstance self);                   // 2
    PMPrintSession (*Session)(PrintPlugInInstance self);         // 3, borrowed
    PMPrintSettings (*PrintSettings)(PrintPlugInInstance self);  // 4, one reference
    PMPageFormat (*PageFormat)(PrintPlugInInstance self);        // 5, one reference
    void (*SetDialogHost)(PrintPlugInInstance self, const PrintDialogHost* host);  // 6, copied
    void* reserved7;
    void* reserved8;
    void* reserved9;
    void* reserved10;
    OSStatus (*PrintDialog)(PrintPlugInInstance self, PMPrintSettings,
                            PMPageFormat);                                // 11, 0 = confirmed
    OSStatus (*PageSetupDialog)(PrintPlugInInstance self, PMPageFormat);  // 12, 0 = confirmed
    int16_t (*BeginDocument)(PrintPlugInInstance self, PMPrintSettings, PMPageFormat);  // 13
    OSStatus (*BeginPage)(PrintPlugInInstance self, PMPageFormat);                      // 14
    OSStatus (*PageContext)(PrintPlugInInstance self, CGContextRef* context);           // 15
    void (*EndPage)(PrintPlugInInstance self);                                          // 16
    void (*EndDocument)(PrintPlugInInstance self);                                      // 17
};

}  // namespace platform::mac
