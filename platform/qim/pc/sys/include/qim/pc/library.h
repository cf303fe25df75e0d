// Loading plug-in bundles: dlopen of the shared object in <bundle>/Contents/MacOS and
// lookup of its exports on the plug-in's own handle (local binding, so two plug-ins
// with equal export names never meet).
//
// Only two places are trusted to hold code: the application's PlugIns folder, whose
// bundles load by exact name, and the local Application Support folder, where outside
// components are installed for all users. Any other path is refused.
#pragma once

#include <string>
#include <string_view>

namespace qim::pc {

struct QimLibraryRecord;
using QimLibrary = QimLibraryRecord*;

// `bundlePath` is the absolute path of a bundle folder (".../PlugIns/Sprocka.bundle").
// Null when the path is refused, the bundle has no shared object, or dlopen fails;
// QimLastLibraryError() then says why.
QimLibrary QimLoadLibrary(const char16_t* bundlePath);
QimLibrary QimLoadLibrary(const std::string& utf8BundlePath);
// The bundle named exactly `bundleName` ("Solvik.bundle") in the application's PlugIns folder.
QimLibrary QimLoadPlugIn(std::string_view bundleName);
// The export `name` of this library only; null when absent.
void* QimGetProcAddress(QimLibrary library, const char* name);
// Unloads; false for a null handle or when dlclose fails.
bool QimFreeLibrary(QimLibrary library);
// Why the last load on this thread failed.
std::string QimLastLibraryError();

}  // namespace qim::pc
