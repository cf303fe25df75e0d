// The exports the program binds by name in the three outside pieces it hands work to: the
// video plug-in (step 13), the print-ordering library (step 14) and the Extras plug-in (menu
// commands 1 to 5 and the product version). Both sides build from this header. Nothing may be
// thrown across these calls. Words that carried addresses on the original are pointer-sized.
#pragma once

#include <cstdint>

#include "app/shared/geometry_types.h"

namespace qim {
class Panel;
class Picture;
}  // namespace qim

// --- video plug-in: <PlugIns>/Sprocka.bundle ---
// Leaving the video step (0, 1); the menu state changed (0, 1).
using VideoPanelCallback = int32_t (*)(intptr_t user, int32_t code);
using VideoMenuCallback = int32_t (*)(intptr_t user, int32_t code);
// A mosaic is ready: (0, packed DIB, crop rectangle, 1 when the pan was vertical). The DIB stays
// the plug-in's; the host may change it in place until it returns.
using VideoResultCallback = int32_t (*)(intptr_t user, char** dib, SRect32 crop, intptr_t vertical);

using InitVideoPanelProc = int32_t (*)(qim::Panel* main, qim::Panel* displayLayer, VideoPanelCallback panel,
                                       VideoMenuCallback menu, VideoResultCallback result);
using VideoProcessMessageProc = int32_t (*)(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled);
using VideoDoCommandProc = int32_t (*)(uint32_t command, intptr_t word, intptr_t lparam, int32_t& handled);
// A path of 3 characters or fewer (or null) reopens the video the plug-in had.
using EnterVideoPanelProc = int32_t (*)(char16_t* path);
using UninitVideoPanelProc = void (*)();

inline constexpr char kInitVideoPanelExport[] = "InitVideoPanel";
inline constexpr char kVideoProcessMessageExport[] = "VideoProcessMessage";
// The plug-in's un-initialisation entry carries this name.
inline constexpr char kUninitVideoPanelExport[] = "UninitOrderPanel";
inline constexpr char kVideoDoCommandExport[] = "DoCommand";
inline constexpr char kEnterVideoPanelExport[] = "EnterVideoPanel";

// --- print-ordering library: <Frameworks>/libOrdrel.so ---
// (picture reference handed back or 0, code): 0 leave for the photo step, 1 back to the result
// view, 2 back to the edit step, 3 back to the print step.
using OrderPanelCallback = int32_t (*)(intptr_t picture, int32_t code);

struct OrderFunctions {
  int32_t (*InitOrderCenter)();
  // May block until the order core has started; non-zero when the products are there.
  int32_t (*QueryProduct)();
  int32_t (*InitOrderPanel)(qim::Panel* root, OrderPanelCallback panelProc);
  int32_t (*EnterProductSetting)(qim::Picture* picture, int32_t source);
  int32_t (*EnterShoppingCart)(int32_t unused);
  int32_t (*OnlineProcessMessage)(uint32_t message, intptr_t word, intptr_t lparam, int32_t& handled);
  // Non-zero refuses closing.
  int32_t (*OnlineAskClose)();
  void (*UninitOrderPanel)();
  void (*UninitOrderCenter)();
  // Why ordering cannot work, in words naming what to mend ("the order data folder <path> is
  // read-only"), into text (capacity units, zero included); its length, 0 (an empty text) when
  // no such cause is known. Optional: a library without it tells no cause.
  int32_t (*OrderingProblem)(char16_t* text, int32_t capacity);
};

inline constexpr const char* kOrderExports[9] = {"InitOrderCenter",     "QueryProduct",      "InitOrderPanel",
                                                 "EnterProductSetting", "EnterShoppingCart", "OnlineProcessMessage",
                                                 "OnlineAskClose",      "UninitOrderPanel",  "UninitOrderCenter"};
inline constexpr char kOrderingProblemExport[] = "OrderingProblem";

// --- Extras plug-in: <PlugIns>/Extras.bundle ---
// A plug-in of this type lists its factories in its Info.plist: "CFPlugInTypes" maps the type
// to factory ids, "CFPlugInFactories" maps each factory id to the name of its export.
inline constexpr char kExtrasPlugInType[] = "D839960B-4D6E-1226-803A-0050E4C00067";
inline constexpr int32_t kExtrasVersionCapacity = 256;  // UTF-16 units of the version buffer

// The instance is a pointer to an object whose first word points to this table; every
// operation takes the instance first.
struct ExtrasInterface {
  void* reserved;                      // 0
  int32_t (*AddRef)(void* instance);   // 1
  int32_t (*Release)(void* instance);  // 2
  // The file URL of "Extras.plist" in the language folder.
  int32_t (*SetUp)(void* instance, const char* plistUrl, int32_t reserved);  // 3
  void (*Command5)(void* instance);                                          // 4
  void (*Command1)(void* instance);                                          // 5
  // Writes a zero-terminated text of at most kExtrasVersionCapacity units.
  void (*ProductVersion)(void* instance, char16_t* buffer);  // 6
  void (*Command3)(void* instance);                          // 7
  void (*Command4)(void* instance);                          // 8
  void (*Command2)(void* instance);                          // 9
};
// A factory: an instance for the type id, or null.
using ExtrasFactoryProc = void* (*)(const char* typeId);
