#include "platform/mac/folders.h"
#include "rems_app.h"

namespace remsa {

int CSingleInstMgr::CanIRun(const char16_t*, CommandCallback) {
  // Per user, whatever the program's file name: the lock lies in the user's Preferences folder.
  const std::string folder = platform::mac::FindFolder(platform::mac::FolderKind::UserPreferences, true);
  if (folder.empty()) return 0;
  m_lock = std::make_unique<qim::pc::QimNamedLock>(folder, "com.Zovanta.Remsa");
  if (m_lock->TryLock()) return 1;
  m_lock.reset();
  return 0;
}

}  // namespace remsa
