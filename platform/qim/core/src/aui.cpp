/*
 * Builds layouts and string tables from XML and makes fresh element trees out of them. LoadFile
 * checks and reads a file and hands its text to LoadText, which has libxml2 build a document,
 * walks it with AuiParser and then frees it. The result holds a prototype tree; text ids and
 * splitter panes are merely noted against its elements, and CreateLayout applies them to a copy.
 * Tags come from a built-in table and from RegisterLayoutTag, so a custom tag must be registered
 * before loading a file that uses it. The first fault ends the load: no resource is returned, and
 * LoadError says what was wrong.
 */
#include "qim/aui.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <unordered_map>

#include "qim/button.h"
#include "qim/combo_box.h"
#include "qim/icon.h"
#include "qim/pc/utf.h"
#include "qim/progress_bar.h"
#include "qim/radio.h"
#include "qim/scroll_bar.h"
#include "qim/splitter.h"
#include "qim/tab_stop.h"

namespace qim {

std::string LoadError::ToString() const {
  std::string s = file;
  if (line > 0) s += ":" + std::to_string(line);
  return s + ": " + message;
}

namespace {

// Layout files are small; anything near this is not one.
constexpr size_t kMaxFileBytes = 64u << 20;

const char* Name(const xmlNode* node) {
  return reinterpret_cast<const char*>(node->name);
}

// Tests for the four characters XML counts as white space; null or empty text is blank too.
bool IsBlank(const xmlChar* text) {
  for (const xmlChar* p = text; p && *p; ++p) {
    if (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') return false;
  }
  return true;
}

// The element children of a node; false when it also holds text other than white space.
bool ElementChildren(const xmlNode* node, std::vector<const xmlNode*>& out) {
  // Comments and processing instructions are skipped, so they may stand between elements. On
  // false, `out` may already hold the children found before the stray text.
  for (const xmlNode* c = node->children; c; c = c->next) {
    if (c->type == XML_ELEMENT_NODE) {
      out.push_back(c);
    } else if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && !IsBlank(c->content)) {
      return false;
    }
  }
  return true;
}

// One built-in element kind: how to make it, which attributes it adds and whether other elements
// may be nested in it. <combo> is no container although it takes <item> children; ParseElement
// handles those before it looks at this flag.
struct Tag {
  const char* name;
  Ref<Element> (*make)();
  std::set<std::string> attributes;  // beyond the common ones
  bool container;
};

// Gives every element type a factory with the same signature, so that the table can hold plain
// function pointers.
template <class T>
Ref<Element> Make() {
  return MakeRef<T>();
}

// Accepted on built-in and registered element tags alike. ParseElement reads each of them itself,
// so a name added here also needs a line there, or it would be accepted and ignored.
const std::set<std::string> kCommonAttributes = {
    "name",    "x",   "y",      "width",    "height",    "anchor",     "anchor2",   "visible",    "enabled", "text",
    "text-id", "tip", "tip-id", "ellipsis", "min-width", "min-height", "max-width", "max-height", "tab-stop"};

// Built at the first call, so a tag registered during static initialization can already be checked
// against it.
const std::vector<Tag>& Tags() {
  static const std::vector<Tag> tags = {
      {"panel", &Make<Panel>, {"margins"}, true},
      {"radiogroup", &Make<RadioGroup>, {"margins"}, true},
      {"button", &Make<Button>, {}, false},
      {"check", &Make<CheckBox>, {"checked"}, false},
      {"radio", &Make<RadioButton>, {"checked"}, false},
      {"text", &Make<StaticText>, {}, false},
      {"edit", &Make<EditBox>, {"limit"}, false},
      {"combo", &Make<ComboBox>, {"selected", "list-mode"}, false},
      {"slider", &Make<Slider>, {"min", "max", "pos", "page", "step1", "step2", "vertical"}, false},
      {"scrollbar", &Make<ScrollBar>, {"min", "max", "pos", "page", "step1", "step2", "vertical", "fills"}, false},
      {"progress", &Make<ProgressBar>, {"min", "max", "pos", "step", "flag"}, false},
      {"splitter", &Make<Splitter>, {"pane1", "pane2", "vertical"}, false},
      {"icon", &Make<Icon>, {"shape"}, false},
  };
  return tags;
}

// A later registration can move the entries and leave pointers from FindRegisteredTag dangling.
// ParseElement keeps such a pointer while it works, so a tag's make and configure functions must
// not register tags.
std::vector<LayoutTag>& RegisteredTags() {
  static std::vector<LayoutTag> tags;
  return tags;
}

// The comparison is case-sensitive, as XML names are: <Panel> does not match "panel".
const Tag* FindTag(const char* name) {
  for (const Tag& tag : Tags()) {
    if (std::strcmp(tag.name, name) == 0) return &tag;
  }
  return nullptr;
}

const LayoutTag* FindRegisteredTag(const char* name) {
  for (const LayoutTag& tag : RegisteredTags()) {
    if (tag.name == name) return &tag;
  }
  return nullptr;
}

}  // namespace

bool RegisterLayoutTag(LayoutTag tag) {
  // Refusing names already taken keeps lookup unambiguous: a registered tag can neither replace a
  // built-in one nor shadow an earlier registration. A factory is required, while a missing
  // configure function is accepted and handled in ConfigureAdded.
  if (!tag.make || FindTag(tag.name.c_str()) || FindRegisteredTag(tag.name.c_str())) return false;
  RegisteredTags().push_back(std::move(tag));
  return true;
}

// Turns a parsed XML document into an AuiResource; stops at the first fault.
class AuiParser {
 public:
  // Keeps references to both arguments, so they must outlive the parser. Use one parser per
  // document, since splits_ is not cleared between runs.
  AuiParser(AuiResource& resource, LoadError& error) : res_(resource), error_(error) {}

  bool Parse(const xmlDoc* doc) {
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (!root) return Fail(nullptr, "empty document");
    // Entities could pull in other files or expand without bound; layouts need none.
    if (doc->intSubset || doc->extSubset) return Fail(nullptr, "document type declarations are not allowed");
    if (std::strcmp(Name(root), "aui") != 0)
      return Fail(root, "root element must be <aui>, not <" + std::string(Name(root)) + ">");
    if (!CheckAttributes(root, {"version"})) return false;
    // The version may be left out; when written it must be exactly "1".
    if (auto version = Attr(root, "version"); version && *version != "1") {
      return Fail(root, "unsupported version \"" + *version + "\"");
    }
    std::vector<const xmlNode*> sections;
    if (!ElementChildren(root, sections)) return Fail(root, "unexpected text in <aui>");
    bool sawLayout = false, sawStrings = false;
    for (const xmlNode* section : sections) {
      const std::string name = Name(section);
      if (name == "layout") {
        if (sawLayout) return Fail(section, "more than one <layout>");
        sawLayout = true;
        if (!ParseLayout(section)) return false;
      } else if (name == "strings") {
        if (sawStrings) return Fail(section, "more than one <strings>");
        sawStrings = true;
        if (!ParseStrings(section)) return false;
      } else {
        return Fail(section, "unknown section <" + name + "> (expected <layout> or <strings>)");
      }
    }
    // Either section alone is enough, so a file can hold just strings for layouts that come from
    // another file.
    if (!sawLayout && !sawStrings) return Fail(root, "<aui> holds neither <layout> nor <strings>");
    return true;
  }

  bool Fail(const xmlNode* node, std::string message) {
    error_.line = node ? int32_t(xmlGetLineNo(const_cast<xmlNode*>(node))) : 0;
    if (error_.line < 0) error_.line = 0;
    error_.message = std::move(message);
    return false;
  }

 private:
  // An absent attribute gives nullopt, an empty one an empty string; callers depend on the
  // difference. libxml2 allocates the value, so it is copied and then released with xmlFree.
  static std::optional<std::string> Attr(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    if (!value) return std::nullopt;
    std::string s(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return s;
  }

  // Unknown attributes are errors, so a misspelled name is reported instead of leaving a default
  // in force. Without `common`, as for sections, items and strings, just the names in `allowed`
  // pass.
  bool CheckAttributes(const xmlNode* node, const std::set<std::string>& allowed,
                       const std::set<std::string>* common = nullptr) {
    for (const xmlAttr* a = node->properties; a; a = a->next) {
      const std::string name = reinterpret_cast<const char*>(a->name);
      if (!allowed.count(name) && !(common && common->count(name))) {
        return Fail(node, "unknown attribute \"" + name + "\" on <" + Name(node) + ">");
      }
    }
    return true;
  }

  // An absent attribute succeeds and leaves `out` alone, so the caller's initial value is the
  // default. Bool and Text work the same way.
  bool Int(const xmlNode* node, const char* name, int32_t& out) {
    auto value = Attr(node, name);
    if (!value) return true;
    int64_t v = 0;
    const char* first = value->data();
    const char* last = first + value->size();
    auto [end, ec] = std::from_chars(first, last, v);
    // The whole value must be a number: "12px" stops before the end, and "", "+5" and " 5" do not
    // parse at all. 3000000000 fits the 64-bit `v` but is refused by the range test, so the cast
    // below cannot change the value.
    if (ec != std::errc() || end != last || v < INT32_MIN || v > INT32_MAX) {
      return Fail(node, "attribute \"" + std::string(name) + "\" needs a 32-bit integer, not \"" + *value + "\"");
    }
    out = int32_t(v);
    return true;
  }

  // Reads exactly `count` integers separated by white space; fewer or more is an error. `out` must
  // have room for `count` values and may be partly overwritten when this fails.
  bool Ints(const xmlNode* node, const char* name, int32_t* out, size_t count) {
    auto value = Attr(node, name);
    if (!value) return true;
    auto fail = [&] {
      return Fail(node, "attribute \"" + std::string(name) + "\" needs " + std::to_string(count) + " integers, not \"" +
                            *value + "\"");
    };
    std::istringstream in(*value);
    std::string word;
    size_t n = 0;
    while (in >> word) {
      int64_t v = 0;
      auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
      // Testing n == count before the store keeps a surplus number from being written past the
      // array: with count 4, the fifth word fails here.
      if (n == count || ec != std::errc() || end != word.data() + word.size() || v < INT32_MIN || v > INT32_MAX) {
        return fail();
      }
      out[n++] = int32_t(v);
    }
    // Catches too few numbers: "1 2 3" leaves n at 3 where margins need 4.
    return n == count || fail();
  }

  bool Bool(const xmlNode* node, const char* name, bool& out) {
    auto value = Attr(node, name);
    if (!value) return true;
    if (*value == "true" || *value == "1")
      out = true;
    else if (*value == "false" || *value == "0")
      out = false;
    else
      return Fail(node, "attribute \"" + std::string(name) + "\" needs true or false, not \"" + *value + "\"");
    return true;
  }

  bool Text(const xmlNode* node, const char* name, std::u16string& out) {
    auto value = Attr(node, name);
    if (!value) return true;
    if (!pc::Utf8ToUtf16(*value, out)) return Fail(node, "attribute \"" + std::string(name) + "\" is not UTF-8");
    return true;
  }

  // Text given literally or by string id (bound when a layout is made), never both.
  bool TextOrId(const xmlNode* node, const char* textName, const char* idName, std::u16string& text, int32_t& id) {
    // Presence is what counts, so even an empty text next to an id is refused.
    if (Attr(node, textName) && Attr(node, idName)) {
      return Fail(node, "give either \"" + std::string(textName) + "\" or \"" + idName + "\", not both");
    }
    if (!Text(node, textName, text) || !Int(node, idName, id)) return false;
    // The caller starts `id` at -1 to mean "not given", so the attribute has to be looked up again
    // to tell a written -1 from that default.
    if (Attr(node, idName) && id < 0) return Fail(node, "string id " + std::to_string(id) + " is negative");
    return true;
  }

  // Parses the whole tree first and resolves splitter panes afterwards, because a splitter may
  // name a pane that is written further down.
  bool ParseLayout(const xmlNode* section) {
    if (!CheckAttributes(section, {})) return false;
    std::vector<const xmlNode*> children;
    if (!ElementChildren(section, children)) return Fail(section, "unexpected text in <layout>");
    if (children.size() != 1) return Fail(section, "<layout> must hold exactly one root element");
    Ref<Element> root;
    if (!ParseElement(children[0], nullptr, root)) return false;
    auto* panel = dynamic_cast<Panel*>(root.get());
    if (!panel) return Fail(children[0], "the root element must be a <panel> or <radiogroup>");
    // The bindings refer to elements of this tree, so the resource has to keep the tree for as
    // long as it keeps them.
    res_.prototype_ = Ref<Panel>::Retained(panel);
    for (const PendingSplit& split : splits_) {
      const Element* pane1 = panel->Find(split.pane1, true);
      const Element* pane2 = panel->Find(split.pane2, true);
      if (!pane1 || !pane2) {
        return Fail(split.node, "splitter pane \"" + (pane1 ? split.pane2 : split.pane1) + "\" is not in the layout");
      }
      // A splitter keeps its panes: one that is the splitter or holds it would keep itself.
      for (const Element* e = split.splitter; e; e = e->GetParent()) {
        // The walk starts at the splitter itself and goes up to the root: a splitter in panel "p"
        // with pane1 "p" is caught at its second step, one that names itself at the first.
        if (e == pane1 || e == pane2) {
          return Fail(split.node,
                      "splitter pane \"" + (e == pane1 ? split.pane1 : split.pane2) + "\" holds the splitter");
        }
      }
      res_.splitBindings_.push_back({split.splitter, pane1, pane2});
    }
    return true;
  }

  // Makes the element, sets the common and then the kind's own attributes, parses its children by
  // recursion and puts it into `parent`, which is null for the root. A failure can leave text
  // bindings in res_ to elements that are gone, so a resource whose parse failed must be dropped,
  // as LoadText does.
  bool ParseElement(const xmlNode* node, Panel* parent, Ref<Element>& out) {
    const Tag* tag = FindTag(Name(node));
    const LayoutTag* added = tag ? nullptr : FindRegisteredTag(Name(node));
    if (!tag && !added) return Fail(node, "unknown element <" + std::string(Name(node)) + ">");
    if (!CheckAttributes(node, tag ? tag->attributes : added->attributes, &kCommonAttributes)) return false;
    Ref<Element> e = tag ? tag->make() : added->make();

    std::string name = Attr(node, "name").value_or("");
    e->SetName(name);
    int32_t x = 0, y = 0, width = 0, height = 0, anchor = 0, anchor2 = 0;
    bool visible = true, enabled = true, ellipsis = false, tabStop = true;
    SizeLimits limits;
    std::u16string text, tip;
    // Valid ids start at 0, so -1 can mean that no id was given.
    int32_t textId = -1, tipId = -1;
    if (!Int(node, "x", x) || !Int(node, "y", y) || !Int(node, "width", width) || !Int(node, "height", height) ||
        !Int(node, "anchor", anchor) || !Int(node, "anchor2", anchor2) || !Bool(node, "visible", visible) ||
        !Bool(node, "enabled", enabled) || !Bool(node, "ellipsis", ellipsis) || !Bool(node, "tab-stop", tabStop) ||
        !Int(node, "min-width", limits.minWidth) || !Int(node, "min-height", limits.minHeight) ||
        !Int(node, "max-width", limits.maxWidth) || !Int(node, "max-height", limits.maxHeight) ||
        !TextOrId(node, "text", "text-id", text, textId) || !TextOrId(node, "tip", "tip-id", tip, tipId)) {
      return false;
    }
    if (width < 0 || height < 0) return Fail(node, "width and height cannot be negative");
    if (anchor < kAnchorNone || anchor > kAnchorGrow || anchor2 < kAnchorNone || anchor2 > kAnchorGrow) {
      return Fail(node, "anchor modes run from 0 to 4");
    }
    e->SetLocalSize({width, height});
    e->SetLocalPos({x, y});
    e->SetSizeLimits(limits);
    e->SetText(text);
    e->SetTip(tip);
    e->SetEllipsis(ellipsis);
    // Just the exception is marked. Copies keep the mark, so it carries over from the prototype to
    // the layouts made from it.
    if (!tabStop) SetTabStop(*e, false);
    // One binding covers both ids; whichever stayed -1 is skipped in CreateLayout.
    if (textId >= 0 || tipId >= 0) res_.textBindings_.push_back({e.get(), textId, tipId});
    if (added ? !ConfigureAdded(node, *added, *e) : !ParseKindAttributes(node, *e)) return false;

    e->Show(visible);
    e->Enable(enabled);
    // The root has no parent here whose size an anchor could follow.
    if (!parent && (anchor || anchor2)) return Fail(node, "the root element cannot be anchored");

    std::vector<const xmlNode*> children;
    if (!ElementChildren(node, children)) return Fail(node, "unexpected text in <" + std::string(Name(node)) + ">");
    // Registered tags are done after this branch, so `tag` is not null where the later branches
    // use it.
    if (added) {
      if (!children.empty()) return Fail(children[0], "<" + added->name + "> cannot hold <" + Name(children[0]) + ">");
    } else if (auto* combo = dynamic_cast<ComboBox*>(e.get())) {
      if (!ParseItems(node, children, *combo)) return false;
    } else if (tag->container) {
      auto* panel = static_cast<Panel*>(e.get());
      for (const xmlNode* child : children) {
        // The recursive call has already inserted the child into `panel`, so the reference it
        // hands back is not needed.
        Ref<Element> ignored;
        if (!ParseElement(child, panel, ignored)) return false;
      }
    } else if (!children.empty()) {
      return Fail(children[0], "<" + std::string(tag->name) + "> cannot hold <" + Name(children[0]) + ">");
    }
    // Inserted only once complete, so that anchoring resizes the element from its written
    // size and its own anchored children follow.
    if (parent) {
      e->SetAnchor(anchor);
      e->SetAnchor2(anchor2);
      e->InsertInto(parent);
    }
    out = std::move(e);
    return true;
  }

  // Testing a base class covers its derived kinds: <radiogroup> is handled as a Panel, <radio> as
  // a CheckBox and <slider> as a ScrollBar. Kinds that match no branch have nothing more to read
  // and succeed; a combo box's own attributes are read in ParseItems.
  bool ParseKindAttributes(const xmlNode* node, Element& e) {
    if (auto* panel = dynamic_cast<Panel*>(&e)) {
      int32_t m[4] = {0, 0, 0, 0};
      if (!Ints(node, "margins", m, 4)) return false;
      panel->SetClientSize({m[0], m[1], m[2], m[3]});
    } else if (auto* check = dynamic_cast<CheckBox*>(&e)) {
      bool checked = false;
      if (!Bool(node, "checked", checked)) return false;
      // For a radio button this sets that button alone and does not clear its neighbours, so a
      // layout file should mark at most one per group.
      check->SetCheck(checked);
    } else if (auto* edit = dynamic_cast<EditBox*>(&e)) {
      int32_t limit = 0;
      if (!Int(node, "limit", limit)) return false;
      if (limit < 0) return Fail(node, "limit cannot be negative");
      edit->SetLimit(limit);
    } else if (auto* bar = dynamic_cast<ScrollBar*>(&e)) {
      ScrollInfo info;
      // The mask selects all fields for both the GetInfo and the SetInfo call, so attributes left
      // out are written back with the values the new bar came with.
      info.mask = kScrollAll;
      bar->GetInfo(info);  // defaults for what the file leaves out
      bool vertical = false, fills = bar->Fills();
      // A <slider> never gets a value here, since CheckAttributes has already refused "fills" on
      // it; it keeps its default.
      if (!Bool(node, "fills", fills)) return false;
      if (!Int(node, "min", info.min) || !Int(node, "max", info.max) || !Int(node, "pos", info.pos) ||
          !Int(node, "page", info.page) || !Int(node, "step1", info.step1) || !Int(node, "step2", info.step2) ||
          !Bool(node, "vertical", vertical)) {
        return false;
      }
      if (info.page < 0) return Fail(node, "page cannot be negative");
      // Here max is not the highest position but highest - lowest + page. For positions 10 to 50
      // with page 5 the file gives min 10 and max 45, as 10 + 45 - 5 = 50.
      bar->SetInfo(info);
      bar->SetVertical(vertical);
      bar->SetFills(fills);
    } else if (auto* progress = dynamic_cast<ProgressBar*>(&e)) {
      // These defaults are fixed here and overwrite whatever the new progress bar held, unlike the
      // scroll bar's, which are read from the element.
      int32_t min = 0, max = 100, pos = 0, step = 1, flag = 0;
      if (!Int(node, "min", min) || !Int(node, "max", max) || !Int(node, "pos", pos) || !Int(node, "step", step) ||
          !Int(node, "flag", flag)) {
        return false;
      }
      progress->SetMin(min);
      progress->SetMax(max);
      progress->SetPos(pos);
      progress->SetStep(step);
      progress->SetFlag(flag);
    } else if (auto* icon = dynamic_cast<Icon*>(&e)) {
      if (auto name = Attr(node, "shape")) {
        const std::optional<IconShape> shape = IconShapeNamed(*name);
        if (!shape) return Fail(node, "shape \"" + *name + "\" is not stop, caution, note or question");
        icon->SetShape(*shape);
      }
    } else if (auto* splitter = dynamic_cast<Splitter*>(&e)) {
      auto pane1 = Attr(node, "pane1");
      auto pane2 = Attr(node, "pane2");
      if (pane1.has_value() != pane2.has_value())
        return Fail(node, "a splitter needs both pane1 and pane2, or neither");
      // The panes may not exist yet, so their names are noted and ParseLayout looks them up once
      // the tree is complete.
      if (pane1) splits_.push_back({node, splitter, *pane1, *pane2});
      // SetVertical also records that a direction was chosen, even for false. It is therefore
      // called just when the file states one; otherwise the bar's own shape can still decide.
      if (Attr(node, "vertical")) {
        bool vertical = false;
        if (!Bool(node, "vertical", vertical)) return false;
        splitter->SetVertical(vertical);
      }
    }
    return true;
  }

  // Passes on the tag's own attributes that the file contains, as unparsed strings; common ones
  // are left out unless the tag lists them too. The configure function returns an empty string for
  // success or else a message, which is reported at this node.
  bool ConfigureAdded(const xmlNode* node, const LayoutTag& tag, Element& e) {
    std::map<std::string, std::string> given;
    for (const std::string& name : tag.attributes) {
      if (auto value = Attr(node, name.c_str())) given[name] = *value;
    }
    if (!tag.configure) return true;
    const std::string problem = tag.configure(e, given);
    return problem.empty() || Fail(node, problem);
  }

  // Items go in before "selected" is read, because the valid range depends on their number: three
  // items allow 0 to 2, and -1 for no selection.
  bool ParseItems(const xmlNode* node, const std::vector<const xmlNode*>& items, ComboBox& combo) {
    for (const xmlNode* item : items) {
      if (std::strcmp(Name(item), "item") != 0)
        return Fail(item, "<combo> holds only <item>, not <" + std::string(Name(item)) + ">");
      if (!CheckAttributes(item, {})) return false;
      std::u16string text;
      if (!Content(item, text)) return false;
      combo.InsertItem(-1, text);
    }
    int32_t selected = -1, listMode = 0;
    if (!Int(node, "selected", selected) || !Int(node, "list-mode", listMode)) return false;
    if (selected < -1 || selected >= combo.GetCount())
      return Fail(node, "selected item " + std::to_string(selected) + " does not exist");
    combo.SetSel(selected);
    combo.SetListMode(listMode);
    return true;
  }

  // The text inside a leaf node (<item>, <string>).
  bool Content(const xmlNode* node, std::u16string& out) {
    for (const xmlNode* c = node->children; c; c = c->next) {
      // xmlNodeGetContent would also gather the text of nested elements, reading "a<b>c</b>" as
      // "ac", so they are refused first.
      if (c->type == XML_ELEMENT_NODE) return Fail(c, std::string("<").append(Name(node)).append("> holds text only"));
    }
    xmlChar* content = xmlNodeGetContent(node);
    // White space is kept as written, and an empty node gives an empty string. The conversion has
    // to come before the buffer is freed.
    const bool ok = pc::Utf8ToUtf16(content ? reinterpret_cast<const char*>(content) : "", out);
    xmlFree(content);
    return ok || Fail(node, "text is not UTF-8");
  }

  bool ParseStrings(const xmlNode* section) {
    if (!CheckAttributes(section, {})) return false;
    std::vector<const xmlNode*> entries;
    if (!ElementChildren(section, entries)) return Fail(section, "unexpected text in <strings>");
    for (const xmlNode* entry : entries) {
      if (std::strcmp(Name(entry), "string") != 0)
        return Fail(entry, "<strings> holds only <string>, not <" + std::string(Name(entry)) + ">");
      if (!CheckAttributes(entry, {"id"})) return false;
      // Int accepts a missing attribute, so without this test an entry lacking an id would
      // silently become string 0.
      if (!Attr(entry, "id")) return Fail(entry, "<string> needs an id");
      int32_t id = 0;
      if (!Int(entry, "id", id)) return false;
      if (id < 0) return Fail(entry, "string id " + std::to_string(id) + " is negative");
      // A second entry would replace the first one's text, so a repeated id is an error.
      if (res_.strings_.count(id)) return Fail(entry, "string id " + std::to_string(id) + " appears twice");
      std::u16string text;
      if (!Content(entry, text)) return false;
      res_.strings_[id] = MakeRef<StaticText>(text);
    }
    return true;
  }

  // A splitter waiting for its panes. The node is kept for the line number in error messages and
  // belongs to the document, so these entries must not be used once LoadText has freed it.
  struct PendingSplit {
    const xmlNode* node;
    const Splitter* splitter;
    std::string pane1, pane2;
  };

  AuiResource& res_;
  LoadError& error_;
  std::vector<PendingSplit> splits_;
};

Ref<AuiResource> AuiResource::LoadText(std::string_view xml, const std::string& name, LoadError* error) {
  LoadError local;
  LoadError& err = error ? *error : local;
  err = LoadError{name, 0, {}};
  // The limit, 67108864 bytes, also makes the cast of the size to int below lossless. LoadFile
  // tests it as well, but text can reach this function directly.
  if (xml.size() > kMaxFileBytes) {
    err.message = "file too large for a layout";
    return nullptr;
  }
  xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
  if (!ctxt) {
    err.message = "out of memory";
    return nullptr;
  }
  // No network, no entity expansion into the tree, errors kept instead of printed.
  const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_BIG_LINES;
  xmlDocPtr doc = xmlCtxtReadMemory(ctxt, xml.data(), int(xml.size()), name.c_str(), nullptr, options);
  if (!doc) {
    // The error record belongs to the context, so its line and message are copied before the
    // context is freed.
    const xmlError* e = xmlCtxtGetLastError(ctxt);
    err.line = e ? e->line : 0;
    std::string message = e && e->message ? e->message : "not well-formed XML";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    err.message = "XML: " + message;
    xmlFreeParserCtxt(ctxt);
    return nullptr;
  }
  auto resource = MakeRef<AuiResource>();
  resource->path_ = name;
  AuiParser parser(*resource, err);
  const bool ok = parser.Parse(doc);
  // The resource keeps no pointers into the document, since names and texts were copied, so the
  // document can go as soon as parsing ends, whether it succeeded or not.
  xmlFreeDoc(doc);
  xmlFreeParserCtxt(ctxt);
  return ok ? resource : nullptr;
}

// The type and size are checked before anything is opened or allocated, so a directory or a huge
// file is refused early. Faults in the content itself are reported by LoadText.
Ref<AuiResource> AuiResource::LoadFile(const std::string& path, LoadError* error) {
  auto fail = [&](const char* message) {
    if (error) *error = LoadError{path, 0, message};
    return nullptr;
  };
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) return fail("no such file");
  if (!std::filesystem::is_regular_file(status)) return fail("not a regular file");
  const uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return fail("cannot read the file");
  if (size > kMaxFileBytes) return fail("file too large for a layout");
  std::ifstream in(path, std::ios::binary);
  std::string text(size_t(size), '\0');
  // read fails when fewer than `size` bytes arrive, so a file that shrank after its size was taken
  // is reported instead of being parsed with zero bytes at its end.
  if (!in || !in.read(text.data(), std::streamsize(size))) return fail("cannot read the file");
  return LoadText(text, path, error);
}

// The resource's own string wins: if both hold id 7, the fallback's is not used. An id found in
// neither gives empty text, not an error.
std::u16string AuiResource::LookUp(int32_t id, const AuiResource* fallback) const {
  if (const StaticText* s = GetString(id)) return s->GetText();
  if (fallback && fallback != this) {
    if (const StaticText* s = fallback->GetString(id)) return s->GetText();
  }
  return {};
}

// The result is null for an unknown id; otherwise it still belongs to the resource, so callers
// must not keep it longer than that.
const StaticText* AuiResource::GetString(int32_t id) const {
  auto it = strings_.find(id);
  return it == strings_.end() ? nullptr : it->second.get();
}

// Each call copies the prototype, so changes to one layout do not reach the next. Ids are looked
// up here and not at load time, which lets one layout be made with different string resources. A
// resource without a <layout> gives null.
Ref<Panel> AuiResource::CreateLayout(const AuiResource* strings) const {
  if (!prototype_) return nullptr;
  Ref<Panel> root = Ref<Panel>::Adopt(prototype_->Copy());
  if (textBindings_.empty() && splitBindings_.empty()) return root;

  // The copy has the prototype's shape, so a parallel walk pairs each element with its copy.
  std::unordered_map<const Element*, Element*> copyOf{{prototype_.get(), root.get()}};
  std::function<void(const Panel&, const Panel&)> pair = [&](const Panel& from, const Panel& to) {
    for (int32_t i = 0; i < from.ChildCount(); ++i) {
      copyOf[from.ChildAt(i)] = to.ChildAt(i);
      // Descending into panels is enough, because the parser nests elements in nothing else. The
      // cast relies on a copy having the same type at the same index as its original, so Copy must
      // keep the number and order of children.
      if (auto* sub = dynamic_cast<const Panel*>(from.ChildAt(i)))
        pair(*sub, static_cast<const Panel&>(*to.ChildAt(i)));
    }
  };
  pair(*prototype_, *root);
  for (const TextBinding& b : textBindings_) {
    Element* e = copyOf.at(b.element);
    // Overwrites the text the copy brought along, with an empty string when the id is unknown.
    if (b.textId >= 0) e->SetText(LookUp(b.textId, strings));
    if (b.tipId >= 0) e->SetTip(LookUp(b.tipId, strings));
  }
  for (const SplitBinding& b : splitBindings_) {
    // A copied splitter starts out unattached. It is given the copied panes, since attaching the
    // prototype's would make dragging it resize elements outside this layout.
    static_cast<Splitter*>(copyOf.at(b.splitter))->Attach(copyOf.at(b.pane1), copyOf.at(b.pane2));
  }
  return root;
}

}  // namespace qim
