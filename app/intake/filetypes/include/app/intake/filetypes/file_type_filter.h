// The file-type filters of the add-photo dialogs: a string resource holding "|"-separated
// entries ("JPEG files|*.jpg;*.jpeg|TIFF files|*.tif"), split into a list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFileTypeFilter {
 public:
  // Loads string `resourceId` (see Load); below 1 the list stays empty.
  explicit CFileTypeFilter(int resourceId = 0);

  // Replaces the list by string `resourceId` (at most 1024 characters) split at every "|";
  // "a||b|" gives "a", "", "b", "". A missing string or an id below 1 empties the list.
  void Load(int resourceId);
  // The entry at `index`, or a single space when the list is empty or the index is beyond it.
  std::u16string GetAt(unsigned index) const;

 private:
  std::vector<std::u16string> entries_;
};
