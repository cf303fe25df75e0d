/*
 * Keeps menus and their items as plain data and reads a named menu bar from an XML file. Load
 * builds the bar piece by piece and hands it over only when all of it was valid; the first error
 * gives up the whole bar. Afterwards items are found by their position in a menu, counted from 1,
 * or by command id across all menus, where 0 stands for no command. The finders return pointers
 * into the lists, so do not keep them across adding or removing entries.
 */
#include "qim/window/menu.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

#include "qim/pc/utf.h"

namespace qim {

// In a menu of three items 1 to 3 are valid, and 0 or 4 gives null.
MenuItem* Menu::Item(int32_t index) {
  return index >= 1 && index <= int32_t(items.size()) ? &items[size_t(index - 1)] : nullptr;
}

bool Menu::RemoveItem(int32_t index) {
  if (!Item(index)) return false;
  items.erase(items.begin() + (index - 1));
  return true;
}

void Menu::EnableAll(bool on) {
  for (MenuItem& item : items) item.enabled = on;
}

// With a step of 1 or -1 every item is tried once, wrapping at the ends, and `from` itself comes
// last, so it is returned when nothing else can be chosen. If the second of four items is a
// separator, going on from 1 gives 3. A `from` out of range starts just outside the list, so that
// the first or last item is tried first. The result is 0 when nothing can be chosen.
int32_t Menu::NextChoosable(int32_t from, int32_t step) const {
  const auto count = int32_t(items.size());
  int32_t at = from < 1 || from > count ? (step > 0 ? 0 : count + 1) : from;
  for (int32_t tried = 0; tried < count; ++tried) {
    at += step;
    if (at < 1) at = count;
    if (at > count) at = 1;
    const MenuItem& item = items[size_t(at - 1)];
    if (item.enabled && !item.separator && item.command != 0) return at;
  }
  return 0;
}

Menu* MenuBar::FindMenu(int32_t id) {
  auto it = std::find_if(menus_.begin(), menus_.end(), [id](const Menu& m) { return m.id == id; });
  return it == menus_.end() ? nullptr : &*it;
}

bool MenuBar::DeleteMenu(int32_t id) {
  auto it = std::find_if(menus_.begin(), menus_.end(), [id](const Menu& m) { return m.id == id; });
  if (it == menus_.end()) return false;
  menus_.erase(it);
  return true;
}

MenuItem* MenuBar::FindCommand(int32_t command) {
  if (command == 0) return nullptr;
  for (Menu& menu : menus_) {
    for (MenuItem& item : menu.items) {
      if (item.command == command) return &item;
    }
  }
  return nullptr;
}

bool MenuBar::EnableCommand(int32_t command, bool on) {
  bool found = false;
  for (Menu& menu : menus_) {
    for (MenuItem& item : menu.items) {
      // All items with the command change, in whichever menus they are, while CheckCommand changes
      // only the first one found.
      if (command != 0 && item.command == command) item.enabled = on, found = true;
    }
  }
  return found;
}

bool MenuBar::CheckCommand(int32_t command, bool on) {
  MenuItem* item = FindCommand(command);
  if (!item) return false;
  item->checked = on;
  return true;
}

void MenuBar::ApplyEnableMasks(uint32_t mask1, uint32_t mask2, std::span<const int32_t> commands) {
  for (int32_t command : commands) {
    // Only commands 0 to 31 have a bit in the masks; shifting by more would be undefined.
    if (command < 0 || command > 31) continue;
    const uint32_t bit = 1u << command;
    // Both masks must have the bit: with masks 6 and 4, command 2 is enabled and command 1
    // disabled. Command 0 has a bit too, but EnableCommand ignores it.
    EnableCommand(command, (mask1 & bit) && (mask2 & bit));
  }
}

namespace {

// A missing attribute and an empty one both come back as an empty string. libxml hands out a copy,
// which has to be freed with xmlFree.
std::string Prop(const xmlNode* node, const char* name) {
  xmlChar* v = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (!v) return {};
  std::string s(reinterpret_cast<const char*>(v));
  xmlFree(v);
  return s;
}

bool Int(const std::string& text, int32_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The number must fill the whole text: "12" and "-3" pass, while "", "12a" and " 12" do not.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size();
}

bool IsElement(const xmlNode* n, const char* name) {
  return n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

}  // namespace

std::optional<MenuBar> MenuBar::Load(const std::string& path, const std::string& barName, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<MenuBar> {
    if (error) *error = path + ": " + why;
    return std::nullopt;
  };
  // No network, no entities, errors kept rather than printed.
  xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return fail("cannot read the menu file");
  // Frees the document on every return below, the failures included.
  std::unique_ptr<xmlDoc, void (*)(xmlDocPtr)> hold(doc, xmlFreeDoc);
  if (doc->intSubset || doc->extSubset) return fail("document type declarations are not allowed");
  const xmlNode* root = xmlDocGetRootElement(doc);
  if (!root || !IsElement(root, "menus")) return fail("the root element must be <menus>");
  for (const xmlNode* bar = root->children; bar; bar = bar->next) {
    // This also passes over the whitespace between elements, which the parser keeps as text nodes.
    // The first bar with the name is the one loaded.
    if (!IsElement(bar, "menubar") || Prop(bar, "name") != barName) continue;
    MenuBar result;
    for (const xmlNode* m = bar->children; m; m = m->next) {
      if (m->type != XML_ELEMENT_NODE) continue;
      if (!IsElement(m, "menu")) return fail("a menu bar holds only <menu>");
      Menu menu;
      if (!Int(Prop(m, "id"), menu.id)) return fail("a menu needs a numeric id");
      if (!pc::Utf8ToUtf16(Prop(m, "title"), menu.title)) return fail("menu title is not UTF-8");
      for (const xmlNode* i = m->children; i; i = i->next) {
        if (i->type != XML_ELEMENT_NODE) continue;
        MenuItem item;
        if (IsElement(i, "separator")) {
          item.separator = true;
          item.enabled = false;
        } else if (IsElement(i, "item")) {
          const std::string command = Prop(i, "command");
          // An item without a command is accepted and keeps the initial value; one that is given
          // must be a number of 0 or more.
          if (!command.empty() && (!Int(command, item.command) || item.command < 0)) {
            return fail("item command \"" + command + "\" is not a command id");
          }
          if (!pc::Utf8ToUtf16(Prop(i, "text"), item.text)) return fail("item text is not UTF-8");
          item.checked = Prop(i, "checked") == "true";
        } else {
          return fail("a menu holds only <item> and <separator>");
        }
        menu.items.push_back(std::move(item));
      }
      result.AddMenu(std::move(menu));
    }
    return result;
  }
  return fail("no menu bar \"" + barName + "\"");
}

}  // namespace qim
