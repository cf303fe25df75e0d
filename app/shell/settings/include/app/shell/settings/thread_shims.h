// Critical sections and threads for the workers of the application (the thumbnail cache).
//
// A critical section is re-entrant: the thread holding it may enter it again (the thumbnail
// cache does) and leaves it as often as it entered. Any thread may use these.
#pragma once

#include "qim/pc/critical_section.h"

#include <pthread.h>

// The caller owns the handle; it is null until initialised and after deletion.
using ZovCriticalSection = qim::pc::QimCriticalSection;

// False (handle null) when the section could not be made.
bool Zov_InitializeCriticalSection(ZovCriticalSection* section);
// Waits without time-out.
void Zov_EnterCriticalSection(ZovCriticalSection* section);
void Zov_LeaveCriticalSection(ZovCriticalSection* section);
// The section must not be held.
void Zov_DeleteCriticalSection(ZovCriticalSection* section);

// Starts routine(argument) on a POSIX thread with default attributes and writes its
// identifier to *thread; false when no thread could be started.
bool Zov_CreateThread(void* (*routine)(void*), void* argument, pthread_t* thread);
