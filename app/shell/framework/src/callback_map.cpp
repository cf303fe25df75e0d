/*
 * Routes the events of layout elements to handlers registered by element and event code.
 * InitCallBack takes the panel whose elements are searched by name and runs RegisterCallBacks,
 * which fills the map. An element then calls the static QimCallBackProc with the map as its user
 * pointer, and QimCallBack picks the handler. The installed trampolines carry the map's address,
 * so RemoveAllCallBack has to take them off before the map goes.
 */
#include "app/shell/framework/callback_map.h"

// While this base is being constructed, RegisterCallBacks means this class's own version, so the
// handlers of a derived class need a later InitCallBack.
CQUVQimCallbackMap::CQUVQimCallbackMap(qim::Panel* panel) {
  CQUVQimCallbackMap::InitCallBack(panel);
}

CQUVQimCallbackMap::~CQUVQimCallbackMap() {
  RemoveAllCallBack();
}

void CQUVQimCallbackMap::InitCallBack(qim::Panel* panel) {
  RemoveAllCallBack();
  if (panel != root_.get()) root_ = qim::Ref<qim::Panel>::Retained(panel);
  if (panel) RegisterCallBacks();
}

qim::Element* CQUVQimCallbackMap::Find(const char* name) const {
  if (!root_ || !name) return nullptr;
  return root_->Find(name, true);
}

void CQUVQimCallbackMap::AddCallBack(const char* name, QimElementHandler handler) {
  // Stored under code -1, which QimCallBack uses for events without a handler of their own.
  if (qim::Element* e = Find(name)) AddCallBack(e, -1, reinterpret_cast<AnyHandler>(handler));
}

void CQUVQimCallbackMap::AddCallBack(const char* name, int32_t code, QimElementEventHandler handler) {
  if (qim::Element* e = Find(name)) AddCallBack(e, code, reinterpret_cast<AnyHandler>(handler));
}

void CQUVQimCallbackMap::AddCallBack(qim::Element* element, int32_t code, AnyHandler handler) {
  if (!element) return;
  auto it = elements_.find(element);
  if (it == elements_.end()) {
    it = elements_.emplace(element, Entry{qim::Ref<qim::Element>::Retained(element), {}}).first;
    // One trampoline per element, installed at its first registration.
    element->SetCallback(&CQUVQimCallbackMap::QimCallBackProc, this);
  }
  it->second.handlers[code] = handler;
}

// Goes around the map: no entry is made, so for an element without one RemoveAllCallBack does not
// undo this.
bool CQUVQimCallbackMap::SetCallBack(const char* name, qim::ElementCallback trampoline, void* user) {
  qim::Element* e = Find(name);
  if (!e) return false;
  e->SetCallback(trampoline, user);
  return true;
}

void CQUVQimCallbackMap::RemoveCallBack(const char* name, int32_t code) {
  if (qim::Element* e = Find(name)) RemoveCallBack(e, code);
}

void CQUVQimCallbackMap::RemoveCallBack(qim::Element* element, int32_t code) {
  auto it = elements_.find(element);
  if (it == elements_.end()) return;
  // Erasing the entry may drop the last reference, and the element is still needed afterwards.
  qim::Ref<qim::Element> hold = it->second.element;
  it->second.handlers.erase(code);
  if (it->second.handlers.empty()) elements_.erase(it);
  hold->SetCallback(nullptr, nullptr);
}

void CQUVQimCallbackMap::RemoveAllCallBack() {
  for (auto& [key, entry] : elements_) entry.element->SetCallback(nullptr, nullptr);
  elements_.clear();
}

bool CQUVQimCallbackMap::HasCallBack(const qim::Element* element, int32_t code) const {
  auto it = elements_.find(element);
  return it != elements_.end() && it->second.handlers.count(code) != 0;
}

int32_t CQUVQimCallbackMap::QimCallBackProc(qim::Element* element, int32_t code, void* data, void* user) {
  if (!user) return 0;
  return static_cast<CQUVQimCallbackMap*>(user)->QimCallBack(element, code, data, user);
}

int32_t CQUVQimCallbackMap::QimCallBack(qim::Element* element, int32_t code, void* data1, void* data2) {
  auto it = elements_.find(element);
  if (it == elements_.end()) return 0;
  const auto& handlers = it->second.handlers;
  // A handler for this very code wins over the one under -1; a null one falls through.
  if (auto exact = handlers.find(code); exact != handlers.end() && exact->second) {
    // The pointer must go back to the type it was registered with; -1 marks the form that takes
    // the code as an argument.
    if (code == -1) return reinterpret_cast<QimElementHandler>(exact->second)(element, -1, data1, data2);
    return reinterpret_cast<QimElementEventHandler>(exact->second)(element, data1, data2);
  }
  if (auto all = handlers.find(-1); all != handlers.end() && all->second) {
    return reinterpret_cast<QimElementHandler>(all->second)(element, code, data1, data2);
  }
  return 0;
}
