#include "qim/tab_stop.h"

#include <mutex>
#include <unordered_set>

namespace qim {

namespace {

// Few elements are marked, and elements may be made and dropped on worker threads.
struct Marked {
  std::mutex mutex;
  std::unordered_set<const Element*> elements;
};

Marked& OutOfTabOrder() {
  static Marked marked;
  return marked;
}

}  // namespace

void SetTabStop(const Element& element, bool on) {
  Marked& marked = OutOfTabOrder();
  std::lock_guard<std::mutex> lock(marked.mutex);
  if (on)
    marked.elements.erase(&element);
  else
    marked.elements.insert(&element);
}

bool IsTabStop(const Element& element) {
  Marked& marked = OutOfTabOrder();
  std::lock_guard<std::mutex> lock(marked.mutex);
  return !marked.elements.contains(&element);
}

}  // namespace qim
