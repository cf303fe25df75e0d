// The menu model: menus of items carrying command ids, enable state and check marks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qim {

struct MenuItem {
  int32_t command = 0;  // 0: an item without a command (separators too)
  std::u16string text;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
};

struct Menu {
  int32_t id = 0;
  std::u16string title;
  std::vector<MenuItem> items;

  // 1-based, as the menus count; null out of range.
  MenuItem* Item(int32_t index);
  bool RemoveItem(int32_t index);
  void EnableAll(bool on);
  // The keyboard's move in an open menu: the next item a person can choose (enabled, with a
  // command) after the 1-based `from`, going down (`step` 1) or up (-1) and round the ends;
  // 0 from nowhere is before the first item. 0 when the menu has no such item.
  int32_t NextChoosable(int32_t from, int32_t step) const;
};

class MenuBar {
 public:
  // Reads a menu bar from a menu file:
  //   <menus><menubar name="MenuBar"><menu id="1" title="File">
  //     <item command="12" text="Open..."/><separator/></menu></menubar></menus>
  // Null with `error` set when the file or the named bar is missing or malformed.
  static std::optional<MenuBar> Load(const std::string& path, const std::string& barName, std::string* error);

  std::vector<Menu>& Menus() { return menus_; }
  const std::vector<Menu>& Menus() const { return menus_; }
  void AddMenu(Menu menu) { menus_.push_back(std::move(menu)); }
  Menu* FindMenu(int32_t id);
  bool DeleteMenu(int32_t id);
  // The first item with that command, or null.
  MenuItem* FindCommand(int32_t command);
  bool EnableCommand(int32_t command, bool on);
  bool CheckCommand(int32_t command, bool on);
  // Bit n of both masks stands for command n: each listed command's items are enabled exactly
  // when both masks have its bit. Commands outside 0..31 stay as they are.
  void ApplyEnableMasks(uint32_t mask1, uint32_t mask2, std::span<const int32_t> commands);

 private:
  std::vector<Menu> menus_;
};

}  // namespace qim
