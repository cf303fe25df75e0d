#include "choose_folder_dialog.h"

#include <filesystem>

namespace fs = std::filesystem;

void CChooseFolderDialog::OnOK() {
  const std::u16string name = GetSaveName();
  std::error_code ec;
  fs::path chosen = GetFolder();
  if (!name.empty() && name.front() == u'/') {
    chosen = fs::path(name).lexically_normal();  // a typed full path
  } else if (!name.empty()) {
    if (name == u"." || name == u".." || name.find(u'/') != std::u16string::npos) return;
    chosen /= fs::path(name);
  }
  if (!fs::is_directory(chosen, ec)) return;
  chosen_ = chosen.string();
  // A path given ahead by the test driver is taken before any modal loop runs.
  if (modal_) EndDialog(0);
}

int32_t CChooseFolderDialog::DoModal() {
  modal_ = true;
  const int32_t code = CNavDialog::DoModal();
  modal_ = false;
  return code;
}
