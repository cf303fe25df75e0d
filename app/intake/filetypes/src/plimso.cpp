#include "app/intake/filetypes/plimso.h"

#include "app/shell/framework/platform_tools.h"

#include <atomic>
#include <cstdlib>

namespace {

// The plug-in is bound only on this toolbox version or later.
constexpr int32_t kFirstToolboxWithPlimso = 0x140;

// Bound on first use and shared by every binder. Cleared when a binder lets its bundle go:
// another binder's bundle keeps the code loaded, and the next read binds again.
std::atomic<PlimsoReadThumbnailProc> g_readThumbnail{nullptr};
std::atomic<PlimsoReadImageProc> g_readImage{nullptr};

template <typename Proc>
Proc Bind(std::atomic<Proc>& entry, qim::pc::QimLibrary bundle, const char* name) {
  if (!entry.load() && bundle) entry = reinterpret_cast<Proc>(qim::pc::QimGetProcAddress(bundle, name));
  return entry.load();
}

// Converts the plug-in's image and frees it.
qim::Picture* TakePicture(PlimsoImage* image) {
  if (!image) return nullptr;
  qim::Picture* picture = CPlimso::ConvertCGImage2QimPicture(image);
  std::free(image);
  return picture;
}

}  // namespace

CPlimso::CPlimso() {
  if (GetOSVersion() >= kFirstToolboxWithPlimso) bundle_ = qim::pc::QimLoadPlugIn("Plimso.bundle");
}

CPlimso::~CPlimso() {
  if (!bundle_) return;
  g_readThumbnail = nullptr;
  g_readImage = nullptr;
  qim::pc::QimFreeLibrary(bundle_);
}

qim::Picture* CPlimso::ReadImageThumbnail(const char* path, unsigned long maxSize) {
  const PlimsoReadThumbnailProc read = Bind(g_readThumbnail, bundle_, "ReadImageThumbnail");
  return read && path ? TakePicture(read(path, maxSize)) : nullptr;
}

qim::Picture* CPlimso::ReadImage(const char* path) {
  const PlimsoReadImageProc read = Bind(g_readImage, bundle_, "ReadImage");
  return read && path ? TakePicture(read(path)) : nullptr;
}
