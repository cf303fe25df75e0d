// The latest pre-processing progress record, handed from the worker to the progress window
// without a copy per message: a record whose message never arrives (the window closed first)
// costs nothing. Any thread; the owner outlives the window that reads it.
#pragma once

#include <iterator>
#include <mutex>

#include "order/opr/order_products.h"

namespace OrderProducts {

class CProgressMailbox {
 public:
  // Replaces the record waiting to be shown; its text is cut to end with a zero.
  void Put(const PreProgressParam& record) {
    std::lock_guard lock(m_lock);
    m_record = record;
    m_record.text[std::size(m_record.text) - 1] = 0;
    m_full = true;
  }
  // The record put last, when one came since the last Take.
  bool Take(PreProgressParam& record) {
    std::lock_guard lock(m_lock);
    if (!m_full) return false;
    record = m_record;
    m_full = false;
    return true;
  }

 private:
  std::mutex m_lock;
  PreProgressParam m_record{};
  bool m_full = false;
};

}  // namespace OrderProducts
