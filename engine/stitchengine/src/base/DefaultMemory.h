// The engine's own memory services, used when a host gives none: zero-filled
// movable blocks of the platform layer.
#pragma once

#include "tessaro/tessaro.h"

DIBHandle PSMemAlloc(unsigned long bytes);
char* PSMemLock(DIBHandle h);
long PSMemUnlock(DIBHandle h);
void PSMemFree(DIBHandle h);
