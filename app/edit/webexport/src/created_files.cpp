/*
 * Deletes the listed paths, ignoring failures, then empties the list so a repeated call does
 * nothing.
 */
#include "app/edit/webexport/created_files.h"

#include <filesystem>
#include <system_error>

void CreatedFiles::RemoveAll() {
  for (auto it = paths_.rbegin(); it != paths_.rend(); ++it) {
    std::error_code ec;
    std::filesystem::remove_all(*it, ec);
  }
  paths_.clear();
}
