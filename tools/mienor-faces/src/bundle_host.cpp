/*
 * Loads the component's shared library out of a bundle folder, creates one component object
 * through its exported factory function and uses it to search photos. Load must succeed before
 * FindFaces, which uses the object without checking it. Each search opens a picture, converts it,
 * detects faces and, if asked, eyes, and copies the results out before the component's objects are
 * released.
 */
#include "bundle_host.h"

#include <dlfcn.h>

#include <chrono>
#include <filesystem>

#include "qim/picture/picture.h"
#include "tarvel/tvl_class_factory.h"

namespace mienorfaces {

namespace {

using namespace Tarvel;

// Holds one reference the component handed out.
template <class T>
struct Held {
  T* p = nullptr;
  ~Held() {
    if (p) p->Release();
  }
};

}  // namespace

MienorBundle::~MienorBundle() {
  // The object's code lives in the library, so it must be released before dlclose.
  if (mienor_) mienor_->Release();
  // The bundle tells whether it may go; Mienor never may.
  auto canUnload = library_ ? reinterpret_cast<MyDllCanUnloadNowProc>(dlsym(library_, "MyDllCanUnloadNow")) : nullptr;
  if (canUnload && canUnload() == TVL_S_OK) dlclose(library_);
}

// On failure after dlopen the library handle is kept, and the destructor deals with it.
bool MienorBundle::Load(const std::string& bundlePath, std::string& error) {
  const std::string file = bundlePath + "/Contents/MacOS/Mienor.so";
  library_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    error = "cannot load " + file + ": " + dlerror();
    return false;
  }
  auto create = reinterpret_cast<MyDllGetClassObjectProc>(dlsym(library_, "MyDllGetClassObject"));
  // The two identifiers are exported data, so dlsym gives their addresses and they are
  // dereferenced for the call.
  const auto* classId = static_cast<const TVL_GUID*>(dlsym(library_, "CLSID_TvlMienor"));
  const auto* interfaceId = static_cast<const TVL_GUID*>(dlsym(library_, "IID_ITvlMienor"));
  void* object = nullptr;
  if (!create || !classId || !interfaceId || create(*classId, *interfaceId, &object) != TVL_S_OK || !object) {
    error = "the bundle made no face-analysis component";
    return false;
  }
  mienor_ = static_cast<ITvlMienor*>(object);
  return true;
}

PhotoResult MienorBundle::FindFaces(const std::string& path, int32_t orientation, bool eyes) {
  PhotoResult out;
  qim::Ref<qim::Picture> picture(qim::Picture::Create());
  if (const int code = picture->Open(path, {})) {
    out.error = code;
    out.message = "cannot open " + path;
    return out;
  }
  // The clock starts after the picture is opened, so opening it is not part of the reported time.
  const auto start = std::chrono::steady_clock::now();
  Held<ITvlFaceImgInfo> image;
  Held<ITvlFaceInfoSet> faces;
  // Goes in as the requested orientation and is passed by address, so DetectFace can change it.
  // The eye search and every reported face use the value it leaves.
  auto code = FT_FaceOrientCode(orientation);
  TvlResult result = mienor_->ConvertQimPic(picture.get(), FT_PIXEL_YUYV, &image.p);
  if (result == TVL_S_OK) result = mienor_->DetectFace(image.p, &faces.p, &code);
  if (result == TVL_S_OK && faces.p && eyes) result = mienor_->DetectEyes(image.p, code, &faces.p);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (result != TVL_S_OK) {
    out.error = result;
    out.message = "the component could not search " + path;
    return out;
  }
  const unsigned count = faces.p ? faces.p->GetFaceInfoCount() : 0;
  for (unsigned i = 0; i < count; ++i) {
    const FT_FACEINFO& f = *faces.p->GetFaceInfoByIndex(i);
    // The rectangle's edges are inclusive: left 10 and right 29 make a width of 20.
    FoundFace found{f.face.left, f.face.top, f.face.right - f.face.left + 1, f.face.bottom - f.face.top + 1, code};
    // The eye centres stay (0, 0) for a face whose eyes were not found.
    found.eyes = eyes && (f.leftEye.x || f.leftEye.y || f.rightEye.x || f.rightEye.y);
    found.leftEye = f.leftEye;
    found.rightEye = f.rightEye;
    out.faces.push_back(found);
  }
  return out;
}

std::string DefaultBundlePath() {
  std::error_code error;
  // The path starts from the program's own location, so the result does not depend on the current
  // folder. It is empty when the link cannot be read.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return (self.parent_path() / MIENOR_BUNDLE_FROM_HOST).lexically_normal().string();
}

}  // namespace mienorfaces
