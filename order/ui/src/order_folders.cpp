/*
 * Finds the folders ordering works in and turns layout files into panels. The store folders are
 * made under the user's Application Support and cached, while the interface files are looked up in
 * the app bundle. PlaceOrderLayout joins the two halves of the layout work: it gets the bundle
 * folder, has LoadAui build the panel with the current string table, and hangs it into a parent.
 * Output buffers are taken to hold kPathChars units.
 */
#include "ordrel/order_folders.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "ordrel/order_strings.h"
#include "platform/mac/bundle.h"
#include "platform/mac/folders.h"
#include "qim/file_manager.h"
#include "qim/pc/utf.h"

namespace ordrel {
namespace fs = std::filesystem;

namespace {

bool CopyPathOut(const std::u16string& text, char16_t* out) {
  // A text of exactly kPathChars units is refused too, since the terminator needs the last place.
  // On refusal the buffer is left as it was.
  if (!out || text.size() >= size_t(kPathChars)) return false;
  text.copy(out, text.size());
  out[text.size()] = 0;
  return true;
}

// Makes each missing level of <user Application Support>/Zovanta/Quillora/<leaf>; the path,
// or "" when a level cannot be made.
std::string MakeStoreFolder(const char* leaf) {
  std::string path = platform::mac::FindFolder(platform::mac::FolderKind::UserApplicationSupport, true);
  if (path.empty()) return {};
  for (const char* level : {"Zovanta", "Quillora", leaf}) {
    path += '/';
    path += level;
    std::error_code ec;
    fs::create_directory(path, ec);
    // The check decides, not the result of create_directory: a folder that was already there is
    // fine, while a plain file of that name ends the attempt.
    if (!fs::is_directory(path, ec)) return {};
  }
  return path;
}

// A folder path cached after its first success; a failure is tried again next time.
struct CachedFolder {
  const char* leaf;
  char16_t path[kPathChars] = {};

  // With no buffer the caller gets a pointer to the cache itself, which stays valid because the
  // callers' CachedFolder objects are static. With a buffer the path is copied and the buffer
  // returned. Null means the folder could not be made or its path is too long; path[0] is then
  // still 0, which is what makes the next call try again.
  const char16_t* Get(char16_t* out) {
    if (!path[0]) {
      const std::string made = MakeStoreFolder(leaf);
      if (made.empty() || !CopyPathOut(qim::pc::ToUtf16(made), path)) return nullptr;
    }
    if (!out) return path;
    CopyPathOut(path, out);
    return out;
  }
};

}  // namespace

const char16_t* GetOrgStorePath(char16_t* out) {
  static CachedFolder folder{"OrgStore"};
  return folder.Get(out);
}

const char16_t* GetUploadPath(char16_t* out) {
  static CachedFolder folder{"Upload"};
  return folder.Get(out);
}

int GetOrdrelUIPath(const platform::mac::Bundle*, char16_t* out) {
  if (!out) return 0;
  const auto bundle = platform::mac::MainBundle();
  if (!bundle) return 0;
  return CopyPathOut(qim::pc::ToUtf16(bundle->resourcesFolder() + "/UI/OrdrelUI"), out) ? 1 : 0;
}

// The buffer comes back untouched when the resource is not found, so a caller can put a fallback
// in it first, as MessageBoxLayout does. A null bundle means the main one.
char16_t* GetAuiPathforAppFrameWk(const platform::mac::Bundle* bundle, const char16_t* name, char16_t* out) {
  if (!name || !out) return out;
  // Keeps the main bundle alive while the raw pointer below is in use.
  const auto main = bundle ? nullptr : platform::mac::MainBundle();
  const platform::mac::Bundle* where = bundle ? bundle : main.get();
  if (!where) return out;
  const std::string found = where->findResource(qim::pc::ToUtf8(name), "", "UI/OrdrelUI");
  if (found.empty()) return out;
  CopyPathOut(u"$M\\" + qim::pc::ToUtf16(found), out);
  return out;
}

qim::Ref<qim::Panel> LoadAui(const char16_t* folder, const char16_t* name) {
  if (!folder || !name) return {};
  auto files = qim::MakeRef<qim::FileManager>();
  const std::string fileName = qim::pc::ToUtf8(name);
  files->AddAui(qim::pc::ToUtf8(folder) + "/" + fileName);
  qim::Ref<qim::AuiResource> layout = files->Open(fileName);
  // The layout is held by its own reference, so the file manager can be emptied before the layout
  // is used.
  files->Clear();
  if (!layout) return {};
  return layout->CreateLayout(StringTable());
}

qim::Ref<qim::Panel> PlaceOrderLayout(qim::Panel* parent, const char16_t* name) {
  char16_t folder[kPathChars] = {};
  if (!parent || !GetOrdrelUIPath(nullptr, folder)) return {};
  qim::Ref<qim::Panel> layout = LoadAui(folder, name);
  if (!layout) return {};
  layout->InsertInto(parent, -1);
  layout->SetAnchor(3);
  layout->SetAnchor2(3);
  return layout;
}

int32_t InitQUVMacRes() {
  return platform::mac::MainBundle() ? 1 : 0;
}

}  // namespace ordrel
