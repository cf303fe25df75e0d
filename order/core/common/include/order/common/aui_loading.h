// Layout files of the order windows: finding them in a bundle and loading
// them through the toolkit.
#pragma once

#include <cstddef>

#include "qim/aui.h"
#include "qim/panel.h"

// The order core's own bundle, searched when no other bundle is named.
inline constexpr char16_t kCartaneBundleIdentifier[] = u"com.Zovanta.Cartane";

// The layout resource of a path expression ("$M\" followed by an absolute
// path, or an absolute path), with one reference for the caller; null when the
// path is null, names no file or the file is not a valid layout file.
qim::AuiResource* CreateAUI(const char16_t* path);
// The root panel of that layout, with one reference for the caller, or null.
qim::Panel* CreateLayout(const char16_t* path);

// Writes "$M\" and the absolute path of the layout `name` (type "aui" in the
// bundle's "UI" resource folder, else the file "name.aui" there) into out,
// which holds capacity characters; the bundle is the one with identifier
// bundleId, or the order core's own when null. Out is left as it was when
// nothing is found or the path does not fit. Answers out.
char16_t* GetAuiPath(const char16_t* name, char16_t* out, const char16_t* bundleId, std::size_t capacity);
