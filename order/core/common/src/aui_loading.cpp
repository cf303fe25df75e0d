/*
 * Loads layout files named by UTF-16 paths and locates them in a bundle's resources.
 */
#include "order/common/aui_loading.h"

#include <string>

#include "platform/mac/bundle.h"
#include "qim/file_manager.h"
#include "qim/pc/utf.h"
#include "qlog/log.h"

qim::AuiResource* CreateAUI(const char16_t* path) {
  if (!path) return nullptr;
  const std::string file = qim::FileManager().Resolve(qim::pc::ToUtf8(path));
  if (file.empty()) return nullptr;
  return qim::AuiResource::LoadFile(file).Detach();
}

qim::Panel* CreateLayout(const char16_t* path) {
  // Adopt takes over the reference that CreateAUI gave up with Detach, so the resource is released
  // on return; the panel leaves detached, for the caller to own.
  qim::Ref<qim::AuiResource> resource = qim::Ref<qim::AuiResource>::Adopt(CreateAUI(path));
  if (!resource) return nullptr;
  return resource->CreateLayout().Detach();
}

char16_t* GetAuiPath(const char16_t* name, char16_t* out, const char16_t* bundleId, std::size_t capacity) {
  if (!name || !out) return out;
  const std::string identifier = qim::pc::ToUtf8(bundleId ? bundleId : kCartaneBundleIdentifier);
  std::shared_ptr<const platform::mac::Bundle> bundle = platform::mac::BundleWithIdentifier(identifier);
  if (!bundle) return out;
  qlog::Debug("order resources: %s", bundle->resourcesFolder().c_str());

  const std::string utf8Name = qim::pc::ToUtf8(name);
  std::string file = bundle->findResource(utf8Name, "aui", "UI");
  if (file.empty()) file = bundle->findResource(utf8Name + ".aui", "", "UI");
  if (file.empty()) return out;

  const std::u16string expression = u"$M\\" + qim::pc::ToUtf16(file);
  // The added unit is for the terminator: a text of 10 units needs a capacity of 11. As on the
  // other early returns, out keeps its old content, and the returned pointer is the same either
  // way.
  if (expression.size() + 1 > capacity) return out;
  expression.copy(out, expression.size());
  out[expression.size()] = 0;
  return out;
}
