// Stores the order core found damaged at load: a cart ("carthistory.xml") or an auto-fill
// store ("<site>.dat") that no longer reads is kept beside it as "<name>.damaged-<YYYYmmdd-
// HHMMSS>[-N]" and a new one started (see platform::mac::KeepDamagedFile). The user is told of
// each copy once, on entering the order screens.
#pragma once

#include <ctime>
#include <set>
#include <string>
#include <vector>

namespace ordrel {

// The copies of carts and auto-fill stores kept aside under `folders` (and their subfolders,
// links not followed) at or after `since` by the time in their names, not yet in `told`, in
// name order; they are added to `told`.
std::vector<std::string> NewDamagedStoreCopies(const std::vector<std::string>& folders, std::time_t since,
                                               std::set<std::string>& told);

// <user Preferences>/com.zovanta.webautofill: the auto-fill stores of the check-out.
std::string AutoFillStoreFolder();

}  // namespace ordrel
