// Records the events an element callback receives, with their data decoded by code.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "qim/element.h"
#include "qim/events.h"

namespace qim::testing_support {

// One callback as the element reported it, with the data already decoded into plain fields. It
// owns its strings, so it stays valid after the event and the element are gone.
struct RecordedEvent {
  // The trailing defaults let a test write an expected event that carries no data as just a name
  // and a code. It then equals a recorded one, whose undecoded fields are 0 and empty as well.
  RecordedEvent(std::string element, int32_t code, int32_t value = 0, int32_t value2 = 0, std::string name = {})
      : element(std::move(element)), code(code), value(value), value2(value2), name(std::move(name)) {}

  std::string element;
  int32_t code;
  int32_t value;     // position, index or x of a point
  int32_t value2;    // y of a point
  std::string name;  // 1002
  friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

inline std::ostream& operator<<(std::ostream& os, const RecordedEvent& e) {
  return os << e.element << ":" << e.code << "(" << e.value << "," << e.value2 << "," << e.name << ")";
}

class EventRecorder {
 public:
  // The user pointer must be the recorder itself, as Watch passes it. The code alone decides how
  // data is read: a Point for the mouse, an int32_t for scroll and combo events, a C string for
  // radio changes. For other codes data is not touched.
  static int32_t Callback(Element* element, int32_t code, void* data, void* user) {
    RecordedEvent e{element->GetName(), code};
    switch (code) {
      case kEventMouseDown:
      case kEventMouseMove:
      case kEventMouseUp: {
        const auto* p = static_cast<const Point*>(data);
        e.value = p->x;
        e.value2 = p->y;
        break;
      }
      case kEventScrollStep:
      case kEventScrollSet:
      case kEventScrollTrack:
      case kEventComboChosen:
      case kEventComboChanged:
        e.value = *static_cast<const int32_t*>(data);
        break;
      case kEventRadioChanged:
        e.name = static_cast<const char*>(data);
        break;
      default:
        break;
    }
    static_cast<EventRecorder*>(user)->events.push_back(e);
    return 0;
  }

  // Hands the element a bare pointer to this recorder, so the recorder must stay in place while
  // the element can still report. Several elements may share one recorder; their events then mix
  // in order of arrival.
  void Watch(Element* element) { element->SetCallback(&Callback, this); }

  // The recorded events without mouse moves/downs/ups, which most checks do not care about.
  std::vector<RecordedEvent> WithoutMouse() const {
    std::vector<RecordedEvent> out;
    for (const RecordedEvent& e : events) {
      if (e.code != kEventMouseDown && e.code != kEventMouseMove && e.code != kEventMouseUp) out.push_back(e);
    }
    return out;
  }
  std::vector<int32_t> Codes() const {
    std::vector<int32_t> codes;
    for (const RecordedEvent& e : events) codes.push_back(e.code);
    return codes;
  }

  std::vector<RecordedEvent> events;
};

}  // namespace qim::testing_support
