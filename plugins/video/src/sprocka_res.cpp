/*
 * Turns layout names into loaded layouts and string ids into text. A name is looked up in the
 * bundle by GetAuiPath, resolved and loaded by CreateAUIEx, then built into panels by
 * CreateLayoutEx. The bundle pointer and one string table are shared state, and InitRes must run
 * before texts can be read.
 */
#include "sprocka_res.h"

#include <string>

#include "qim/file_manager.h"
#include "qim/pc/utf.h"
#include "qim/text_controls.h"

namespace sprocka {

std::shared_ptr<const platform::mac::Bundle> g_hModule;

namespace {

qim::Ref<qim::AuiResource>& Table() {
  static qim::Ref<qim::AuiResource> table;
  return table;
}

}  // namespace

std::shared_ptr<const platform::mac::Bundle> PluginBundle() {
  return g_hModule ? g_hModule : platform::mac::MainBundle();
}

char16_t* GetAuiPath(const platform::mac::Bundle* bundle, const char16_t* name, char16_t* out) {
  if (!bundle || !name || !out) return out;
  const std::string file = bundle->findResource(qim::pc::ToUtf8(name), "", "UI");
  // Callers pass a zeroed buffer, so a missing file leaves them an empty path.
  if (file.empty()) return out;
  const std::u16string expression = u"$M\\" + qim::pc::ToUtf16(file);
  // A path that does not fit with its terminator is given up whole, never cut.
  if (expression.size() >= size_t(kPathChars)) return out;
  expression.copy(out, expression.size());
  out[expression.size()] = 0;
  return out;
}

qim::Ref<qim::AuiResource> CreateAUIEx(const char16_t* path) {
  if (!path) return nullptr;
  const std::string file = qim::FileManager().Resolve(qim::pc::ToUtf8(path));
  if (file.empty()) return nullptr;
  return qim::AuiResource::LoadFile(file);
}

qim::Ref<qim::Panel> CreateLayoutEx(const char16_t* path) {
  qim::Ref<qim::AuiResource> layout = CreateAUIEx(path);
  // The layout is handed the string table as it is now, null before InitRes.
  return layout ? layout->CreateLayout(Table().get()) : nullptr;
}

qim::Ref<qim::Panel> CreatePluginLayout(const char16_t* name) {
  char16_t path[kPathChars] = {};
  const auto bundle = PluginBundle();
  GetAuiPath(bundle.get(), name, path);
  return CreateLayoutEx(path);
}

int InitRes(const char16_t* path) {
  // A failed load leaves the table null, so a later call can try again.
  if (!Table()) Table() = CreateAUIEx(path);
  return Table() ? 1 : 0;
}

int32_t ResLoadString(int32_t id, char16_t* buffer, int32_t size) {
  if (!Table() || !buffer || size <= 0) return 0;
  const qim::StaticText* text = Table()->GetString(id);
  if (!text) return 0;
  const std::u16string& s = text->GetText();
  // One character is kept back for the terminator.
  const size_t n = qim::pc::Utf16PrefixLength(s, size_t(size - 1));
  s.copy(buffer, n);
  buffer[n] = 0;
  return int32_t(n);
}

const qim::AuiResource* StringTable() {
  return Table().get();
}

}  // namespace sprocka
