// ordrel-center --add: the product setting panel driven headless as a buyer would use it.
#pragma once

#include <string>

#include "ordrel/order_center.h"

namespace ordrelcenter {

struct AddRequest {
  std::string photo;
  int height = 0;
  std::string material;
  int quantity = 1;
  std::string snapshot;  // PNG of the panel before the print is added; empty: none
};

// PHOTO:HEIGHT:MATERIAL:QTY (the photo's path may hold ':').
bool ParseAdd(const std::string& text, AddRequest& request);

// Opens the photo in the panel (a new print), clicks the size thumbnail and the finish, types
// the quantity and presses "butn_addtocart"; then stops the manager so the cart is saved and
// prints the "added ..." line. 0 on success, else 1 with the reason on standard error.
int AddPrint(ordrel::COrderCenter& center, const AddRequest& request);

}  // namespace ordrelcenter
