// The folders Ordrel writes to and reads its layouts from, and the loading of its layouts.
// Paths are UTF-16 in buffers of kPathChars units (zero included); main thread.
#pragma once

#include <cstdint>

#include "platform/mac/bundle.h"
#include "qim/panel.h"

namespace ordrel {

inline constexpr int kPathChars = 1024;

// <user Application Support>/Zovanta/Quillora/OrgStore, made when missing: the uncropped
// pictures of cart items. Copied into out when it is given (and out returned), else the
// cached buffer is returned. Null when a folder cannot be made; nothing is cached then.
const char16_t* GetOrgStorePath(char16_t* out);
// <user Application Support>/Zovanta/Quillora/Upload, made when missing: the upload copies.
// Same rules as GetOrgStorePath.
const char16_t* GetUploadPath(char16_t* out);

// <main bundle resources>/UI/OrdrelUI into out; 1, or 0 for a null out or a path that does
// not fit. The bundle argument is not used.
int GetOrdrelUIPath(const platform::mac::Bundle* bundle, char16_t* out);
// "$M\" and the path of the resource `name` in UI/OrdrelUI of the bundle (the main bundle when
// null) into out; out unchanged when there is no such file. Returns out.
char16_t* GetAuiPathforAppFrameWk(const platform::mac::Bundle* bundle, const char16_t* name, char16_t* out);
// The root panel of layout `name` in `folder`, with one reference for the caller, built with
// Ordrel's string table; null for a null name or a layout that does not load.
qim::Ref<qim::Panel> LoadAui(const char16_t* folder, const char16_t* name);
// Loads layout `name` of the order UI folder and puts it at the end of parent, filling it
// (both anchors 3); the root, or null for a null parent or a layout that does not load.
qim::Ref<qim::Panel> PlaceOrderLayout(qim::Panel* parent, const char16_t* name);
// The reference of the application's cursor resources: the toolkit's cursor set stands in
// for the resource file, so this is 1 once the main bundle is known, else 0.
int32_t InitQUVMacRes();

}  // namespace ordrel
