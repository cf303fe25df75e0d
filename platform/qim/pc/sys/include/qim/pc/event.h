// Toolkit events: a flag threads wait for. An auto-reset event lets one waiter through
// per signal and clears itself; a manual-reset event stays set until reset.
#pragma once

#include "qim/pc/wait.h"

namespace qim::pc {

struct QimEventRecord;
using QimEvent = QimEventRecord*;

// Null only when memory is short.
QimEvent QimCreateEvent(bool manualReset, bool initiallySet);
bool QimSetEvent(QimEvent event);
bool QimResetEvent(QimEvent event);
// kQimWaitSignaled, kQimWaitTimeout, or kQimWaitFailed for a null event.
int QimWaitEvent(QimEvent event, long timeoutMs);
// No thread may be waiting on the event when it is closed.
void QimCloseEvent(QimEvent event);

}  // namespace qim::pc
