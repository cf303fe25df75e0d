// Toolkit mutexes: owned by the thread that took them, re-entrant for that thread, and
// waited for with an optional time-out.
#pragma once

#include "qim/pc/wait.h"

namespace qim::pc {

struct QimMutexRecord;
using QimMutex = QimMutexRecord*;

QimMutex QimCreateMutex();
// Takes the mutex (again, for its owner); kQimWaitTimeout when another thread kept it.
int QimWaitMutex(QimMutex mutex, long timeoutMs);
// Gives one level back; false when the calling thread does not own the mutex.
bool QimReleaseMutex(QimMutex mutex);
void QimCloseMutex(QimMutex mutex);

}  // namespace qim::pc
