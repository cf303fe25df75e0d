// Critical sections: re-entrant locks held through a pointer-sized handle the caller owns
// (the thumbnail cache and the component reference counts enter them again while held).
#pragma once

namespace qim::pc {

struct QimCriticalSectionRecord;
using QimCriticalSection = QimCriticalSectionRecord*;

// Creates the section into *section; false (and null) when memory is short.
bool QimInitCriticalSection(QimCriticalSection* section);
// Waits without time-out; the owning thread may enter again, and leaves as often.
void QimEnterCriticalSection(QimCriticalSection* section);
void QimLeaveCriticalSection(QimCriticalSection* section);
// Frees the section and clears the handle; it must not be held.
void QimDeleteCriticalSection(QimCriticalSection* section);

}  // namespace qim::pc
