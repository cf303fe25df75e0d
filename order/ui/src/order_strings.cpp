/*
 * Keeps the one string table of ordering and shows its message boxes. InitRes loads the table and
 * ReleaseRes drops it; lookups in between read from it. The box title is cached on first use and
 * reset whenever the table changes.
 */
#include "ordrel/order_strings.h"

#include <optional>
#include <string>

#include "app/shell/framework/message_box.h"
#include "ordrel/order_folders.h"
#include "qim/file_manager.h"
#include "qim/pc/utf.h"
#include "qim/text_controls.h"

namespace ordrel {
namespace {

qim::Ref<qim::AuiResource>& Table() {
  static qim::Ref<qim::AuiResource> table;
  return table;
}

std::optional<std::u16string>& Title() {
  static std::optional<std::u16string> title;
  return title;
}

}  // namespace

int InitRes(const char16_t* path) {
  if (!path) return 0;
  auto files = qim::MakeRef<qim::FileManager>();
  const std::string file = qim::pc::ToUtf8(path);
  if (!files->AddAui(file)) return 0;
  qim::Ref<qim::AuiResource> table = files->Open(file);
  files->Clear();
  if (!table) return 0;
  // Replaced only after the new table has opened, so a failed load leaves the old one in use.
  Table() = std::move(table);
  Title().reset();
  return 1;
}

void ReleaseRes() {
  Table() = nullptr;
  Title().reset();
}

// A borrowed pointer, null before a load; replacing or releasing the table drops the reference
// behind it.
const qim::AuiResource* StringTable() {
  return Table().get();
}

int32_t ResLoadString(int32_t id, char16_t* buffer, int32_t maxChars) {
  if (!Table() || !buffer || maxChars <= 0) return 0;
  const qim::StaticText* text = Table()->GetString(id);
  return text ? text->GetText(buffer, maxChars) : 0;
}

// The bare file name goes in first and stays as the fallback when the bundle has no such layout.
// The buffer must hold kPathChars units.
void MessageBoxLayout(int flag, char16_t* out) {
  const std::u16string name = flag == 1 ? u"GeneralDialog2.aui" : u"GeneralDialog.aui";
  name.copy(out, name.size());
  out[name.size()] = 0;
  GetAuiPathforAppFrameWk(nullptr, name.c_str(), out);
}

int32_t QMessageBox(qim::Window* parent, const char16_t* text, uint32_t style, int flag) {
  if (!Title()) {
    // Zeroed because a failed lookup writes nothing; the title is then empty.
    char16_t title[256] = {};
    ResLoadString(kTitleStringId, title, 256);
    Title() = title;
  }
  char16_t layout[kPathChars] = {};
  MessageBoxLayout(flag, layout);
  CQimMessageBox box;
  return box.ShowMessageBox(qim::pc::ToUtf8(layout).c_str(), text ? text : u"", parent, Title()->c_str(), style);
}

}  // namespace ordrel
