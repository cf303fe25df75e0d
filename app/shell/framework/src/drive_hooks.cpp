#include "app/shell/drive_hooks.h"

DriveHooks& GetDriveHooks() {
  static DriveHooks hooks;
  return hooks;
}
