// Holds a re-entrant critical region for one scope.
#pragma once

#include "app/shell/settings/thread_shims.h"

namespace quillora::intake {

class RegionLock {
 public:
  explicit RegionLock(ZovCriticalSection* region) : region_(region) { Zov_EnterCriticalSection(region_); }
  ~RegionLock() { Zov_LeaveCriticalSection(region_); }
  RegionLock(const RegionLock&) = delete;
  RegionLock& operator=(const RegionLock&) = delete;

 private:
  ZovCriticalSection* region_;
};

}  // namespace quillora::intake
