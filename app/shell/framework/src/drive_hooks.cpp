/*
 * Holds the one DriveHooks, built at the first call and shared afterwards.
 */
#include "app/shell/framework/drive_hooks.h"

DriveHooks& GetDriveHooks() {
  static DriveHooks hooks;
  return hooks;
}
