// Announcing a rewritten JPEG to the camera maker's viewer application. There is no such
// viewer and no process-wide event channel to reach one on this system, so the viewer is never
// found: nothing is sent and the caller goes on as for a viewer that is not running.
#pragma once

#include <cstdint>

// The error at the end of the running-process list: the viewer is not running.
inline constexpr int32_t kProcNotFound = -600;

// Looks for the running process with that creator and type; kProcNotFound when none runs.
int32_t FindPSN(uint64_t* serialNumber, uint32_t creator, uint32_t type);
// Tells the running viewer about the file; kProcNotFound (nothing sent) when it does not run.
int32_t TvqAE_MakeAppleEvent(const char* utf8Path);
