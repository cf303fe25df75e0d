// Layout files (.aui): an element tree and/or a string table, read from XML.
// The format is described in platform/qim/README.md.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "qim/object.h"
#include "qim/panel.h"
#include "qim/text_controls.h"

namespace qim {

// Where and why a layout file was refused; line 0 when no line applies.
struct LoadError {
  std::string file;
  int32_t line = 0;
  std::string message;
  // "file:line: message" (or "file: message").
  std::string ToString() const;
};

// A layout tag that a later module (image controls, albums) adds for its own element kind.
// `attributes` are the tag's own ones besides the common ones; `configure` receives those the
// file gives (name -> value) and returns what is wrong with them, or an empty string.
struct LayoutTag {
  std::string name;
  Ref<Element> (*make)() = nullptr;
  std::set<std::string> attributes;
  std::string (*configure)(Element& element, const std::map<std::string, std::string>& given) = nullptr;
};
// Main thread, at start-up, before layouts using the tag are loaded. A tag already known
// (built in or registered) is left as it is: false.
bool RegisterLayoutTag(LayoutTag tag);

// A parsed layout file (kind 109). Immutable once loaded; each CreateLayout builds new
// elements.
class AuiResource : public Object {
 public:
  // Null with `error` filled when the file is missing, is not well-formed XML or breaks the
  // format.
  static Ref<AuiResource> LoadFile(const std::string& path, LoadError* error = nullptr);
  // The same from text in memory; `name` stands for the file in errors.
  static Ref<AuiResource> LoadText(std::string_view xml, const std::string& name, LoadError* error = nullptr);

  const std::string& GetPath() const { return path_; }
  bool HasLayout() const { return bool(prototype_); }

  // QIM_AUI_CREATE_LAYOUT: a new element tree with one reference for the caller; null when the
  // file has no layout. Texts and tips given by string id come from this file's strings, else
  // from `strings`; an id found in neither leaves the text empty.
  Ref<Panel> CreateLayout(const AuiResource* strings = nullptr) const;

  // QIM_AUI_GET_STRING: the text element of a string id, owned by the resource; null when none.
  const StaticText* GetString(int32_t id) const;
  int32_t StringCount() const { return int32_t(strings_.size()); }

  AuiResource() : Object(kKindAui) {}

 private:
  friend class AuiParser;
  struct TextBinding {
    const Element* element;
    int32_t textId;  // -1 none
    int32_t tipId;   // -1 none
  };
  struct SplitBinding {
    const Element* splitter;
    const Element* pane1;
    const Element* pane2;
  };
  std::u16string LookUp(int32_t id, const AuiResource* fallback) const;

  std::string path_;
  Ref<Panel> prototype_;
  std::vector<TextBinding> textBindings_;
  std::vector<SplitBinding> splitBindings_;
  std::map<int32_t, Ref<StaticText>> strings_;
};

}  // namespace qim
