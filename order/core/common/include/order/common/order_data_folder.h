// How every order message names an order data folder that cannot take files, so the order
// core, the order screens and the order tools say it in the same words.
#pragma once

#include <string>

namespace order_data {

// "the order data folder <folder> <words>", the words as platform::mac::FolderProblemWords
// gives them ("is read-only").
std::string FolderProblemText(const std::string& folder, const std::string& words);

}  // namespace order_data
