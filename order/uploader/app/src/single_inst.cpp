#include "platform/mac/folders.h"
#include "qlog/log.h"
#include "rems_app.h"

namespace remsa {

int CSingleInstMgr::CanIRun(const char16_t*, CommandCallback) {
  // Per user, whatever the program's file name: the lock lies in the user's Preferences folder.
  const std::string folder = platform::mac::FindFolder(platform::mac::FolderKind::UserPreferences, true);
  if (folder.empty()) {
    qlog::Warning("Remsa finds no Preferences folder for its lock file, so it sends no order");
    m_lockUnusable = true;
    return 0;
  }
  m_lock = std::make_unique<qim::pc::QimNamedLock>(folder, "com.Zovanta.Remsa");
  if (m_lock->TryLock()) return 1;
  // Another instance holding the lock does the work; a lock file nobody can open stops every
  // instance, and nobody would know.
  if (m_lock->CannotOpen()) {
    qlog::Warning("Remsa cannot open its lock file %s (%s), so it sends no order", m_lock->path().c_str(),
                  m_lock->why().c_str());
    m_lockUnusable = true;
  }
  m_lock.reset();
  return 0;
}

}  // namespace remsa
