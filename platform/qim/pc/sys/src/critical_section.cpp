/*
 * Gives callers a lock that the owning thread may enter repeatedly, held as a heap-allocated
 * recursive mutex behind the caller's pointer. Init must come first; delete nulls the pointer,
 * after which enter and leave do nothing.
 */
#include "qim/pc/critical_section.h"

#include <mutex>
#include <new>

namespace qim::pc {

struct QimCriticalSectionRecord {
  std::recursive_mutex mutex;
};

bool QimInitCriticalSection(QimCriticalSection* section) {
  if (!section) return false;
  *section = new (std::nothrow) QimCriticalSectionRecord;
  return *section != nullptr;
}

void QimEnterCriticalSection(QimCriticalSection* section) {
  if (section && *section) (*section)->mutex.lock();
}

void QimLeaveCriticalSection(QimCriticalSection* section) {
  if (section && *section) (*section)->mutex.unlock();
}

void QimDeleteCriticalSection(QimCriticalSection* section) {
  if (!section) return;
  delete *section;
  *section = nullptr;
}

}  // namespace qim::pc
