// Copies an add-to-cart made that nothing refers to any more: a run killed between writing a
// print's upload and uncropped copies and saving the cart leaves them in the Upload and
// OrgStore folders, where nothing else would remove them.
#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace ordrel {

// True for the names add-to-cart gives its copies: "Y-M-D-h-m-s.JPG", and "Y-M-D-h-m-s-N.JPG"
// for a further copy within the same second.
bool IsCopyName(std::string_view name);

// Removes from each of `folders` the files of a copy's name that no file under `orderData`
// mentions (the carts, the histories, recovery files and copies kept aside as damaged),
// regular files of this user last changed before `before`; links are neither followed nor
// removed. Nothing is removed when `orderData` is missing or a file under it cannot be read.
// Returns how many were removed.
int RemoveOrphanedCopies(const std::vector<std::string>& folders, const std::string& orderData, std::time_t before);

// <user Preferences>/com.zovanta.Ovelt: the carts and histories of every program that orders.
std::string OrderDataFolder();

// Why nothing can be kept in OrderDataFolder(), in the words of every order message ("the order
// data folder <path> is read-only"); "" when files can be made there.
std::string OrderDataFolderProblem();

}  // namespace ordrel
