// The format table of the open and save dialogs and the rules that follow from it: which items
// an open dialog lists, and how a save name follows the chosen format.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

inline constexpr uint32_t kNavAnyType = 0x2A2A2A2A;  // '****': every format of the table

// One entry of a caller's table: the name shown in the pop-up, a four-character file type
// and the extensions with their dots, "|"-separated (".JPG|.JPEG").
struct tagNavFormat {
  std::u16string name;
  uint32_t type = kNavAnyType;
  std::u16string extensions;
};

// The extensions of one entry, in order.
std::vector<std::u16string> SplitNavExtensions(std::u16string_view extensions);

// Whether an open dialog lists the item. Folders always; without a table everything; with
// the "****" format selected an item matching any other format of the table; otherwise one
// matching the selected format. An item matches by its file type or by a name ending with one
// of the format's extensions (case-insensitive); a nameless item never matches by name.
bool NavFilterItem(const std::vector<tagNavFormat>& formats, long selected, std::u16string_view name, bool isFolder,
                   uint32_t fileType = 0);

// The save name once format `selected` is chosen: the name trimmed of dots at both ends, its
// known extension (the first of the table, in order, that ends it, case-insensitive) replaced
// by the first extension of the chosen format, or that extension appended.
std::u16string NavRenameExtension(const std::vector<tagNavFormat>& formats, std::u16string_view name, long selected);

// The page step of the JPEG quality slider: a tenth of its range, rounded, at least 1.
int32_t NavQualityPageStep(int32_t minimum, int32_t maximum);
