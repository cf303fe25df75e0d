/*
 * Ends the life of reference-counted objects and creates new ones by kind. CreateObject looks the
 * kind up in a table of factories, which is filled with the built-in kinds on first use, and
 * returns null for a kind it does not hold. RegisterObjectKind adds an entry or replaces one,
 * built-in kinds included; the table has no lock of its own.
 */
#include "qim/object.h"

#include <map>

#include "qim/button.h"
#include "qim/combo_box.h"
#include "qim/file_manager.h"
#include "qim/icon.h"
#include "qim/locale.h"
#include "qim/panel.h"
#include "qim/progress_bar.h"
#include "qim/radio.h"
#include "qim/scroll_bar.h"
#include "qim/splitter.h"
#include "qim/text_controls.h"

namespace qim {

void Object::Release() const {
  // fetch_sub returns the count from before the drop, so 1 means this was the last reference. The
  // acquire-release order makes other threads' earlier writes visible before the delete.
  if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

Object* Object::Copy() const {
  return nullptr;
}

namespace {

template <class T>
Ref<Object> MakeObject() {
  return MakeRef<T>();
}

// Uses the same class as a plain panel and differs only in the kind passed to the constructor,
// which MakeObject cannot supply.
Ref<Object> MakeHookPanel() {
  return MakeRef<Panel>(kKindHookPanel);
}

std::map<Kind, ObjectFactory>& Factories() {
  static std::map<Kind, ObjectFactory> factories = {
      {kKindPanel, &MakeObject<Panel>},           {kKindHookPanel, &MakeHookPanel},
      {kKindRadioGroup, &MakeObject<RadioGroup>}, {kKindButton, &MakeObject<Button>},
      {kKindCheckBox, &MakeObject<CheckBox>},     {kKindRadioButton, &MakeObject<RadioButton>},
      {kKindStaticText, &MakeObject<StaticText>}, {kKindEditBox, &MakeObject<EditBox>},
      {kKindComboBox, &MakeObject<ComboBox>},     {kKindSlider, &MakeObject<Slider>},
      {kKindScrollBar, &MakeObject<ScrollBar>},   {kKindProgressBar, &MakeObject<ProgressBar>},
      {kKindSplitter, &MakeObject<Splitter>},     {kKindIcon, &MakeObject<Icon>},
      {kKindAui, &MakeObject<AuiResource>},       {kKindFileManager, &MakeObject<FileManager>},
      {kKindLocale, &MakeObject<Locale>},
  };
  return factories;
}

}  // namespace

Ref<Object> CreateObject(Kind kind) {
  auto& factories = Factories();
  auto it = factories.find(kind);
  return it == factories.end() ? nullptr : it->second();
}

void RegisterObjectKind(Kind kind, ObjectFactory factory) {
  if (factory) Factories()[kind] = factory;
}

}  // namespace qim
