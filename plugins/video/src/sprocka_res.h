// Where the plug-in finds its layouts and texts: the "UI" folder of its own bundle's
// resources, and its string table "StringVideo.aui" loaded from there. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/mac/bundle.h"
#include "qim/aui.h"
#include "qim/panel.h"

namespace sprocka {

inline constexpr int32_t kPathChars = 1024;  // layout paths, with the terminator
inline constexpr int32_t kTitleStringId = 1;

// The plug-in's bundle, set by the entry points; the main bundle stands in while it is null.
extern std::shared_ptr<const platform::mac::Bundle> g_hModule;
std::shared_ptr<const platform::mac::Bundle> PluginBundle();

// "$M\" and the absolute path of layout `name` in the bundle's "UI" resource folder into out
// (kPathChars characters); out is left as it was when there is no such file. Answers out.
char16_t* GetAuiPath(const platform::mac::Bundle* bundle, const char16_t* name, char16_t* out);
// The layout file at a path expression, or null (one reference for the caller).
qim::Ref<qim::AuiResource> CreateAUIEx(const char16_t* path);
// The root panel of that layout, or null.
qim::Ref<qim::Panel> CreateLayoutEx(const char16_t* path);
// CreateLayoutEx of layout `name` of the plug-in's bundle.
qim::Ref<qim::Panel> CreatePluginLayout(const char16_t* name);

// Loads the string table at `path` when none is loaded yet; 1 when a table is loaded
// afterwards (also the one loaded before), 0 otherwise. A loaded table stays.
int InitRes(const char16_t* path);
// Copies string `id` into buffer: at most size characters, the terminator included, never
// half of a surrogate pair. Without such a string (or table) the buffer stays as it was.
// Answers the number of characters copied.
int32_t ResLoadString(int32_t id, char16_t* buffer, int32_t size);
// The loaded table, null when none (tests).
const qim::AuiResource* StringTable();

}  // namespace sprocka
