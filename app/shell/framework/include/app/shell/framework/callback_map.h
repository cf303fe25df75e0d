// Element events of a layout, routed to handlers by element and event code.
//
// A map is bound to a root panel; each element registered in it gets one toolkit callback
// (the trampoline QimCallBackProc with the map as user data) and a table of handlers by event
// code, where -1 stands for every event. Dispatch prefers the handler of the exact code; the
// element's all-events handler receives every other code. Main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "qim/element.h"
#include "qim/panel.h"

// Registered for all events of an element: (element, event code, event data, user data).
using QimElementHandler = int32_t (*)(qim::Element* element, int32_t code, void* data, void* user);
// Registered for one event code: (element, event data, user data).
using QimElementEventHandler = int32_t (*)(qim::Element* element, void* data, void* user);

class CQUVQimCallbackMap {
 public:
  CQUVQimCallbackMap() = default;
  // Binds at once; as in any constructor, a subclass's RegisterCallBacks does not run yet.
  explicit CQUVQimCallbackMap(qim::Panel* panel);
  // Drops every registration; does not release the root (closing a window does, through
  // InitCallBack(0)).
  virtual ~CQUVQimCallbackMap();
  CQUVQimCallbackMap(const CQUVQimCallbackMap&) = delete;
  CQUVQimCallbackMap& operator=(const CQUVQimCallbackMap&) = delete;

  // Drops every registration, holds `panel` as the root (releasing another one) and, for a
  // panel, runs RegisterCallBacks. InitCallBack(0) unbinds and releases.
  virtual void InitCallBack(qim::Panel* panel);
  virtual void RegisterCallBacks() {}

  // Registration by name looks below the root (nested); a name the layout lacks is ignored.
  void AddCallBack(const char* name, QimElementHandler handler);
  void AddCallBack(const char* name, int32_t code, QimElementEventHandler handler);
  // A later registration for the same element and code replaces the earlier one. `code` -1
  // takes a QimElementHandler, any other code a QimElementEventHandler.
  void AddCallBack(qim::Element* element, int32_t code, void (*handler)());
  // Installs a toolkit callback on the named element directly; false when it is missing.
  bool SetCallBack(const char* name, qim::ElementCallback trampoline, void* user);

  // Removes the handler of one code. The element's toolkit callback is cleared in every case,
  // so handlers of other codes stay silent until the map is bound again.
  void RemoveCallBack(const char* name, int32_t code);
  void RemoveCallBack(qim::Element* element, int32_t code);
  void RemoveAllCallBack();

  // The trampoline: 0 without a map, else the map's dispatch.
  static int32_t QimCallBackProc(qim::Element* element, int32_t code, void* data, void* user);
  // Dispatch; `data2` is handed to the handler as its user data (the map itself).
  int32_t QimCallBack(qim::Element* element, int32_t code, void* data1, void* data2);

  qim::Panel* GetRootPanel() const { return root_.get(); }
  // Whether the element has a handler of exactly this code.
  bool HasCallBack(const qim::Element* element, int32_t code) const;

 private:
  using AnyHandler = void (*)();
  struct Entry {
    qim::Ref<qim::Element> element;  // kept alive while registered
    std::map<int32_t, AnyHandler> handlers;
  };
  qim::Element* Find(const char* name) const;

  std::map<const qim::Element*, Entry> elements_;
  qim::Ref<qim::Panel> root_;
};
