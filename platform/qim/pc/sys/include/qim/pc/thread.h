// Toolkit threads. A thread cannot be stopped from outside: stopping one at an arbitrary
// point would leave its locks held and its memory lost, so work that must end early
// polls a stop flag of its own.
#pragma once

#include "qim/pc/wait.h"

#include <cstddef>

namespace qim::pc {

struct QimThreadRecord;
using QimThread = QimThreadRecord*;
using QimThreadRoutine = long (*)(void* argument);

// Starts routine(argument); null when no thread could be started. A stack size of 0
// takes the default; no flags are defined (pass 0). An exception leaving the routine
// ends the thread with exit code -1.
QimThread QimCreateThread(QimThreadRoutine routine, void* argument, std::size_t stackSize = 0, unsigned flags = 0);
// Waits for the routine to return; its result goes to *exitCode when given.
int QimWaitThread(QimThread thread, long timeoutMs, long* exitCode = nullptr);
// Always false: the thread is not stopped and runs to its end (see above).
bool QimTerminateThread(QimThread thread, long exitCode);
// Lets go of the handle; a running thread goes on and cleans up after itself.
void QimCloseThreadRef(QimThread thread);

}  // namespace qim::pc
