// Orders a check-out left half-sent (the program ended while they were submitted), as the
// order core settles them at its start: the person is told in one message what became of
// each, once. Main thread.
#pragma once

#include <string>

#include "order/opr/order_products.h"

namespace ordrel {

// The sentences the history has for the orders its start settled, one paragraph each, taken
// from it; "" when none.
std::u16string TakeSettledOrdersText(OrderProducts::IHistoryManager& history);
// Once the order center's start has finished: shows that text (over the main window) when
// there is any. Scheduling again while one waits adds nothing.
void ScheduleSettledOrdersNotice();

}  // namespace ordrel
