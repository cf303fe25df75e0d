/*
 * Joins folder and words unchanged into a message fragment without closing punctuation.
 */
#include "order/common/order_data_folder.h"

namespace order_data {

std::string FolderProblemText(const std::string& folder, const std::string& words) {
  return "the order data folder " + folder + " " + words;
}

}  // namespace order_data
