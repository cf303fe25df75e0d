// A media service with the creation export and the interface of the real one: the browser's
// folder and selection come from the test, and each call the photo step makes is recorded.
#include <string>

#include "test_hooks.h"

namespace {

void Record(const std::string& call) {
  BindingsTestRecord(("solvik:" + call).c_str());
}

// Calls back on the caller's thread, once per path in list order, before it returns the count. The
// pointers belong to the fixture's strings, so a callback must copy what it wants to keep and must
// not change the list.
int32_t Enumerate(const std::vector<std::u16string>& paths, solvik::MediaPathCallback callback, void* user) {
  for (const std::u16string& path : paths) callback(path.c_str(), user);
  return static_cast<int32_t>(paths.size());
}

class FakeService final : public solvik::IDRMediaService {
 public:
  // Refuses without writing to the out parameter; the service is obtained through the creation
  // export instead.
  int32_t QueryInterface(const solvik::GUID&, void**) override { return solvik::DR_E_NOINTERFACE; }
  int32_t AddRef() override { return ++references_; }
  int32_t Release() override {
    Record("Release");
    // The count is kept in a local because the object, and with it the member, is gone after the
    // delete.
    const int32_t left = --references_;
    if (left == 0) delete this;
    return left;
  }
  int32_t InitMediaService(qim::Window* window, const char16_t*, int32_t) override {
    Record(window ? "InitMediaService" : "InitMediaService without window");
    // A test sets 0 here to play a browser that does not start.
    return BindingsTestMedia()->initResult;
  }
  int32_t UninitMediaService() override { return 0; }
  int32_t Show(bool show) override {
    Record(show ? "Show 1" : "Show 0");
    return 1;
  }
  int32_t GetSelectedPictures(solvik::MediaPathCallback callback, void* user) override {
    return Enumerate(BindingsTestMedia()->selection, callback, user);
  }
  int32_t GetFolderPicturesInSort(solvik::MediaPathCallback callback, void* user) override {
    return Enumerate(BindingsTestMedia()->folder, callback, user);
  }
  void SetDisplayDbClickRoute(solvik::MediaDbClickRoute route, void* user) override {
    Record("SetDisplayDbClickRoute");
    // Kept so that a test can play the double click itself by calling the route with the stored
    // user pointer.
    BindingsTestMedia()->route = route;
    BindingsTestMedia()->routeUser = user;
  }
  int32_t AddRating(const char16_t*, Tarvel::TVL_RATING_TYPE2) override { return 0; }
  int32_t QueryRating(const char16_t*, Tarvel::TVL_RATING_TYPE2*) override { return 0; }
  void LoadMediaService(qim::Panel* panel) override {
    Record(panel ? "LoadMediaService" : "LoadMediaService without panel");
  }
  void RegisterMediaDragTarget(Tarvel::ITvlDropTarget*, int32_t) override {}
  int32_t QueryFileID(const char16_t*) override { return 0; }
  int32_t AllowInsertToLibrary(const char16_t*) override { return 0; }
  int32_t PostEvent(uint32_t, uint32_t, int32_t) override { return 0; }
  int32_t SendEvent(uint32_t, uint32_t, int32_t) override { return 0; }
  int32_t GetDragDropFormat() override { return 0; }
  int32_t GetThumbnailInfo(solvik::MediaThumbnailCallback, void*) override { return 0; }
  int32_t RegisterSetSelectedCallBack() override {
    Record("RegisterSetSelectedCallBack");
    return 1;
  }
  void SelectFiles(const char16_t* paths, int32_t flag) override {
    Record("SelectFiles " + std::to_string(flag));
    // Replaces the previous list, so `selected` holds just the latest call's files, and stays
    // empty after a null pointer or an empty list.
    std::vector<std::u16string>& selected = BindingsTestMedia()->selected;
    selected.clear();
    // The list is a run of zero-terminated strings closed by an empty one. For "ab", "c" and the
    // closing zero, p moves by 3 and then by 2 and stops at the empty string.
    for (const char16_t* p = paths; p && *p; p += selected.back().size() + 1) selected.emplace_back(p);
  }
  void ClosePreviewTips() override { Record("ClosePreviewTips"); }
  int32_t SetGategory(int32_t category) override {
    Record("SetGategory " + std::to_string(category));
    return 0;
  }
  int32_t SetFolder(const char16_t* folder) override {
    std::string text;
    // Keeps the low byte of each unit, which reproduces ASCII paths as they are. A null folder
    // leaves the text empty.
    for (const char16_t* c = folder; c && *c; ++c) text.push_back(char(*c));
    Record("SetFolder " + text);
    return 0;
  }

 private:
  // Private, so outside code cannot delete the service and has to go through Release.
  ~FakeService() = default;
  // Starts at one: this is the reference CoCreateDRObject hands to its caller, who gives it back
  // with Release.
  int32_t references_ = 1;
};

}  // namespace

// Both the class and the interface id must match; otherwise `out` stays unwritten and an error
// code comes back. The new object is converted to the interface before it becomes a void pointer,
// so the caller can cast the address straight back to that interface.
extern "C" __attribute__((visibility("default"))) int32_t CoCreateDRObject(const solvik::GUID& classId,
                                                                           const solvik::GUID& interfaceId,
                                                                           void** out) {
  if (!out) return solvik::DR_E_POINTER;
  if (!(classId == solvik::CLSID_MediaService) || !(interfaceId == solvik::IID_IDRMediaService))
    return solvik::DR_E_NOINTERFACE;
  *out = static_cast<solvik::IDRMediaService*>(new FakeService());
  return solvik::DR_S_OK;
}
