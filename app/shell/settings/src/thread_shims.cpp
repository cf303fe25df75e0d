/*
 * Passes locking and thread creation on to the library and pthreads, turning results into bool.
 * Initialising rejects a null section; the other section calls forward it unchecked. Threads start
 * joinable, so the caller must join or detach them.
 */
#include "app/shell/settings/thread_shims.h"

bool Zov_InitializeCriticalSection(ZovCriticalSection* section) {
  return section && qim::pc::QimInitCriticalSection(section);
}

void Zov_EnterCriticalSection(ZovCriticalSection* section) {
  qim::pc::QimEnterCriticalSection(section);
}

void Zov_LeaveCriticalSection(ZovCriticalSection* section) {
  qim::pc::QimLeaveCriticalSection(section);
}

void Zov_DeleteCriticalSection(ZovCriticalSection* section) {
  qim::pc::QimDeleteCriticalSection(section);
}

bool Zov_CreateThread(void* (*routine)(void*), void* argument, pthread_t* thread) {
  if (!routine || !thread) return false;
  return ::pthread_create(thread, nullptr, routine, argument) == 0;
}
